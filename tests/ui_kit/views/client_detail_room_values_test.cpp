#include "ui_kit/views/client_detail_room_values.hpp"

#include <gtest/gtest.h>
#include <QWidget>

namespace rizi::ui_kit {
namespace {

// Counts the change events a widget hears.
class Listener final : public QWidget {
public:
    using QWidget::QWidget;
    int heard = 0;

protected:
    bool event(QEvent* event) override {
        if (event->type() == clientDetailRoomValuesChange()) ++heard;
        return QWidget::event(event);
    }
};

TEST(ClientDetailRoomValuesTest, TheNearestContainerThatSetAValueDecides) {
    QWidget window;
    QWidget page(&window);
    Listener card(&page);
    QWidget outside;
    // Where nobody wrote anything: no plant, no footer.
    EXPECT_FALSE(hasClientDetailPlant(card));
    EXPECT_FALSE(roomReducesTransparency(card));
    EXPECT_EQ(transcriptFooterCenterY(card), std::nullopt);

    setRoomReducesTransparency(window, true);
    EXPECT_TRUE(roomReducesTransparency(card));
    setHasClientDetailPlant(window, true);
    setTranscriptFooterCenterY(window, 612.5);
    EXPECT_TRUE(hasClientDetailPlant(card));
    EXPECT_EQ(transcriptFooterCenterY(card), 612.5);
    EXPECT_FALSE(hasClientDetailPlant(outside));

    // A nearer container's value wins, a written "absent" included.
    setHasClientDetailPlant(page, false);
    setTranscriptFooterCenterY(page, std::nullopt);
    EXPECT_FALSE(hasClientDetailPlant(card));
    EXPECT_EQ(transcriptFooterCenterY(card), std::nullopt);
    EXPECT_TRUE(hasClientDetailPlant(window));

    // Moved elsewhere, a widget reads its new ancestors.
    card.setParent(&outside);
    EXPECT_FALSE(hasClientDetailPlant(card));
    card.setParent(&window);
    EXPECT_TRUE(hasClientDetailPlant(card));
    EXPECT_EQ(transcriptFooterCenterY(card), 612.5);
}

TEST(ClientDetailRoomValuesTest, OnlyARealChangeIsAnnouncedToEverythingInside) {
    Listener window;
    Listener page(&window);
    Listener card(&page);
    setHasClientDetailPlant(window, true);
    EXPECT_EQ(window.heard, 1);
    EXPECT_EQ(card.heard, 1);
    setHasClientDetailPlant(window, true);           // the same again
    setTranscriptFooterCenterY(page, std::nullopt);  // already absent
    EXPECT_EQ(card.heard, 1);
    setTranscriptFooterCenterY(page, 80);
    EXPECT_EQ(card.heard, 2);
    EXPECT_EQ(window.heard, 1);  // the page's value is nothing to its container
    setTranscriptFooterCenterY(page, 80);
    EXPECT_EQ(card.heard, 2);
}

}  // namespace
}  // namespace rizi::ui_kit
