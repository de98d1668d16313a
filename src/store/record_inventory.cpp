/*
 * Keeps a sorted in-memory list of record ids with their digests, and one running SHA-256 over the
 * whole list. Ids go through RecordId, whose ordering is the text's, so lookups, merges and
 * deletions can all rely on binary search over ascending entries. Entries come in whole, by
 * append, or through open slots that are settled stretch by stretch and then closed. The saved
 * hasher states depend on the entries before them, so every change to existing entries ends by
 * dropping the states past the first changed position, and hashedTo rebuilds them from the last
 * one left.
 */
#include "store/record_inventory.hpp"

#include <algorithm>
#include <iterator>
#include <tuple>
#include <utility>

#include "base/contracts.hpp"
#include "base/large_pages.hpp"

namespace rizi::store {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

// Shared by every empty id, so an empty or moved-from id owns nothing.
const std::string& emptyText() {
    // Left on the heap for good, so the address that ids compare against stays valid for ids
    // destroyed during program exit.
    static const auto* empty = new std::string();
    return *empty;
}

// The value of each lower-case hexadecimal digit, and 0xff for every other byte.
constexpr std::array<std::uint8_t, 256> kLowerHexValues = [] {
    std::array<std::uint8_t, 256> values{};
    // A digit's value has its upper four bits clear and 0xff has them set, which lets the RecordId
    // constructor test all its lookups at once.
    values.fill(0xff);
    for (int digit = 0; digit < 16; ++digit) values[static_cast<std::uint8_t>(kHexDigits[digit])] = digit;
    return values;
}();

// Writes exactly 64 characters and no terminator, so `out` must have that much room; the byte 0xa3
// becomes "a3".
void writeHex(const std::array<std::uint8_t, RecordId::kPackedLength / 2>& packed, char* out) {
    for (const std::uint8_t byte : packed) {
        *out++ = kHexDigits[byte >> 4U];
        *out++ = kHexDigits[byte & 0x0fU];
    }
}

bool idLess(const RecordInventory::Entry& entry, const RecordId& id) {
    return entry.id < id;
}

bool entryLess(const RecordInventory::Entry& a, const RecordInventory::Entry& b) {
    return a.id < b.id;
}

// Merges ascending `more` (ids not in `entries`) into ascending `entries`, in place: from the
// back, so only the entries after the first new id move, and into storage that grows by half
// when it must, so a save that adds records does not move the whole inventory each time.
void mergeIn(RecordInventory::Entries& entries, std::vector<RecordInventory::Entry> more) {
    // Filling from the back keeps `write` equal to `kept + added`, so no entry still to be moved
    // is overwritten. With entries a, c, e and more b, d, the slots fill as e, d, c, b; then
    // `added` is 0 and a is already in place.
    if (more.empty()) return;
    std::size_t kept = entries.size();
    std::size_t added = more.size();
    const std::size_t total = kept + added;
    if (entries.capacity() < total) entries.reserve(std::max(total, entries.capacity() + entries.capacity() / 2));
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

RecordId::RecordId() noexcept : other_(&emptyText()) {}

RecordId::RecordId(std::string_view text) : other_(nullptr) {
    if (text.size() == kPackedLength) {
        // Every digit is looked up and the misfits gathered, with no branch per digit.
        std::uint8_t misfit = 0;
        for (std::size_t index = 0; index < packed_.size(); ++index) {
            const std::uint8_t high = kLowerHexValues[static_cast<unsigned char>(text[2 * index])];
            const std::uint8_t low = kLowerHexValues[static_cast<unsigned char>(text[2 * index + 1])];
            misfit |= high | low;
            packed_[index] = static_cast<std::uint8_t>((high << 4U) | (low & 0x0fU));
        }
        // One bad character leaves 0xff in `misfit`, so this single test covers all 64 digits.
        // Upper-case digits fail it too and the text is kept whole, which preserves its case.
        if ((misfit & 0xf0U) == 0) return;
        packed_ = {};
    }
    other_ = text.empty() ? &emptyText() : new std::string(text);
}

// A packed id copies its null pointer and an empty one shares the common text; only other texts
// are cloned, since the destructor deletes them.
RecordId::RecordId(const RecordId& other)
    : packed_(other.packed_),
      other_(other.isPacked() || other.other_ == &emptyText() ? other.other_ : new std::string(*other.other_)) {}

RecordId& RecordId::operator=(const RecordId& other) {
    // The copy is made before anything is released, so an allocation that throws leaves this id as
    // it was.
    if (this != &other) *this = RecordId(other);
    return *this;
}

// The source reads as the empty text afterwards, even if it was packed: its old bytes remain, but
// comparisons and text output ignore them once `other_` is set.
RecordId::RecordId(RecordId&& other) noexcept
    : packed_(other.packed_), other_(std::exchange(other.other_, &emptyText())) {}

RecordId& RecordId::operator=(RecordId&& other) noexcept {
    if (this != &other) {
        this->~RecordId();
        packed_ = other.packed_;
        other_ = std::exchange(other.other_, &emptyText());
    }
    return *this;
}

RecordId::~RecordId() {
    if (other_ != nullptr && other_ != &emptyText()) delete other_;
}

std::string_view RecordId::text(std::array<char, kPackedLength>& buffer) const {
    // This view points into the id itself and leaves `buffer` untouched, so callers must keep both
    // the id and the buffer alive while they use the result.
    if (!isPacked()) return *other_;
    writeHex(packed_, buffer.data());
    return {buffer.data(), buffer.size()};
}

std::string RecordId::str() const {
    std::string text;
    appendTo(text);
    return text;
}

void RecordId::appendTo(std::string& out) const {
    if (!isPacked()) {
        out += *other_;
        return;
    }
    const std::size_t at = out.size();
    out.resize(at + kPackedLength);
    writeHex(packed_, out.data() + at);
}

bool operator==(const RecordId& a, const RecordId& b) {
    // Every text that can be packed is, so a packed id never equals one kept whole.
    if (a.isPacked() != b.isPacked()) return false;
    return a.isPacked() ? a.packed_ == b.packed_ : *a.other_ == *b.other_;
}

std::strong_ordering operator<=>(const RecordId& a, const RecordId& b) {
    // Packed bytes order as their digits do.
    if (a.isPacked() && b.isPacked()) return a.packed_ <=> b.packed_;
    // With at least one id kept whole, both are compared as text, each with its own buffer because
    // the two views are needed together. Mixed lists thus have one consistent order, which the
    // binary searches need.
    std::array<char, RecordId::kPackedLength> left{};
    std::array<char, RecordId::kPackedLength> right{};
    return a.text(left).compare(b.text(right)) <=> 0;
}

RecordInventory::RecordInventory(std::vector<Entry> entries)
    : entries_(std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end())) {
    // Looks for a neighbour pair that is not strictly ascending, so a duplicate id fails as well
    // as a misplaced one.
    RIZI_EXPECTS(std::adjacent_find(entries_.begin(), entries_.end(),
                                    [](const Entry& a, const Entry& b) { return !(a.id < b.id); }) == entries_.end());
}

std::size_t RecordInventory::indexOf(const RecordId& id) const {
    return static_cast<std::size_t>(std::lower_bound(entries_.begin(), entries_.end(), id, idLess) - entries_.begin());
}

const crypto::Sha256Digest* RecordInventory::find(std::string_view id) const {
    // The text is converted once, so the search compares packed bytes when the id is 64 lower-case
    // digits. The pointer returned leads into `entries_` and must not be kept across a change to
    // the inventory.
    const RecordId wanted(id);
    const auto index = indexOf(wanted);
    if (index == entries_.size() || entries_[index].id != wanted) return nullptr;
    return &entries_[index].digest;
}

std::span<RecordInventory::Entry> RecordInventory::openSlots(std::size_t count) {
    RIZI_EXPECTS(open_ == 0);
    const std::size_t first = entries_.size();
    entries_.reserve(first + count);
    // Faulted in side by side first: made by one thread, the fresh memory would hold up the
    // readers for as long as the kernel takes to clear it.
    faultIn(entries_.data() + first, count * sizeof(Entry));
    // The room is already reserved, so this builds the empty entries in the memory just faulted in
    // and does not reallocate. The returned span relies on `entries_` not growing until the slots
    // are closed.
    entries_.resize(first + count);
    open_ = count;
    return std::span<Entry>(entries_).subspan(first);
}

// Stretches must be settled in ascending position, since a later one moved down first would land
// on slots an earlier one still uses. With 100 entries settled, a stretch of 30 at 160 moves to
// 100 through 129. Only its first id is checked against the last settled one; the order within it
// is up to the caller.
void RecordInventory::settle(std::size_t from, std::size_t count) {
    const std::size_t settled = entries_.size() - open_;
    RIZI_EXPECTS(from >= settled && count <= entries_.size() - from);
    // An empty stretch may begin at the very end, where there is no entry for the next check to
    // read.
    if (count == 0) return;
    RIZI_EXPECTS(settled == 0 || entries_[settled - 1].id < entries_[from].id);
    if (from != settled) {
        std::move(entries_.begin() + static_cast<std::ptrdiff_t>(from),
                  entries_.begin() + static_cast<std::ptrdiff_t>(from + count),
                  entries_.begin() + static_cast<std::ptrdiff_t>(settled));
    }
    open_ -= count;
    const std::size_t end = settled + count;
    // Hashes only up to the last full checkpoint: with 2300 entries settled that is 2048, and the
    // other 252 wait for a later call.
    static_cast<void>(hashedTo(end - end % kEntriesPerCheckpoint));
}

void RecordInventory::closeSlots() {
    entries_.resize(entries_.size() - open_);
    open_ = 0;
}

void RecordInventory::append(std::span<Entry> more) {
    RIZI_EXPECTS(open_ == 0);
    if (more.empty()) return;
    // Only the seam is checked here; `more` must itself be ascending without duplicates.
    RIZI_EXPECTS(entries_.empty() || entries_.back().id < more.front().id);
    if (entries_.capacity() < entries_.size() + more.size()) {
        entries_.reserve(std::max(entries_.size() + more.size(), entries_.capacity() + entries_.capacity() / 2));
    }
    std::move(more.begin(), more.end(), std::back_inserter(entries_));
    static_cast<void>(hashedTo(entries_.size() - entries_.size() % kEntriesPerCheckpoint));
}

void RecordInventory::invalidateFrom(std::size_t index) {
    // Checkpoint k covers the entries before k * kEntriesPerCheckpoint; it stays valid only if
    // nothing at or before `index` changed within that range.
    const std::size_t keep = index / kEntriesPerCheckpoint + 1;
    if (checkpoints_.size() > keep) checkpoints_.resize(keep);
}

RecordInventory::Undo RecordInventory::apply(std::vector<Entry> upserts, const std::vector<std::string>& deletes) {
    RIZI_EXPECTS(open_ == 0);
    Undo undo;
    std::size_t firstChange = entries_.size();
    std::vector<RecordId> deleteIDs(deletes.begin(), deletes.end());
    std::sort(deleteIDs.begin(), deleteIDs.end());
    const auto isDeleted = [&](const RecordId& id) {
        return std::binary_search(deleteIDs.begin(), deleteIDs.end(), id);
    };

    // The last upsert of an id wins.
    std::stable_sort(upserts.begin(), upserts.end(), entryLess);
    std::vector<Entry> added;
    for (std::size_t i = 0; i < upserts.size(); ++i) {
        if (i + 1 < upserts.size() && upserts[i + 1].id == upserts[i].id) continue;
        auto& upsert = upserts[i];
        // If the id is present, the pass over the deletes removes it with its old digest, which is
        // what the undo must hold.
        if (isDeleted(upsert.id)) continue;
        const auto index = indexOf(upsert.id);
        if (index < entries_.size() && entries_[index].id == upsert.id) {
            // An unchanged digest is skipped so that it does not cost any checkpoints.
            if (entries_[index].digest == upsert.digest) continue;
            undo.replaced.push_back(entries_[index]);
            entries_[index].digest = upsert.digest;
            firstChange = std::min(firstChange, index);
        } else {
            // Upserts are visited in sorted order, so `added` comes out ascending, as mergeIn and
            // the undo's binary search need. Insertion waits until after the loop, which keeps the
            // indexes in `firstChange` valid.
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
        // The ids are copied out before the merge moves the entries away.
        for (const auto& entry : added) undo.added.push_back(entry.id);
        mergeIn(entries_, std::move(added));
    }
    invalidateFrom(firstChange);
    return undo;
}

// Expects the inventory just as the matching `apply` left it, and undoes its steps in reverse:
// drop the added, merge back the removed, then restore digests. If a, b, c had a deleted, b
// changed and d added, then b, c, d goes back through b, c to a, b, c.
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
        // Replaced entries are found by id, since their positions may have shifted. They are sure
        // to be present, because `apply` does not record a replacement for an id it deletes.
        const auto index = indexOf(entry.id);
        RIZI_ASSERT(index < entries_.size() && entries_[index].id == entry.id);
        entries_[index].digest = entry.digest;
        firstChange = std::min(firstChange, index);
    }
    invalidateFrom(firstChange);
}

