#pragma once

// The one save that every part of the program uses: save the context, then wait until its
// store has written the changes. Until the notebook's encrypted store takes part, a store has
// nothing to flush and this is the context's save.

#include "base/result.hpp"
#include "base/task.hpp"
#include "model/data_store.hpp"
#include "model/model_context.hpp"

namespace rizi::model {

[[nodiscard]] Task<Result<void, StoreError>> saveAndFlush(ModelContext& context);

}  // namespace rizi::model
