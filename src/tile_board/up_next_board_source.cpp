/*
 * Names the place where a client's board layout is stored, finds the shown record and changes it
 * with a way back. A change reads the client's whole list, edits one record in a copy, writes the
 * list back and then waits for the save. Other code can write the same list during that wait, so a
 * failed save restores the earlier bytes only if the list is still as this call left it. Otherwise
 * the undo is merged into the current record by comparing it with its states before and after the
 * change.
 */
#include "tile_board/up_next_board_source.hpp"

#include <algorithm>

#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/save_and_flush.hpp"

namespace rizi::tile_board {
namespace {

using model::UpNextRecord;
using UpNextCard = model::SessionInsightCard;

constexpr std::string_view kUpNextTilesPrefix = "com.varnel.zudovadudod.up-next-tiles.";
constexpr std::string_view kUpNextRecordGoneText = "This preparation is no longer available.";
constexpr std::string_view kUpNextNotStoredText = "This preparation could not be stored.";

// The result points into `cards`, so it must not be kept past a change to that vector.
const UpNextCard* upNextSourceCard(const std::vector<UpNextCard>& cards, const Uuid& id) {
    const auto found = std::find_if(cards.begin(), cards.end(), [&](const UpNextCard& card) { return card.id == id; });
    return found == cards.end() ? nullptr : &*found;
}

template <class T>
void upNextSourceUndoField(T& current, const T& before, const T& after) {
    // Takes a value back only while it still shows what this call set. With `before` true and
    // `after` false, a current false becomes true again; a field this call left alone is not
    // touched.
    if (before != after && current == after) current = before;
}

Result<void, UpNextUpdateError> upNextSourceFailure(UpNextUpdateError::Kind kind, std::string description) {
    return fail(UpNextUpdateError{kind, std::move(description)});
}

// A coroutine of its own, taking copies: the source that started it may be gone before it ends.
Task<Result<void, UpNextUpdateError>> upNextSourceUpdate(std::shared_ptr<model::Folder> client, Uuid recordID,
                                                         model::ModelContext* context,
                                                         std::function<void(UpNextRecord&)> change) {
    // Checked before anything is read, so a client that was deleted or moved to another context
    // fails without a change.
    if (context == nullptr || !client || client->modelContext() != context || client->isDeleted()) {
        co_return upNextSourceFailure(UpNextUpdateError::Kind::noSuchRecord, std::string(kUpNextRecordGoneText));
    }
    const auto earlierBytes = client->upNextData();
    auto records = client->upNextRecords();
    const auto found =
        std::find_if(records.begin(), records.end(), [&](const UpNextRecord& record) { return record.id == recordID; });
    if (found == records.end()) {
        co_return upNextSourceFailure(UpNextUpdateError::Kind::noSuchRecord, std::string(kUpNextRecordGoneText));
    }
    const UpNextRecord before = *found;
    // `change` edits the local copy of the list; the client sees nothing of it until
    // `setUpNextRecords` succeeds.
    change(*found);
    const UpNextRecord after = *found;
    if (!client->setUpNextRecords(records)) {
        co_return upNextSourceFailure(UpNextUpdateError::Kind::notStored, std::string(kUpNextNotStoredText));
    }
    // Read back after the write, so that a later comparison with the client's bytes shows whether
    // anyone else wrote during the save.
    const auto writtenBytes = client->upNextData();

    auto saved = co_await model::saveAndFlush(*context);
    if (saved) co_return Result<void, UpNextUpdateError>{};

    // Others may have written the list while the save was under way (the generation of the
    // preparation's cards does); putting the earlier bytes back would undo their work too.
    if (!client->isDeleted() && client->modelContext() == context) {
        if (client->upNextData() == writtenBytes) {
            client->setUpNextData(earlierBytes);
        } else {
            auto current = client->upNextRecords();
            const auto again = std::find_if(current.begin(), current.end(),
                                            [&](const UpNextRecord& record) { return record.id == recordID; });
            // The record may have been removed during the save; then there is nothing to undo and
            // it is not brought back.
            if (again != current.end()) {
                *again = undoingUpNextChange(*again, before, after);
                // Writing the undo must not count as a new edit, so the time from before it is put
                // back afterwards.
                const Date written = client->updatedAt();
                if (client->setUpNextRecords(current)) client->setUpdatedAt(written);
            }
        }
    }
    co_return upNextSourceFailure(UpNextUpdateError::Kind::saveFailed, std::move(saved).error().description);
}

}  // namespace

std::string UpNextBoardSource::layoutKey() const {
    const auto owner = client ? client->ownerUserID() : std::nullopt;
    const std::string clientID = client ? client->id().toString() : Uuid().toString();
    return std::string(kUpNextTilesPrefix) + owner.value_or("local") + "." + clientID;
}

std::optional<UpNextRecord> UpNextBoardSource::record() const {
    if (!client) return std::nullopt;
    for (auto& record : client->upNextRecords()) {
        if (record.id == recordID) return std::move(record);
    }
    return std::nullopt;
}

Task<Result<void, UpNextUpdateError>> UpNextBoardSource::updateRecord(model::ModelContext* context,
                                                                      std::function<void(UpNextRecord&)> change) const {
    return upNextSourceUpdate(client, recordID, context, std::move(change));
}

UpNextRecord undoingUpNextChange(const UpNextRecord& current, const UpNextRecord& before, const UpNextRecord& after) {
    if (current == after) return before;
    UpNextRecord undone = current;
    upNextSourceUndoField(undone.afterSessionID, before.afterSessionID, after.afterSessionID);
    upNextSourceUndoField(undone.createdAt, before.createdAt, after.createdAt);
    upNextSourceUndoField(undone.generated, before.generated, after.generated);

    std::vector<UpNextCard> cards;
    cards.reserve(undone.cards.size());
    for (const auto& card : undone.cards) {
        const auto* set = upNextSourceCard(after.cards, card.id);
        const auto* earlier = upNextSourceCard(before.cards, card.id);
        // A card that differs from what this call set, or that is not in `after`, belongs to
        // someone else's write and is kept as it is.
        if (set == nullptr || !(*set == card)) {
            cards.push_back(card);  // not this call's, or changed since
        } else if (earlier != nullptr) {
            cards.push_back(*earlier);
        }
        // else: this call added the card and nobody touched it since; it goes.
    }
    for (std::size_t i = 0; i < before.cards.size(); ++i) {
        const auto& removed = before.cards[i];
        if (upNextSourceCard(after.cards, removed.id) != nullptr) continue;
        if (upNextSourceCard(cards, removed.id) != nullptr) continue;
        // The old index is capped because the list may have become shorter. With before A, B, C,
        // after A, C and current A, C, D, card B has index 1 and goes back there: A, B, C, D. With
        // no cards left, the same B would go in at 0.
        const auto at = std::min(i, cards.size());
        cards.insert(cards.begin() + static_cast<std::ptrdiff_t>(at), removed);
    }
    undone.cards = std::move(cards);
    return undone;
}

}  // namespace rizi::tile_board
