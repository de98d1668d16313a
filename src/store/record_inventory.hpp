#pragma once

// The notebook's inventory in memory: every record id with the SHA-256 of its sealed payload,
// in ascending id order, and the digest over all of it that the sealed header carries. A save
// changes it in place and keeps an undo for when the write fails. The digest is one SHA-256
// over the whole list, so the hasher's state is kept every few thousand entries and a change
// rehashes only from the last kept state before it.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/crypto.hpp"
#include "base/large_pages.hpp"

namespace rizi::store {

// A record id as the inventory keeps it. Every id the notebook writes is 64 lower-case
// hexadecimal digits, kept packed into their 32 bytes, so a notebook's hundreds of thousands of
// ids need no allocation each; any other text (only ever from outside data) is kept whole
// beside. It compares and orders as its text.
class RecordId final {
public:
    static constexpr std::size_t kPackedLength = 64;

    RecordId() noexcept;                                                     // the empty text
    RecordId(std::string_view text);                                         // NOLINT: implicit, as its text
    RecordId(const std::string& text) : RecordId(std::string_view(text)) {}  // NOLINT
    RecordId(const char* text) : RecordId(std::string_view(text)) {}         // NOLINT
    RecordId(const RecordId& other);
    RecordId& operator=(const RecordId& other);
    RecordId(RecordId&& other) noexcept;
    RecordId& operator=(RecordId&& other) noexcept;
    ~RecordId();

    // The text; a packed id is written out into `buffer` first.
    [[nodiscard]] std::string_view text(std::array<char, kPackedLength>& buffer) const;
    [[nodiscard]] std::string str() const;
    operator std::string() const { return str(); }  // NOLINT: as its text
    // Appends the text to `out`.
    void appendTo(std::string& out) const;

    friend bool operator==(const RecordId& a, const RecordId& b);
    friend std::strong_ordering operator<=>(const RecordId& a, const RecordId& b);

private:
    [[nodiscard]] bool isPacked() const { return other_ == nullptr; }

    std::array<std::uint8_t, kPackedLength / 2> packed_{};
    const std::string* other_;  // the text when it is not packed: owned, or the shared empty text
};

class RecordInventory final {
public:
    struct Entry {
        RecordId id;
        crypto::Sha256Digest digest{};
        bool operator==(const Entry&) const = default;
    };
    using Entries = std::vector<Entry, LargePageAllocator<Entry>>;

    // What `apply` changed, for `revert`.
    struct Undo {
        std::vector<Entry> replaced;  // entries as they were before their digest changed
        std::vector<Entry> removed;
        std::vector<RecordId> added;  // ascending
    };

    RecordInventory() = default;
    // `entries` ascending by id, no id twice.
    explicit RecordInventory(std::vector<Entry> entries);

    [[nodiscard]] std::size_t size() const { return entries_.size(); }
    [[nodiscard]] std::span<const Entry> entries() const { return entries_; }
    // The digest recorded for `id`, or null.
    [[nodiscard]] const crypto::Sha256Digest* find(std::string_view id) const;

    // Moves in entries after every present one (ascending, each id above the last present) and
    // hashes what they complete, so the digest of an inventory read in pieces is mostly known when
    // the last piece comes.
    void append(std::span<Entry> more);

    // Filling in place, from pieces read side by side: `openSlots` adds `count` empty entries
    // after the present ones, for each piece to write into a stretch of its own; `settle` moves a
    // finished stretch (from position `from`, at or after the first slot still open) down to
    // follow the present entries, so no stretch not yet settled is written over, and hashes what
    // it completes as `append` does; `closeSlots` drops the slots left. While slots are open, no
    // other call but `size`.
    [[nodiscard]] std::span<Entry> openSlots(std::size_t count);
    void settle(std::size_t from, std::size_t count);
    void closeSlots();

    // Sets each upsert's digest (adding ids not present, in order) and then removes `deletes`;
    // unknown deletes are ignored, and an id both upserted and deleted ends removed.
    [[nodiscard]] Undo apply(std::vector<Entry> upserts, const std::vector<std::string>& deletes);
    void revert(Undo undo);

    // The SHA-256 over each id's bytes and its 32 digest bytes, in order.
    [[nodiscard]] crypto::Sha256Digest digest();

private:
    static constexpr std::size_t kEntriesPerCheckpoint = 2048;

    [[nodiscard]] std::size_t indexOf(const RecordId& id) const;  // lower bound
    void invalidateFrom(std::size_t index);
    // The hasher after the first `end` entries, from the last kept state, keeping one at every
    // checkpoint passed.
    [[nodiscard]] crypto::Sha256Hasher hashedTo(std::size_t end);

    Entries entries_;
    std::size_t open_ = 0;  // slots at the end of entries_, while filling in place
    // checkpoints_[k]: the hasher after the first k * kEntriesPerCheckpoint entries.
    std::vector<crypto::Sha256Hasher> checkpoints_;
};

}  // namespace rizi::store
