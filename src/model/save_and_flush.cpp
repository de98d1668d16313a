/*
 * Saves a context and awaits its store's flush, announcing failures as well as returning them. A
 * store that is not a FlushingDataStore gets a plain save, with no flush and no notices.
 */
#include "model/save_and_flush.hpp"

namespace rizi::model {
namespace {

FlushingDataStore* flushingStore(const ModelContext& context) {
    return dynamic_cast<FlushingDataStore*>(&context.container()->store());
}

}  // namespace

void reportPersistenceFailure(const StoreError& error, const ModelContext& context) {
    auto* store = flushingStore(context);
    if (store != nullptr) store->announceSaveFailure(error.description);
}

Task<Result<void, StoreError>> saveAndFlush(ModelContext& context) {
    auto* store = flushingStore(context);
    // Deferral covers just the save call and is lifted before the result is looked at, so a failed
    // save does not leave it on.
    if (store != nullptr) store->setDefersPersistence(true);
    auto saved = context.save();
    if (store != nullptr) store->setDefersPersistence(false);
    if (!saved) {
        reportPersistenceFailure(saved.error(), context);
        co_return saved;
    }
    if (store == nullptr) co_return saved;
    auto flushed = co_await store->flushAsync();
    if (!flushed) {
        reportPersistenceFailure(flushed.error(), context);
        co_return flushed;
    }
    // Saving works again only after a failure this store announced; a plain save says nothing.
    if (auto* still = flushingStore(context)) still->announceSaveReachedDisk();
    co_return Result<void, StoreError>{};
}

Task<Result<void, StoreError>> saveAndFlushUntilSettled(ModelContext& context) {
    for (;;) {
        if (auto saved = co_await saveAndFlush(context); !saved) co_return saved;
        auto* store = flushingStore(context);
        if (store == nullptr) co_return Result<void, StoreError>{};
        // Taken before the second flush. If another save is accepted during the wait, say revision
        // 7 becomes 8, the comparison below fails and the loop goes round again.
        const auto revision = store->acceptedRevision();
        auto flushed = co_await store->flushAsync();
        if (!flushed) {
            reportPersistenceFailure(flushed.error(), context);
            co_return flushed;
        }
        if (!context.hasChanges() && store->acceptedRevision() == revision) co_return Result<void, StoreError>{};
        // New changes could keep the loop going, so cancellation is checked between rounds.
        co_await checkCancellation();
    }
}

}  // namespace rizi::model
