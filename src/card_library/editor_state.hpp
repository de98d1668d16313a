#pragma once

// The editing state of one card's text while it is open on a board: the text as edited, the
// text last written into the card, the format toggles and what the editor says about saving.
// `persist` writes the edit into the card of a session's envelope or of a client's up-next
// record in memory; it never saves the model context, the caller does. Main thread only.

#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/uuid.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_rich_text.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::card_library {

// The up-next record a preparation board shows: its client and the record's identifier.
struct EditedUpNextRecord {
    std::shared_ptr<model::Folder> client;
    Uuid recordID;
};

struct EditorPersistError {
    enum class Kind {
        // The session or client is deleted or of another context, or the card or record is gone.
        noSuchCard,
        // The changed cards could not be written into the record (they cannot be encoded, or
        // the stored bytes are not ours to overwrite).
        notStored,
    };
    Kind kind = Kind::noSuchCard;
    std::string description;
};

class InsightEditorState {
public:
    // `value` and `lastStored` are the card's content as rich text (empty without content).
    InsightEditorState(const model::SessionInsightCard& card, std::string tileID);

    Uuid id;  // the edited card's
    std::string tileID;
    model::InsightRichText value;
    model::InsightRichText lastStored;
    bool bold = false;
    bool underline = false;
    bool bullets = false;
    std::optional<std::string> saveError;
    bool isSaving = false;

    // Whoever changes a field above emits it, so that the editor view shows the change.
    Signal<> changed;

    // Writes `value` into the card with this editor's id: on a session board in the session's
    // envelope (its version kept, 2 when it had none), with `upNext` in that record of the
    // client's up-next list. The stored content is merged first (receiveStoredContent); an
    // unchanged text writes nothing. `lastStored` is `value` afterwards.
    [[nodiscard]] Result<void, EditorPersistError> persist(const std::shared_ptr<model::TranscriptionSession>& session,
                                                           const std::optional<EditedUpNextRecord>& upNext,
                                                           model::ModelContext* context);

    // Content stored meanwhile (a generation that finished while the card was open): an
    // unedited editor shows it; an edited one keeps the clinician's text and appends the part
    // added to the text it last stored, or the whole new text after the new-generation
    // separator when the stored text no longer begins with it.
    void receiveStoredContent(const std::optional<model::InsightContent>& content);
};

}  // namespace rizi::card_library
