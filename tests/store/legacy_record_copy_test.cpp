/*
 * Copies the records of one store into another and compares what arrived, including values that a
 * careless copy would tidy up. The source is the context and store of the base fixture; the
 * destination is a second in-memory store with a different identifier. Results are read through a
 * third context over the new store, so they show what was saved and not the objects the copy left
 * in memory.
 */
#include "store/legacy_record_copy.hpp"

#include <gtest/gtest.h>

#include "model/records_fixture.hpp"

namespace rizi::store {
namespace {

using model::testing::item;

class LegacyRecordCopyTest : public model::testing::RecordsTest {
protected:
    std::shared_ptr<model::InMemoryDataStore> newStore =
        std::make_shared<model::InMemoryDataStore>(model::appSchemaV1(), "DedoRerurudVault-account-1");
    // Declared after newStore, which its initializer uses; members are built in the order of their
    // declaration.
    model::ModelContext destination{std::make_shared<model::ModelContainer>(model::appSchemaV1(), newStore), &main};
};

TEST_F(LegacyRecordCopyTest, EveryRecordArrivesWithItsIdentityValuesAndLinks) {
    auto parent = newClient("Ada");
    auto child = newClient("Ada's group");
    child->setParent(parent);
    auto session = newSession("");
    session->setOwnerUserID(std::nullopt);  // absent owners are carried as they are
    // Empty strings are set beside the absent owner because the copy must keep the two apart: ""
    // must not become absent, nor absent "".
    session->setCustomName("");
    session->setTranscriptionProcessingStateRawValue("");
    session->applyTranscriptItems({item("first", 0), item("second", 2)});
    model::TranscriptMarker marker{};
    marker.id = Uuid::random();
    session->replaceMarkers({marker});
    session->persistedMarkers().front()->setColorRawValue("not a colour");
    link(parent, session);
    // A membership with a folder but no session. With the one made by link, the parent ends up
    // with two, which the last loop counts.
    auto loose = std::make_shared<model::FolderMembership>();
    loose->setId(Uuid::random());
    loose->setFolder(parent);
    ASSERT_TRUE(context.save());

    // Turned on first, so that finding it on afterwards shows that the copy leaves the setting as
    // it was.
    destination.setAutosaveEnabled(true);
    ASSERT_TRUE(copyLegacyRecords(context, destination));
    EXPECT_TRUE(destination.autosaveEnabled());
    // Equal totals also cover the kinds of record that are not compared one by one below.
    EXPECT_EQ(newStore->recordCount(), store->recordCount());

    model::ModelContext reader(std::make_shared<model::ModelContainer>(model::appSchemaV1(), newStore));
    auto copies = reader.fetch<model::TranscriptionSession>();
    ASSERT_TRUE(copies);
    ASSERT_EQ(copies->size(), 1u);
    const auto& copy = copies->front();
    EXPECT_EQ(copy->id(), session->id());
    EXPECT_EQ(copy->ownerUserID(), std::nullopt);
    EXPECT_EQ(copy->customName(), "");
    EXPECT_EQ(copy->transcriptionProcessingStateRawValue(), "");
    EXPECT_EQ(copy->createdDate(), session->createdDate());
    EXPECT_EQ(copy->updatedAt(), session->updatedAt());
    EXPECT_EQ(copy->transcriptItems(), session->transcriptItems()) << "the same lines in the same order";
    EXPECT_EQ(copy->persistedMarkers().front()->colorRawValue(), "not a colour");
    ASSERT_NE(copy->folder(), nullptr);
    EXPECT_EQ(copy->folder()->id(), parent->id());

    auto folders = reader.fetch<model::Folder>();
    ASSERT_TRUE(folders);
    for (const auto& folder : *folders) {
        if (folder->id() == child->id()) {
            ASSERT_NE(folder->parent(), nullptr);
            EXPECT_EQ(folder->parent()->id(), parent->id());
        } else {
            EXPECT_EQ(folder->parent(), nullptr);
            EXPECT_EQ(folder->memberships().size(), 2u);
        }
    }
}

TEST_F(LegacyRecordCopyTest, AnEmptyStoreCopiesNothingAndTurnsAutosaveBackOn) {
    destination.setAutosaveEnabled(true);
    ASSERT_TRUE(copyLegacyRecords(context, destination));
    EXPECT_EQ(newStore->recordCount(), 0u);
    EXPECT_TRUE(destination.autosaveEnabled());
}

}  // namespace
}  // namespace rizi::store