// `end` must not lie before the last kept state, because hashing can only go forward from it.
crypto::Sha256Hasher RecordInventory::hashedTo(std::size_t end) {
    if (checkpoints_.empty()) checkpoints_.emplace_back();
    std::size_t index = (checkpoints_.size() - 1) * kEntriesPerCheckpoint;
    // Work goes on in a copy, so the kept state can serve again after later changes.
    auto hasher = checkpoints_.back().copy();
    // Entries are gathered into one buffer per checkpoint span: a hasher call per 96 bytes
    // would cost more than the hashing.
    std::string buffer;
    buffer.reserve(kEntriesPerCheckpoint * (RecordId::kPackedLength + std::tuple_size_v<crypto::Sha256Digest>));
    while (index < end) {
        const std::size_t spanEnd = std::min(end, index + kEntriesPerCheckpoint - index % kEntriesPerCheckpoint);
        buffer.clear();
        for (; index < spanEnd; ++index) {
            entries_[index].id.appendTo(buffer);
            buffer.append(reinterpret_cast<const char*>(entries_[index].digest.data()), entries_[index].digest.size());
        }
        hasher.update(buffer);
        // A state is kept only at a full span: hashing 5000 entries from scratch keeps those at
        // 2048 and 4096, and the last 904 entries are hashed again next time.
        if (index % kEntriesPerCheckpoint == 0) checkpoints_.push_back(hasher.copy());
    }
    return hasher;
}

crypto::Sha256Digest RecordInventory::digest() {
    RIZI_EXPECTS(open_ == 0);
    return hashedTo(entries_.size()).finalize();
}

}  // namespace rizi::store
