#pragma once

// What a tile board carries when it shows a client's next-session preparation instead of a
// session: the client, the shown up-next record and its source session. It answers where the
// board's layout is stored, which record is shown, and how a change to that record is made and
// saved. Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "model/up_next_record.hpp"

namespace rizi::model {
class Folder;
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::tile_board {

struct UpNextUpdateError {
    enum class Kind {
        // No context, a client of another context or deleted, or the record is gone; nothing
        // was changed.
        noSuchRecord,
        // The changed list could not be written (it cannot be encoded, or the stored data is not
        // a list); nothing was changed.
        notStored,
        // The save failed; this call's change was taken back.
        saveFailed,
    };
    Kind kind = Kind::noSuchRecord;
    std::string description;  // shown to the clinician; the store's sentence for a failed save
};

struct UpNextBoardSource {
    std::shared_ptr<model::Folder> client;
    Uuid recordID;
    // The record's source session (its `afterSessionID`).
    std::shared_ptr<model::TranscriptionSession> session;

    // "com.varnel.zudovadudod.up-next-tiles.<owner as stored, or local>.<CLIENT-UUID>": one key per
    // client, so a new preparation keeps the client's arrangement.
    [[nodiscard]] std::string layoutKey() const;
    // The first of the client's readable records with `recordID`.
    [[nodiscard]] std::optional<model::UpNextRecord> record() const;
    // Applies `change` to the record, stores the client's list and saves until the store has it.
    // When the save fails, only this call's change is taken back: the bytes from before the call
    // when nothing else wrote the list meanwhile, otherwise the changed fields and cards that
    // still show this call's values (what others wrote meanwhile stays). `updatedAt` keeps the
    // time of the write.
    [[nodiscard]] Task<Result<void, UpNextUpdateError>> updateRecord(
        model::ModelContext* context, std::function<void(model::UpNextRecord&)> change) const;
};

// `current` with the change from `before` to `after` taken back wherever `current` still shows
// what `after` set: the record's own fields, and cards by id (changed cards get their earlier
// value, added ones go, removed ones return at their earlier place). A card or field someone
// else changed since is left as they wrote it. A record equal to `after` becomes `before`.
[[nodiscard]] model::UpNextRecord undoingUpNextChange(const model::UpNextRecord& current,
                                                      const model::UpNextRecord& before,
                                                      const model::UpNextRecord& after);

}  // namespace rizi::tile_board
