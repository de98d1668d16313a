#pragma once

// The notebook's inventory in memory: every record id with the SHA-256 of its sealed payload,
// in ascending id order, and the digest over all of it that the sealed header carries. A save
// changes it in place and keeps an undo for when the write fails. The digest is one SHA-256
// over the whole list, so the hasher's state is kept every few thousand entries and a change
// rehashes only from the last kept state before it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"

namespace rizi::store {

class RecordInventory final {
public:
    struct Entry {
        std::string id;
        crypto::Sha256Digest digest{};
        bool operator==(const Entry&) const = default;
    };

    // What `apply` changed, for `revert`.
    struct Undo {
        std::vector<Entry> replaced;  // entries as they were before their digest changed
        std::vector<Entry> removed;
        std::vector<std::string> added;  // ascending
    };

    RecordInventory() = default;
    // `entries` ascending by id, no id twice.
    explicit RecordInventory(std::vector<Entry> entries);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] const std::vector<Entry>& entries() const { return entries_; }
    // The digest recorded for `id`, or null.
    [[nodiscard]] const crypto::Sha256Digest* find(std::string_view id) const;

    // Sets each upsert's digest (adding ids not present, in order) and then removes `deletes`;
    // unknown deletes are ignored, and an id both upserted and deleted ends removed.
    [[nodiscard]] Undo apply(std::vector<Entry> upserts, const std::vector<std::string>& deletes);
    void revert(Undo undo);

    // The SHA-256 over each id's bytes and its 32 digest bytes, in order.
    [[nodiscard]] crypto::Sha256Digest digest();

private:
    static constexpr std::size_t kEntriesPerCheckpoint = 2048;

    [[nodiscard]] std::size_t indexOf(std::string_view id) const;  // lower bound
    void invalidateFrom(std::size_t index);

    std::vector<Entry> entries_;
    // checkpoints_[k]: the hasher after the first k * kEntriesPerCheckpoint entries.
    std::vector<crypto::Sha256Hasher> checkpoints_;
};

}  // namespace rizi::store
