#include "store/record_inventory.hpp"

#include <algorithm>

#include "base/contracts.hpp"
#include "base/parallel.hpp"

namespace rizi::store {
namespace {

bool idLess(const RecordInventory::Entry& entry, std::string_view id) {
    return entry.id < id;
}

bool entryLess(const RecordInventory::Entry& a, const RecordInventory::Entry& b) {
    return a.id < b.id;
}

// Merges ascending `more` (ids not in `entries`) into ascending `entries`, in place: from the
// back, so only the entries after the first new id move, and into storage that grows by half
// when it must, so a save that adds records does not move the whole inventory each time.
void mergeIn(std::vector<RecordInventory::Entry>& entries, std::vector<RecordInventory::Entry> more) {
    if (more.empty()) return;
    std::size_t kept = entries.size();
    std::size_t added = more.size();
    const std::size_t total = kept + added;
    if (entries.capacity() < total) reserveLarge(entries, std::max(total, entries.capacity() + entries.capacity() / 2));
    entries.resize(total);
    for (std::size_t write = total; added > 0;) {
        if (kept > 0 && more[added - 1].id < entries[kept - 1].id) {
            entries[--write] = std::move(entries[--kept]);
        } else {
            entries[--write] = std::move(more[--added]);
        }
    }
}

}  // namespace

RecordInventory::RecordInventory(std::vector<Entry> entries) : entries_(std::move(entries)) {
    RIZI_EXPECTS(std::adjacent_find(entries_.begin(), entries_.end(),
                                    [](const Entry& a, const Entry& b) { return !(a.id < b.id); }) == entries_.end());
}

std::size_t RecordInventory::indexOf(std::string_view id) const {
    return static_cast<std::size_t>(std::lower_bound(entries_.begin(), entries_.end(), id, idLess) - entries_.begin());
}

const crypto::Sha256Digest* RecordInventory::find(std::string_view id) const {
    const auto index = indexOf(id);
    if (index == entries_.size() || entries_[index].id != id) return nullptr;
    return &entries_[index].digest;
}

void RecordInventory::invalidateFrom(std::size_t index) {
    // Checkpoint k covers the entries before k * kEntriesPerCheckpoint; it stays valid only if
    // nothing at or before `index` changed within that range.
    const std::size_t keep = index / kEntriesPerCheckpoint + 1;
    if (checkpoints_.size() > keep) checkpoints_.resize(keep);
}

RecordInventory::Undo RecordInventory::apply(std::vector<Entry> upserts, const std::vector<std::string>& deletes) {
    Undo undo;
    std::size_t firstChange = entries_.size();
    std::vector<std::string> deleteIDs(deletes.begin(), deletes.end());
    std::sort(deleteIDs.begin(), deleteIDs.end());
    const auto isDeleted = [&](std::string_view id) {
        return std::binary_search(deleteIDs.begin(), deleteIDs.end(), id);
    };

    // The last upsert of an id wins.
    std::stable_sort(upserts.begin(), upserts.end(), entryLess);
    std::vector<Entry> added;
    for (std::size_t i = 0; i < upserts.size(); ++i) {
        if (i + 1 < upserts.size() && upserts[i + 1].id == upserts[i].id) continue;
        auto& upsert = upserts[i];
        if (isDeleted(upsert.id)) continue;
        const auto index = indexOf(upsert.id);
        if (index < entries_.size() && entries_[index].id == upsert.id) {
            if (entries_[index].digest == upsert.digest) continue;
            undo.replaced.push_back(entries_[index]);
            entries_[index].digest = upsert.digest;
            firstChange = std::min(firstChange, index);
        } else {
            added.push_back(std::move(upsert));
        }
    }

    for (const auto& id : deleteIDs) {
        const auto index = indexOf(id);
        if (index < entries_.size() && entries_[index].id == id) firstChange = std::min(firstChange, index);
    }
    if (firstChange < entries_.size() && !deleteIDs.empty()) {
        // Compacted in place from the first change on; what goes is kept for the undo.
        std::size_t write = firstChange;
        for (std::size_t read = firstChange; read < entries_.size(); ++read) {
            if (isDeleted(entries_[read].id)) {
                undo.removed.push_back(std::move(entries_[read]));
            } else {
                if (write != read) entries_[write] = std::move(entries_[read]);
                ++write;
            }
        }
        entries_.resize(write);
    }

    if (!added.empty()) {
        firstChange = std::min(firstChange, indexOf(added.front().id));
        for (const auto& entry : added) undo.added.push_back(entry.id);
        mergeIn(entries_, std::move(added));
    }
    invalidateFrom(firstChange);
    return undo;
}

void RecordInventory::revert(Undo undo) {
    std::size_t firstChange = entries_.size();
    if (!undo.added.empty()) {
        firstChange = std::min(firstChange, indexOf(undo.added.front()));
        std::erase_if(entries_, [&](const Entry& entry) {
            return std::binary_search(undo.added.begin(), undo.added.end(), entry.id);
        });
    }
    if (!undo.removed.empty()) {
        firstChange = std::min(firstChange, indexOf(undo.removed.front().id));
        mergeIn(entries_, std::move(undo.removed));
    }
    for (const auto& entry : undo.replaced) {
        const auto index = indexOf(entry.id);
        RIZI_ASSERT(index < entries_.size() && entries_[index].id == entry.id);
        entries_[index].digest = entry.digest;
        firstChange = std::min(firstChange, index);
    }
    invalidateFrom(firstChange);
}

crypto::Sha256Digest RecordInventory::digest() {
    if (checkpoints_.empty()) checkpoints_.emplace_back();
    const std::size_t start = (checkpoints_.size() - 1) * kEntriesPerCheckpoint;
    auto hasher = checkpoints_.back().copy();
    // Entries are gathered into one buffer per checkpoint span: a hasher call per 96 bytes
    // would cost more than the hashing.
    std::string buffer;
    buffer.reserve(kEntriesPerCheckpoint * (64 + 32));
    for (std::size_t index = start; index < entries_.size();) {
        const std::size_t end = std::min(entries_.size(), index + kEntriesPerCheckpoint);
        buffer.clear();
        for (; index < end; ++index) {
            buffer.append(entries_[index].id);
            buffer.append(reinterpret_cast<const char*>(entries_[index].digest.data()), entries_[index].digest.size());
        }
        hasher.update(buffer);
        if (index % kEntriesPerCheckpoint == 0) checkpoints_.push_back(hasher.copy());
    }
    return hasher.finalize();
}

}  // namespace rizi::store
