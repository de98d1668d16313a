#pragma once

// Carries every record of an older notebook store into a new encrypted one: each record made
// anew with the same identifier and attribute values, the relationships linked again between
// the copies, and the new store saved once at the end.

#include "model/model_context.hpp"
#include "store/store_failure.hpp"

namespace rizi::store {

// A source session listing a child that has no copy fails with an unreadable store; nothing is
// saved then. Every attribute is carried over (also whether a session awaits class assignment).
[[nodiscard]] Result<void, StoreFailure> copyLegacyRecords(model::ModelContext& source,
                                                           model::ModelContext& destination);

}  // namespace rizi::store
