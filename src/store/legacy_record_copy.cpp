/*
 * Copies sessions, folders, memberships, segments, markers and chat messages from one model
 * context into another in two passes. The first copies each kind without its relationships and
 * records, per kind, which copy belongs to which source identifier. The second walks the source
 * sessions, folders and memberships again and links their copies through those tables, so no copy
 * is pointed at a source object. The destination is saved once, after the last link, and the first
 * failure ends the work before that save.
 */
#include "store/legacy_record_copy.hpp"

#include <unordered_map>

#include "model/transcription_session.hpp"

namespace rizi::store {
namespace {

using model::PersistentIdentifier;

// Finds the copy of a source record by the source's persistent identifier.
template <class M>
using CopyTable = std::unordered_map<PersistentIdentifier, std::shared_ptr<M>>;

StoreFailure fetchFailure(const model::StoreError& error) {
    // The source store's own sentence is what the clinician needs to see.
    return StoreFailure{json::JsonError{"$", error.description}};
}

// Makes a copy of every record of one kind with the same identifier and attributes.
template <class M>
Result<std::vector<std::shared_ptr<M>>, StoreFailure> copyKind(model::ModelContext& source,
                                                               model::ModelContext& destination, CopyTable<M>& table) {
    auto records = source.fetch<M>();
    if (!records) return fail(fetchFailure(records.error()));
    for (const auto& record : records.value()) {
        auto snapshot = record->makeSnapshot();
        snapshot.toOne.clear();  // relationships are linked afterwards, between the copies
        snapshot.toMany.clear();
        auto copy = std::make_shared<M>();
        if (!copy->applySnapshot(std::make_shared<const model::Snapshot>(std::move(snapshot))))
            return fail(StoreFailure{sealing::VaultError::invalidStore});
        destination.insert(copy);
        table.emplace(record->persistentModelID(), copy);
    }
    return std::move(records).value();
}

// Translates a to-many list into the matching copies, in the same order. One source without a copy
// fails the whole list, so a session is not linked to a shortened one.
template <class M>
Result<std::vector<std::shared_ptr<M>>, StoreFailure> mapped(const std::vector<std::shared_ptr<M>>& sources,
                                                             const CopyTable<M>& table) {
    std::vector<std::shared_ptr<M>> copies;
    copies.reserve(sources.size());
    for (const auto& source : sources) {
        const auto found = table.find(source->persistentModelID());
        if (found == table.end()) return fail(StoreFailure{sealing::VaultError::invalidStore});
        copies.push_back(found->second);
    }
    return copies;
}

// Translates a to-one link. Null means either that the source had no link or that its target is
// not in the table; unlike `mapped`, this is not a failure.
template <class M>
std::shared_ptr<M> copyOf(const std::shared_ptr<M>& source, const CopyTable<M>& table) {
    if (!source) return nullptr;
    const auto found = table.find(source->persistentModelID());
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

Result<void, StoreFailure> copyLegacyRecords(model::ModelContext& source, model::ModelContext& destination) {
    const bool autosave = destination.autosaveEnabled();
    // The copies enter the destination before they are linked, so an automatic save in between
    // could store them without their relationships.
    destination.setAutosaveEnabled(false);

    CopyTable<model::TranscriptionSession> sessionCopies;
    CopyTable<model::Folder> folderCopies;
    CopyTable<model::FolderMembership> membershipCopies;
    CopyTable<model::TranscriptSegment> segmentCopies;
    CopyTable<model::PersistedTranscriptMarker> markerCopies;
    CopyTable<model::PersistedSessionChatMessage> messageCopies;

    // All six kinds are copied before anything is linked, since linking looks up targets of other
    // kinds in the filled tables.
    auto sessions = copyKind(source, destination, sessionCopies);
    if (!sessions) return fail(std::move(sessions).error());
    auto folders = copyKind(source, destination, folderCopies);
    if (!folders) return fail(std::move(folders).error());
    auto memberships = copyKind(source, destination, membershipCopies);
    if (!memberships) return fail(std::move(memberships).error());
    if (auto segments = copyKind(source, destination, segmentCopies); !segments)
        return fail(std::move(segments).error());
    if (auto markers = copyKind(source, destination, markerCopies); !markers) return fail(std::move(markers).error());
    if (auto messages = copyKind(source, destination, messageCopies); !messages) {
        return fail(std::move(messages).error());
    }

    for (const auto& session : sessions.value()) {
        const auto copy = copyOf(session, sessionCopies);
        if (!copy) return fail(StoreFailure{sealing::VaultError::invalidStore});
        auto segments = mapped(session->segments(), segmentCopies);
        if (!segments) return fail(std::move(segments).error());
        copy->setSegments(std::move(segments).value());
        auto markers = mapped(session->persistedMarkers(), markerCopies);
        if (!markers) return fail(std::move(markers).error());
        copy->setPersistedMarkers(std::move(markers).value());
        auto messages = mapped(session->persistedChatMessages(), messageCopies);
        if (!messages) return fail(std::move(messages).error());
        copy->setPersistedChatMessages(std::move(messages).value());
    }
    // Folder order does not matter here: if a child is first in the list and its parent fourth,
    // the parent's copy is already in the table. A top-level folder gets a null parent.
    for (const auto& folder : folders.value()) {
        if (auto copy = copyOf(folder, folderCopies)) copy->setParent(copyOf(folder->parent(), folderCopies));
    }
    for (const auto& membership : memberships.value()) {
        auto copy = copyOf(membership, membershipCopies);
        if (!copy) continue;
        copy->setFolder(copyOf(membership->folder(), folderCopies));
        copy->setSession(copyOf(membership->session(), sessionCopies));
    }

    if (auto saved = destination.save(); !saved) return fail(fetchFailure(saved.error()));
    destination.setAutosaveEnabled(autosave);
    return {};
}

}  // namespace rizi::store
