#pragma once

// Short background work that must not wait on anyone's queue (invalidation clean-up, sealing
// before a lock): a small worker pool that lives as long as the process.

#include "base/executor.hpp"

namespace rizi {

[[nodiscard]] Executor& backgroundExecutor();

}  // namespace rizi
