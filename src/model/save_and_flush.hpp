#pragma once

// The one save that every part of the program uses: save the context, then wait until its
// store has written the changes, so that a finished call means the data is on disk. Failures
// are announced on the persistence notices (the workspace shows them) and returned; the first
// save to reach the disk after one announces the recovery.

#include "base/result.hpp"
#include "base/task.hpp"
#include "model/data_store.hpp"
#include "model/model_context.hpp"

namespace rizi::model {

[[nodiscard]] Task<Result<void, StoreError>> saveAndFlush(ModelContext& context);
// Saves and flushes until nothing is pending and no other save slipped in between.
[[nodiscard]] Task<Result<void, StoreError>> saveAndFlushUntilSettled(ModelContext& context);
// Posts the failure notice for the context's store (nothing for a store that has none).
void reportPersistenceFailure(const StoreError& error, const ModelContext& context);

}  // namespace rizi::model
