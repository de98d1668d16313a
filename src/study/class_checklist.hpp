#pragma once

// A class folder's checklist: the due dates and action items recorded on the folder and those
// the analysis of its sessions found, as one list of entries that each remember where they came
// from. An entry's identity is its origin and its item's id, so the same item is found again
// after it was ticked off; its equality takes every field, so the ticked entry is another value.

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"
#include "model/insight_template.hpp"
#include "model/session_analysis_records.hpp"

namespace rizi::model {
class Folder;
}  // namespace rizi::model

namespace rizi::study {

// Where an entry came from: the class folder or one of its sessions, by identifier.
struct ClassChecklistOrigin {
    enum class Kind { classFolder, session };

    Kind kind = Kind::classFolder;
    Uuid id;

    [[nodiscard]] static ClassChecklistOrigin classFolder(Uuid folderID) { return {Kind::classFolder, folderID}; }
    [[nodiscard]] static ClassChecklistOrigin session(Uuid sessionID) { return {Kind::session, sessionID}; }

    friend bool operator==(const ClassChecklistOrigin&, const ClassChecklistOrigin&) = default;
};

// The same item id under two origins is two entries.
struct ClassChecklistEntryID {
    ClassChecklistOrigin origin;
    Uuid itemID;

    friend bool operator==(const ClassChecklistEntryID&, const ClassChecklistEntryID&) = default;
};

// One due date or action item on the checklist, with the creation date of the record it came
// from and its place in that record's list: what an order of entries needs.
template <class Item>
struct ClassChecklistEntry {
    ClassChecklistOrigin origin;
    Item item;
    Date sourceCreatedDate;
    std::int64_t sourceIndex = 0;

    [[nodiscard]] ClassChecklistEntryID id() const { return {origin, item.id}; }

    friend bool operator==(const ClassChecklistEntry&, const ClassChecklistEntry&) = default;
};

using ClassDueDateEntry = ClassChecklistEntry<model::SessionDueDate>;
using ClassActionItemEntry = ClassChecklistEntry<model::SessionActionItem>;

// What due dates and action items share, so that both can be handled alike.
template <class Entry>
concept ClassChecklistSourceEntry = requires(const Entry& entry) {
    { entry.id() } -> std::same_as<ClassChecklistEntryID>;
    { entry.origin } -> std::convertible_to<ClassChecklistOrigin>;
    { entry.sourceCreatedDate } -> std::convertible_to<Date>;
    { entry.sourceIndex } -> std::convertible_to<std::int64_t>;
};

// Owns one class folder's checklist: the folder and the way to the settings' card templates
// (called on the main thread). Main thread only.
class ClassChecklistController final {
public:
    using SettingsTemplates = std::function<std::vector<model::InsightTemplate>()>;

    ClassChecklistController(std::shared_ptr<model::Folder> folder, SettingsTemplates settingsTemplates)
        : folder_(std::move(folder)), settingsTemplates_(std::move(settingsTemplates)) {}
    ClassChecklistController(const ClassChecklistController&) = delete;
    ClassChecklistController& operator=(const ClassChecklistController&) = delete;

    [[nodiscard]] const std::shared_ptr<model::Folder>& folder() const { return folder_; }
    [[nodiscard]] const SettingsTemplates& settingsTemplates() const { return settingsTemplates_; }

private:
    std::shared_ptr<model::Folder> folder_;
    SettingsTemplates settingsTemplates_;
};

}  // namespace rizi::study

// An origin hashes its case (0 for the class folder, 1 for a session), then its identifier; an
// entry's identity its origin, then the item's id.
template <>
struct std::hash<rizi::study::ClassChecklistOrigin> {
    std::size_t operator()(const rizi::study::ClassChecklistOrigin& origin) const noexcept;
};

template <>
struct std::hash<rizi::study::ClassChecklistEntryID> {
    std::size_t operator()(const rizi::study::ClassChecklistEntryID& id) const noexcept;
};
