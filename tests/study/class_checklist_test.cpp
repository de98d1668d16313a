/*
 * Checks what identifies a checklist entry and what makes two entries equal, then how the
 * checklist controller holds its folder and its source of templates. The identifier depends on the
 * origin and the item's id, whereas equality covers the other fields too. The entries come from
 * dueDate, which differs between calls in the origin alone, so each comparison isolates one
 * change.
 */
#include "study/class_checklist.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

#include "model/folder.hpp"

namespace rizi::study {
namespace {

using model::SessionActionItem;
using model::SessionDueDate;

const Uuid kItem = Uuid::random();
const auto kFolderOrigin = ClassChecklistOrigin::classFolder(Uuid::random());
// Reads kFolderOrigin, so it has to stay below it: within one file such constants are initialised
// in the order they are written.
const auto kSessionOrigin = ClassChecklistOrigin::session(kFolderOrigin.id);  // the same identifier

ClassDueDateEntry dueDate(ClassChecklistOrigin origin) {
    return {origin, SessionDueDate{.id = kItem, .title = "Lab report", .spokenDate = "Friday"},
            Date::fromReferenceSeconds(790'000'000), 2};
}

TEST(ClassChecklistTest, AnEntryIsFoundByItsOriginAndItemWhateverElseChanges) {
    // Type, title and date differ from the due date's; the shared origin and item id alone make
    // the identifiers equal.
    const ClassActionItemEntry action{kFolderOrigin, SessionActionItem{.id = kItem, .title = "Read chapter 4"},
                                      Date::fromReferenceSeconds(1), 0};
    EXPECT_EQ(dueDate(kFolderOrigin).id(), action.id()) << "a due date and an action item of one item and origin";
    EXPECT_NE(dueDate(kFolderOrigin).id(), dueDate(kSessionOrigin).id()) << "the same id under two origins";
    EXPECT_NE(kFolderOrigin, kSessionOrigin);

    const auto entry = dueDate(kFolderOrigin);
    // Three copies, each with one field changed that must not reach the identifier but must break
    // equality.
    auto ticked = entry;
    ticked.item.isCompleted = true;
    auto moved = entry;
    moved.sourceIndex = 3;
    auto older = entry;
    older.sourceCreatedDate = Date::fromReferenceSeconds(1);
    for (const auto* changed : {&ticked, &moved, &older}) {
        EXPECT_EQ(changed->id(), entry.id());
        EXPECT_NE(*changed, entry);
    }
    EXPECT_EQ(dueDate(kFolderOrigin), entry);

    // Three equal identifiers collapse into one element, and the session origin then adds the
    // second. This needs the hash and the equality to agree.
    std::unordered_set<ClassChecklistEntryID> ids = {entry.id(), ticked.id(), action.id()};
    EXPECT_EQ(ids.size(), 1U);
    ids.insert(dueDate(kSessionOrigin).id());
    EXPECT_EQ(ids.size(), 2U);
    // The origin is built afresh, so equal values and not one shared object must give the same
    // hash.
    EXPECT_EQ(std::hash<ClassChecklistOrigin>{}(ClassChecklistOrigin::session(kFolderOrigin.id)),
              std::hash<ClassChecklistOrigin>{}(kSessionOrigin));
}

static_assert(ClassChecklistSourceEntry<ClassDueDateEntry> && ClassChecklistSourceEntry<ClassActionItemEntry>);

TEST(ClassChecklistTest, TheControllerHoldsItsFolderAndTheWayToTheTemplates) {
    auto folder = std::make_shared<model::Folder>();
    int asked = 0;
    const ClassChecklistController controller(folder, [&] {
        ++asked;
        return std::vector<model::InsightTemplate>{model::InsightTemplate::makeNew()};
    });
    EXPECT_EQ(controller.folder(), folder);
    EXPECT_EQ(asked, 0) << "asked only when needed";
    // The first call returns the stored function and the second runs it, which is why the counter
    // was still 0 above.
    EXPECT_EQ(controller.settingsTemplates()().size(), 1U);
}

}  // namespace
}  // namespace rizi::study
