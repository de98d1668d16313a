#pragma once

// A client of the clinician (a folder of kind "class") and the link between a client and a
// session.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"
#include "base/work_limiter.hpp"
#include "model/client_fact_review.hpp"
#include "model/model_macros.hpp"

namespace rizi::model {

class FolderMembership;
class TranscriptionSession;
struct UpNextRecord;

#define RIZI_FOLDER_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)                                         \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                                             \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt)               \
    ATTRIBUTE(std::string, name, setName, std::string())                                           \
    ATTRIBUTE(std::string, folderTypeRawValue, setFolderTypeRawValue, std::string("class"))        \
    ATTRIBUTE(Date, createdDate, setCreatedDate, modelNow())                                       \
    ATTRIBUTE(std::optional<std::string>, coverImageFilename, setCoverImageFilename, std::nullopt) \
    ATTRIBUTE(Bytes, classDueDatesData, setClassDueDatesData, Bytes())                             \
    ATTRIBUTE(Bytes, classActionItemsData, setClassActionItemsData, Bytes())                       \
    ATTRIBUTE(Bytes, insightRollupsData, setInsightRollupsData, Bytes())                           \
    ATTRIBUTE(std::optional<Bytes>, clientFactsData, setClientFactsData, std::nullopt)             \
    ATTRIBUTE(std::optional<Bytes>, upNextData, setUpNextData, std::nullopt)                       \
    ATTRIBUTE(std::int64_t, sortIndex, setSortIndex, 0)                                            \
    ATTRIBUTE(Date, updatedAt, setUpdatedAt, modelNow())                                           \
    TO_ONE(Folder, parent, setParent, children)                                                    \
    TO_MANY(Folder, children, setChildren, parent, cascade)                                        \
    TO_MANY(FolderMembership, memberships, setMemberships, folder, cascade)

class Folder final : public PersistentModel {
    RIZI_MODEL_DECLARE(Folder, RIZI_FOLDER_PROPERTIES)

    // The sessions of the client in membership order, skipping memberships without one.
    [[nodiscard]] std::vector<std::shared_ptr<TranscriptionSession>> sessions() const;
    // The newest session that is neither recording nor still being processed after it ended;
    // equal dates are ordered by the greater identifier text.
    [[nodiscard]] std::shared_ptr<TranscriptionSession> latestCompletedSession() const;

    // --- Next-session preparation (records in up_next_record.hpp) ------------------------------
    // None of these saves; the caller saves the context.
    //
    // Stored up-next data that cannot be read is never lost here: it may be records a newer
    // version wrote, and replacing it would lose them for good. The list is read element by
    // element; an element that cannot be read is left out of the records and kept as it is
    // stored, and every write puts it back (encodeUpNextRecords says where). Data that is not a
    // JSON array at all reads as an empty list, and every write over it is refused.

    // The readable records in stored order; empty when there is no data or it is not a list.
    [[nodiscard]] std::vector<model::UpNextRecord> upNextRecords() const;
    // Data is present but is not a JSON array.
    [[nodiscard]] bool hasUnreadableUpNextData() const;
    // Stores the whole list, with the unreadable elements stored now kept, and sets `updatedAt`
    // to now, also when the list is unchanged. False, and nothing written (bytes and `updatedAt`
    // as they were), when the stored data is not a list or the new list cannot be encoded.
    bool setUpNextRecords(const std::vector<model::UpNextRecord>& records);
    // The first record prepared after the latest completed session; none without that session.
    [[nodiscard]] std::optional<model::UpNextRecord> currentUpNextRecord() const;
    // A latest completed session, and either a current record that is generated or has a card
    // generated or edited, or that session's analysis available at `now`.
    [[nodiscard]] bool hasUpNextPreparation(Date now) const;
    // The record for `after` (none: for no session). An existing one is returned as it is and
    // becomes the only record; otherwise a new one is made (the default cards for an empty list,
    // else the cards of the newest record carried over, edited content kept) and replaces every
    // record. Unreadable elements stay, as with every write. None, and nothing written, when the stored data is
    // unreadable or the list cannot be stored.
    std::optional<model::UpNextRecord> prepareUpNextRecord(const std::shared_ptr<TranscriptionSession>& after);

    // The client's fact review, decoded once per distinct content of `clientFactsData`. Stored
    // data that cannot be read (it may be a newer program's) reads as an empty review and is
    // flagged: it is never written over, as the up-next data above.
    [[nodiscard]] model::ClientFactReview clientFactReview() const;
    [[nodiscard]] bool hasUnreadableClientFacts() const;
    enum class FactWriteRefusal { unreadableStoredFacts, encodingFailed };
    // Stores the review. Refused, with the stored bytes kept, when the stored facts cannot be
    // read or the review cannot be encoded.
    [[nodiscard]] Result<void, FactWriteRefusal> setClientFactReview(const model::ClientFactReview& review);
    [[nodiscard]] bool isClientFactCacheCurrent() const;
    // Decodes the review away from the main thread (on `worker`, under `limiter`) and fills the
    // cache, unless the folder was deleted, moved or its facts changed meanwhile
    // (CancelledError then, cache untouched).
    [[nodiscard]] Task<void> warmClientFactCache(Executor& worker, WorkLimiter& limiter);

private:
    // Transient: the decoded review and the bytes it came from. Reading fills it; it is not a
    // change of the folder.
    struct FactCache {
        std::optional<Bytes> data;
        std::optional<model::ClientFactReview> value;
        bool unreadable = false;
    };
    mutable FactCache factCache_;
};

#define RIZI_FOLDER_MEMBERSHIP_PROPERTIES(ATTRIBUTE, TO_ONE, TO_MANY)                \
    ATTRIBUTE(Uuid, id, setId, Uuid())                                               \
    ATTRIBUTE(std::optional<std::string>, ownerUserID, setOwnerUserID, std::nullopt) \
    ATTRIBUTE(Date, createdDate, setCreatedDate, modelNow())                         \
    ATTRIBUTE(Date, updatedAt, setUpdatedAt, modelNow())                             \
    TO_ONE(Folder, folder, setFolder, memberships)                                   \
    TO_ONE(TranscriptionSession, session, setSession, folderMemberships)

class FolderMembership final : public PersistentModel {
    RIZI_MODEL_DECLARE(FolderMembership, RIZI_FOLDER_MEMBERSHIP_PROPERTIES)
};

}  // namespace rizi::model
