/*
 * Keeps an open card's edited text in step with the content stored in its record. Writing works on
 * a copy of the record's cards: the stored content is merged into the edit, the result is put into
 * the matching card, and the whole list is handed back if it changed. The last stored text is the
 * common base that tells an untouched editor from an edited one, so it moves forward after each
 * merge and each successful write.
 */
#include "card_library/editor_state.hpp"

#include <algorithm>
#include <utility>

#include "model/folder.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "model/up_next_record.hpp"

namespace rizi::card_library {
namespace {

using model::InsightRichText;
using model::SessionInsightCard;

constexpr std::string_view kEditorCardGoneText = "This card is no longer available.";
constexpr std::string_view kEditorNotStoredText = "This card could not be stored.";

Result<void, EditorPersistError> editorStateFailure(EditorPersistError::Kind kind) {
    return fail(EditorPersistError{
        kind, std::string(kind == EditorPersistError::Kind::noSuchCard ? kEditorCardGoneText : kEditorNotStoredText)});
}

InsightRichText editorStateRichText(const std::optional<model::InsightContent>& content) {
    return content ? model::richTextFromMarkdown(*content) : InsightRichText{};
}

// The null test comes first, because a record without a context would otherwise compare equal to a
// null context and pass as live.
bool editorStateIsLive(const model::PersistentModel& record, const model::ModelContext* context) {
    return context != nullptr && !record.isDeleted() && record.modelContext() == context;
}

}  // namespace

// The last stored text is copied from the value, which is declared before it and so already
// initialised; the editor therefore starts out unedited.
InsightEditorState::InsightEditorState(const SessionInsightCard& card, std::string tileID)
    : id(card.id), tileID(std::move(tileID)), value(editorStateRichText(card.content)), lastStored(value) {}

Result<void, EditorPersistError> InsightEditorState::persist(
    const std::shared_ptr<model::TranscriptionSession>& session, const std::optional<EditedUpNextRecord>& upNext,
    model::ModelContext* context) {
    using Kind = EditorPersistError::Kind;
    // The session must be live even when the edit goes to an up-next record.
    if (!session || !editorStateIsLive(*session, context)) return editorStateFailure(Kind::noSuchCard);
    const auto writeInto = [&](std::vector<SessionInsightCard>& cards) -> std::optional<Kind> {
        const auto card = std::find_if(cards.begin(), cards.end(), [&](const auto& c) { return c.id == id; });
        if (card == cards.end()) return Kind::noSuchCard;
        // Merging before comparing keeps text that was stored while the card was open from being
        // overwritten by the edit. If the write then fails, the merged text stays in the editor,
        // and a retry does not append it again because the stored text now equals lastStored.
        receiveStoredContent(card->content);
        if (editorStateRichText(card->content) == value) return std::nullopt;
        card->applyUserEdit(value);
        return std::nullopt;
    };

    if (!upNext) {
        auto envelope = session->insightEnvelope();
        if (!envelope) return editorStateFailure(Kind::noSuchCard);
        const auto before = envelope->cards;
        if (const auto failure = writeInto(envelope->cards)) return editorStateFailure(*failure);
        if (envelope->cards != before &&
            !session->updateInsightEnvelope(static_cast<int>(envelope->version), envelope->cards)) {
            return editorStateFailure(Kind::notStored);
        }
    } else {
        const auto& client = upNext->client;
        if (!client || !editorStateIsLive(*client, context)) return editorStateFailure(Kind::noSuchCard);
        // A copy of the client's list; the edit below changes one record inside it, and the client
        // sees it when the whole list is set.
        auto records = client->upNextRecords();
        const auto record = std::find_if(records.begin(), records.end(),
                                         [&](const model::UpNextRecord& r) { return r.id == upNext->recordID; });
        if (record == records.end()) return editorStateFailure(Kind::noSuchCard);
        const auto before = record->cards;
        if (const auto failure = writeInto(record->cards)) return editorStateFailure(*failure);
        if (record->cards != before && !client->setUpNextRecords(records)) return editorStateFailure(Kind::notStored);
    }
    // Reached after a successful write and also when nothing had to be written; a failure returns
    // earlier and leaves the edit marked as differing.
    lastStored = value;
    return {};
}

// With "A" last stored, "AB" in the editor and "AC" arriving, the added part is "C" and the editor
// shows "ABC". If "X" arrives instead, the editor shows "AB", the separator and then "X".
void InsightEditorState::receiveStoredContent(const std::optional<model::InsightContent>& content) {
    if (!content) return;
    auto stored = model::richTextFromMarkdown(*content);
    if (stored == lastStored) return;
    const auto earlier = value;
    if (value == lastStored) {
        value = stored;
    } else if (stored.text.starts_with(lastStored.text)) {
        // The generation went on from what was stored: only its new part joins the edit.
        if (auto added = InsightRichText::droppingPrefix(stored, lastStored.text)) {
            value = InsightRichText::appending(value, "", *added);
        }
    } else {
        value = InsightRichText::appending(value, model::kNewGenerationSeparator, stored);
    }
    lastStored = std::move(stored);
    if (value != earlier) changed();
}

}  // namespace rizi::card_library
