/*
 * Checks the list model that groups sessions under day headings. setItems takes the sessions and
 * the present moment, and sorts them newest first under their days; Today and Yesterday appear
 * even when empty, with a None row. refresh regroups the same sessions for a later moment, which
 * can shift rows, so a session's row is looked up again by its identifier.
 */
#include "sessions/views/dated_session_list_model.hpp"

#include <gtest/gtest.h>

#include <QListView>
#include <QStringList>

namespace rizi::sessions {
namespace {

Date at(const char* text) {
    return parseISO8601(text).value();
}

// "title" per row, sessions marked with "*".
QStringList rowTexts(const DatedSessionListModel& model) {
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString text = model.data(model.index(row)).toString();
        texts << (model.kindAt(row) == DatedSessionListModel::RowKind::session ? "*" + text : text);
    }
    return texts;
}

class DatedSessionListModelTest : public testing::Test {
protected:
    // The calendar decides where a day ends. Berlin is at +02:00 in June, so the times below fall
    // on the dates they are written with.
    DatedSessionListModel model{*LocalCalendar::inZone("Europe/Berlin"), "en_US"};
    SessionListItem older{Uuid::random(), "Older", at("2026-06-05T10:00:00+02:00"), false};
    SessionListItem morning{Uuid::random(), "Morning", at("2026-06-10T08:00:00+02:00"), false};
    SessionListItem noon{Uuid::random(), "Noon", at("2026-06-10T12:00:00+02:00"), true};
};

TEST_F(DatedSessionListModelTest, withoutSessionsShowsTodayAndYesterdayWithNone) {
    model.setItems({}, at("2026-06-10T12:00:00+02:00"));
    EXPECT_EQ(rowTexts(model), (QStringList{"Today", "None", "Yesterday", "None"}));
    // None rows are no targets, so without sessions the arrow keys find nothing.
    EXPECT_EQ(model.arrowKeyTarget(std::nullopt, MoveCommand::down), std::nullopt);
    EXPECT_FALSE(model.flags(model.index(1)).testFlag(Qt::ItemIsSelectable));
}

TEST_F(DatedSessionListModelTest, listsSessionsUnderTheirDaysAndMovesOnAtMidnight) {
    model.setItems({older, morning, noon}, at("2026-06-10T12:30:00+02:00"));
    EXPECT_EQ(rowTexts(model),
              (QStringList{"Today", "*Noon", "*Morning", "Yesterday", "None", "June 5, 2026", "*Older"}));
    EXPECT_EQ(model.rowOfSession(noon.id), 1);
    EXPECT_EQ(model.data(model.index(1), DatedSessionListModel::SessionIdRole).toString().toStdString(),
              noon.id.toString());
    EXPECT_TRUE(model.data(model.index(1), DatedSessionListModel::ActiveRole).toBool());
    EXPECT_FALSE(model.data(model.index(2), DatedSessionListModel::ActiveRole).toBool());

    // Down from today's last session skips the empty yesterday.
    EXPECT_EQ(model.arrowKeyTarget(morning.id, MoveCommand::down), older.id);
    // With nothing selected, up starts from the bottom of the list.
    EXPECT_EQ(model.arrowKeyTarget(std::nullopt, MoveCommand::up), older.id);

    // Half a minute into June 11, both sessions of June 10 belong to Yesterday. Today gets a None
    // row in their place, which moves Noon from row 1 to row 3.
    model.refresh(at("2026-06-11T00:00:30+02:00"));
    EXPECT_EQ(rowTexts(model),
              (QStringList{"Today", "None", "Yesterday", "*Noon", "*Morning", "June 5, 2026", "*Older"}));
    EXPECT_EQ(model.rowOfSession(noon.id), 3);
    EXPECT_EQ(model.sessionAt(0), nullptr);
    ASSERT_NE(model.sessionAt(3), nullptr);
    EXPECT_EQ(model.sessionAt(3)->title, "Noon");
}

// The view is local and goes before the model, which belongs to the fixture.
TEST_F(DatedSessionListModelTest, aListViewShowsIt) {
    model.setItems({older, morning, noon}, at("2026-06-10T12:30:00+02:00"));
    QListView view;
    view.setModel(&model);
    view.resize(320, 400);
    view.show();
    view.setCurrentIndex(model.index(*model.rowOfSession(morning.id)));
    EXPECT_EQ(view.currentIndex().row(), 2);
    model.refresh(at("2026-06-11T00:00:30+02:00"));
    // Still seven rows: Today gains a None row while Yesterday loses its own.
    EXPECT_EQ(view.model()->rowCount(), 7);
}

}  // namespace
}  // namespace rizi::sessions
