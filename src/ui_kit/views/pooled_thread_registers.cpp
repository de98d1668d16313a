#include "ui_kit/views/pooled_thread_registers.hpp"

#include <QCoreApplication>
#include <QThreadPool>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/freed_memory.hpp"

namespace rizi::ui_kit {

void clearPooledThreadRegisters() {
    freed_memory::clearVectorRegisters();  // first: a thread started below inherits these
    // Nothing to start while the program ends: the pool may already be gone.
    auto* pool = QThreadPool::globalInstance();
    if (pool == nullptr || QCoreApplication::closingDown()) return;
    const int count = pool->maxThreadCount();
    struct Gate {
        std::mutex mutex;
        std::condition_variable arrived;
        int count = 0;
    };
    auto gate = std::make_shared<Gate>();
    for (int i = 0; i < count; ++i) {
        pool->start([gate, count] {
            freed_memory::clearVectorRegisters();
            // Each job holds its thread until all have started (or briefly, when the pool is
            // busy elsewhere), so that every thread takes one.
            std::unique_lock lock(gate->mutex);
            ++gate->count;
            gate->arrived.notify_all();
            gate->arrived.wait_for(lock, std::chrono::milliseconds(200), [&] { return gate->count >= count; });
        });
    }
}

}  // namespace rizi::ui_kit
