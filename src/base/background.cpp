/*
 * Lends callers one shared pool, which the first call builds.
 */
#include "base/background.hpp"

namespace rizi {

Executor& backgroundExecutor() {
    static WorkerPool pool(2, "rizi-background");
    return pool;
}

}  // namespace rizi
