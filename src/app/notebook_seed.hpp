#pragma once

// Clients with finished sessions written into an open notebook from a JSON description, for
// development runs and the gallery's pictures (never for a clinician's notebook):
//   {"clients": [{"name": N, "sessions": [{"title": T, "minutesAgo": M,
//     "lines": [[SPEAKER, TEXT], ...]}]}]}

#include <string>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"

namespace rizi::model {
class ModelContext;
}

namespace rizi::app {

// Inserts and saves the described clients and sessions, owned by `accountID`, dated back from
// `now`. Fails with a sentence on a malformed description (nothing is inserted) or a failed save.
[[nodiscard]] Result<void, std::string> seedNotebook(model::ModelContext& context, const std::string& accountID,
                                                     const json::Json& description, Date now);

}  // namespace rizi::app
