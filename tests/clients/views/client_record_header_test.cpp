// The client record header over an in-memory notebook: the title and its rename sheet (names
// and initials, clicks and the menu, trimmed saves, refused saves reported), the back button's
// appearance and round hit shape, and the list panel's glass as painted pixels.

#include "clients/views/client_record_header.hpp"

#include <gtest/gtest.h>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/session_store_fixture.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/views/name_sheet.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::clients {
namespace {

using model::Folder;

// Sends a press and a release straight to the widget, so the handlers have run when this returns.
// The position is in the widget's coordinates and defaults to its centre. The release reports no
// buttons held, as Qt does once the last one is up. A right press sent this way brings no context
// menu event with it; a test has to send that itself.
void headerPress(QWidget& widget, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
                 std::optional<QPointF> at = std::nullopt) {
    const QPointF position = at.value_or(QRectF(widget.rect()).center());
    QMouseEvent press(QEvent::MouseButtonPress, position, widget.mapToGlobal(position), button, button, modifiers);
    QMouseEvent release(QEvent::MouseButtonRelease, position, widget.mapToGlobal(position), button, Qt::NoButton,
                        modifiers);
    QApplication::sendEvent(&widget, &press);
    QApplication::sendEvent(&widget, &release);
}

// Puts titles into a visible host widget over an in-memory notebook. Renames run as tasks on the
// fixture's executor and clock, so they move on only when a test drives them, and the errors the
// titles report are collected in a list.
class ClientRecordTitleTest : public model::session_store_testing::SessionStoreTest {
protected:
    ClientRecordTitleTest() {
        library.attach(context, std::string(kOwner), std::nullopt);
        host->resize(640, 420);
        host->show();
    }
    // The host goes first and takes its titles along while the library and the animation clock
    // still exist. Running the executor afterwards lets tasks that were still under way come to
    // their end.
    ~ClientRecordTitleTest() override {
        host.reset();
        main.runUntilIdle();
    }

    // The host owns the title, so the reference is good until the host goes or a test deletes the
    // title itself. Errors go into the fixture's list, which must therefore outlive the title.
    ClientRecordTitle& titleFor(const std::shared_ptr<Folder>& client) {
        auto* made = new ClientRecordTitle(
            library, client, animations, [this](std::string error) { errors.push_back(std::move(error)); }, *host,
            host.get());
        made->adjustSize();
        made->show();
        return *made;
    }

    std::shared_ptr<Folder> added(const std::string& name) { return valueOf(library.addClient(name)).value(); }

    // Lets the rename the sheet started come to its end.
    void finishSaving(const ClientRecordTitle& title) {
        main.runUntilIdle();
        // Steps the clock one millisecond at a time and runs whatever became due. The limit of
        // 10,000 steps, ten seconds of test time, turns a rename that never ends into a failure
        // instead of a hang.
        for (int step = 0; step < 10'000 && title.isSaving(); ++step) {
            clock.advance(std::chrono::milliseconds(1));
            main.runUntilIdle();
        }
        ASSERT_FALSE(title.isSaving());
    }

    store::FolderCoverImageStore covers;
    FolderLibrary library{{.covers = &covers, .preferences = &preferences}};
    ui_kit::AnimationClock animations{clock, main};
    std::unique_ptr<QWidget> host = std::make_unique<QWidget>();
    std::vector<std::string> errors;
};

// The label follows the setting that hides names, but the sheet's field does not: with "A L" on
// the label it still holds "Ada Lovelace". A blank name gives the same placeholder in both places,
// hidden or not.
TEST_F(ClientRecordTitleTest, TheTitleShowsNameOrInitialsAndTheSheetAlwaysStartsFromTheFullName) {
    struct Case {
        const char* stored;
        bool hides;
        const char* shown;
        const char* field;
    };
    auto client = added("Client");
    auto& title = titleFor(client);
    auto& sheet = title.renameSheet();
    for (const auto& c :
         {Case{" Ada Lovelace \n", false, "Ada Lovelace", "Ada Lovelace"},
          Case{"Ada Lovelace", true, "A L", "Ada Lovelace"}, Case{"  ", false, "Unnamed client", "Unnamed client"},
          Case{"", true, "Unnamed client", "Unnamed client"}}) {
        SCOPED_TRACE(c.stored);
        // The name is set past the library and without its trimming, so the title has to trim for
        // itself; it is told to look again by refresh().
        client->setName(c.stored);
        title.setHidesClientNames(c.hides);
        title.refresh();
        EXPECT_EQ(title.label().text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(title.label().accessibleName(), QString::fromUtf8(c.shown));

        title.beginRename();
        ASSERT_TRUE(sheet.isPresented());
        EXPECT_EQ(sheet.field().text(), QString::fromUtf8(c.field));
        EXPECT_TRUE(sheet.saveButton().isEnabled());
        // Closes the sheet before the next row, because a rename started while it is up would not
        // fill the field again.
        sheet.cancel();
    }
    EXPECT_EQ(title.pencilButton().accessibleName(), QStringLiteral("Rename Client"));
    EXPECT_EQ(title.pencilButton().toolTip(), QStringLiteral("Rename client"));
}

TEST_F(ClientRecordTitleTest, ALeftClickRenamesAndTheRightButtonOrControlOffersTheMenu) {
    auto& title = titleFor(added("Grace Hopper"));
    auto& label = title.label();
    auto& sheet = title.renameSheet();
    // An open menu is a child of the label, so finding none means that no menu is up.
    const auto shownMenu = [&label] { return label.findChild<QMenu*>(); };

    for (const auto modifiers : {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier),
                                 Qt::KeyboardModifiers(Qt::AltModifier)}) {
        headerPress(label, Qt::LeftButton, modifiers);
        EXPECT_TRUE(sheet.isPresented());
        EXPECT_EQ(shownMenu(), nullptr);
        sheet.cancel();
    }

    // The pencil starts the same rename; a second start while the sheet is up changes nothing.
    rizi::testing::click(title.pencilButton());
    ASSERT_TRUE(sheet.isPresented());
    // Text that differs from the stored name shows whether a second start refilled the field.
    sheet.field().setText(QStringLiteral("Typed"));
    headerPress(label, Qt::LeftButton);
    title.beginRename();
    EXPECT_EQ(sheet.field().text(), QStringLiteral("Typed"));
    sheet.cancel();

    // A right press itself does nothing: the context menu event that follows it shows the menu.
    headerPress(label, Qt::RightButton);
    EXPECT_FALSE(sheet.isPresented());
    EXPECT_EQ(shownMenu(), nullptr);

    // Runs one gesture that should open the menu, chooses its single action and cleans up, so the
    // next gesture starts without a menu or a sheet. The assertion inside only leaves this lambda,
    // not the test.
    const auto menuFrom = [&](const std::function<void()>& gesture) {
        SCOPED_TRACE("menu");
        gesture();
        QMenu* menu = shownMenu();
        EXPECT_NE(menu, nullptr);
        if (menu == nullptr) return;
        EXPECT_TRUE(menu->isVisible());
        EXPECT_FALSE(sheet.isPresented()) << "the menu comes instead of the sheet";
        ASSERT_EQ(menu->actions().size(), 1);
        EXPECT_EQ(menu->actions().front()->text(), QStringLiteral("Rename"));
        menu->actions().front()->trigger();
        EXPECT_TRUE(sheet.isPresented());
        menu->close();
        sheet.cancel();
        // No event loop is running here, so deletions put off with deleteLater() happen only when
        // these events are sent by hand.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(shownMenu(), nullptr) << "a closed menu is gone";
    };
    menuFrom([&] {
        const QPoint centre = label.rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, centre, label.mapToGlobal(centre));
        QApplication::sendEvent(&label, &event);
    });
    menuFrom([&] { headerPress(label, Qt::LeftButton, Qt::ControlModifier); });

    // The menu on its own, as the caller would show it.
    const auto menu = label.makeRenameMenu();
    ASSERT_EQ(menu->actions().size(), 1);
    // The action starts the rename even though this menu was never shown.
    menu->actions().front()->trigger();
    EXPECT_TRUE(sheet.isPresented());
    sheet.cancel();
}

// Covers the way from the field to the store: the button is off while the trimmed text is empty,
// and the surrounding whitespace is gone from what is stored.
TEST_F(ClientRecordTitleTest, SaveWaitsForANameAndStoresItTrimmed) {
    auto client = added("Before");
    auto& title = titleFor(client);
    auto& sheet = title.renameSheet();
    title.beginRename();
    sheet.field().setText(QStringLiteral("  \t "));
    EXPECT_FALSE(sheet.saveButton().isEnabled());
    sheet.field().setText(QStringLiteral("  Grace Hopper \n"));
    ASSERT_TRUE(sheet.saveButton().isEnabled());
    rizi::testing::click(sheet.saveButton());
    // The sheet closes at the click, while the rename is still to be finished; only the title's
    // saving state tells when it is over.
    EXPECT_FALSE(sheet.isPresented());
    finishSaving(title);

    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(client->name(), "Grace Hopper");
    EXPECT_EQ(title.label().text(), QStringLiteral("Grace Hopper"));
    model::ModelContext fresh(container);
    EXPECT_EQ(fresh.fetch<Folder>()->at(0)->name(), "Grace Hopper");

    // The sheet keeps nothing of the last rename: it starts again from the stored name.
    title.beginRename();
    EXPECT_EQ(sheet.field().text(), QStringLiteral("Grace Hopper"));
    sheet.cancel();
}

// In both rows something happens between opening the sheet and saving it, so the rename fails only
// once the library tries it, and the user has to be told why.
TEST_F(ClientRecordTitleTest, ARefusedRenameIsReportedAndTheTitleKeepsTheStoredName) {
    struct Case {
        const char* why;
        std::function<void(const std::shared_ptr<Folder>&)> meanwhile;
        std::string error;
    };
    const Case cases[] = {
        {"the store cannot write", [this](const auto&) { store->failNextSaves(1, "The disk is full."); },
         "Couldn\u2019t rename the client: The disk is full."},
        {"the client went meanwhile",
         [this](const auto& client) { ASSERT_TRUE(valueOf(library.deleteClient(client->id()))); },
         "Couldn\u2019t rename the client: This client is no longer available."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        errors.clear();
        auto client = added("Kept Name");
        auto& title = titleFor(client);
        title.beginRename();
        // Comes after beginRename(), so the sheet was opened while everything was still in order.
        c.meanwhile(client);
        title.renameSheet().field().setText(QStringLiteral("Lost Name"));
        title.renameSheet().save();
        finishSaving(title);

        EXPECT_EQ(errors, std::vector<std::string>{c.error});
        EXPECT_EQ(client->name(), "Kept Name");
        EXPECT_EQ(title.label().text(), QStringLiteral("Kept Name"));
        // Takes the title out of the host, so the next row starts with a single title and sheet.
        delete &title;
    }
}

// The title is deleted between the start of the save and its end. The rename must then not touch
// the title or call its error callback, which the refused save would otherwise have done.
TEST_F(ClientRecordTitleTest, ATitleThatGoesTakesItsSheetAndLetsItsRenameFinishQuietly) {
    auto client = added("Before");
    auto* title = &titleFor(client);
    const auto overlays = [this] { return host->findChildren<ui_kit::SheetOverlay*>().size(); };
    EXPECT_EQ(overlays(), 1);
    title->beginRename();
    title->renameSheet().field().setText(QStringLiteral("After"));
    store->failNextSaves(1, "The disk is full.");
    title->renameSheet().save();
    delete title;
    // The overlay lives under the host, so it has to go together with the title and not stay
    // behind over the window.
    EXPECT_EQ(overlays(), 0);

    // The rename still runs to its end; nobody is told.
    for (int step = 0; step < 100; ++step) {
        main.runUntilIdle();
        clock.advance(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(errors.empty());
    // The refused save was taken back, although the title that started it was already gone.
    EXPECT_EQ(client->name(), "Before");
}

// --- Back button -------------------------------------------------------------------------------

class ClientBackButtonTest : public ::testing::Test {
protected:
    ClientBackButtonTest() { clock.drive(main); }
    // The button goes before the clock and the executor it animates on. Reduced motion is a global
    // setting, so it is put back for the tests that follow.
    ~ClientBackButtonTest() override {
        button.reset();
        main.runUntilIdle();
        ui_kit::setReduceMotion(false);
    }
    // Moves the clock by the given seconds and then runs the executor, so animation steps that
    // became due have been applied on return.
    void advance(double s) {
        clock.advance(seconds(s));
        main.runUntilIdle();
    }

    ManualExecutor main;
    FakeClock clock{Date::fromReferenceSeconds(800'000'000)};
    ui_kit::AnimationClock animations{clock, main};
    std::unique_ptr<ClientBackButton> button;
};

// Shows and hides the same button twice in each mode, because the second appearance must start
// from the beginning and not from where the first one ended.
TEST_F(ClientBackButtonTest, EveryAppearanceGrowsAndFadesInOrOnlyFadesWithReducedMotion) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "full motion");
        ui_kit::setReduceMotion(reduced);
        button = std::make_unique<ClientBackButton>(animations);
        // With reduced motion the scale is 1 throughout and only the opacity moves; otherwise the
        // button grows from three quarters of its size.
        const double startScale = reduced ? 1.0 : 0.75;
        EXPECT_DOUBLE_EQ(button->opacity(), 0.0);
        for (int appearance = 0; appearance < 2; ++appearance) {
            button->show();
            EXPECT_DOUBLE_EQ(button->scale(), startScale);
            EXPECT_DOUBLE_EQ(button->opacity(), 0.0);
            // Far enough in for the values to have moved and too early for them to have arrived,
            // in both modes.
            advance(0.05);
            EXPECT_GT(button->opacity(), 0.0);
            EXPECT_LT(button->opacity(), 1.0);
            if (reduced) {
                EXPECT_DOUBLE_EQ(button->scale(), 1.0);
            } else {
                EXPECT_GT(button->scale(), 0.75);
                EXPECT_LT(button->scale(), 1.0);
            }
            // The reduced fade is over after 0.15 s; the critically damped spring a little later.
            advance(reduced ? 0.11 : 1.0);
            EXPECT_DOUBLE_EQ(button->scale(), 1.0);
            EXPECT_DOUBLE_EQ(button->opacity(), 1.0);
            advance(0.05);

            button->hide();  // at once, so the next appearance starts over
            EXPECT_DOUBLE_EQ(button->scale(), startScale);
            EXPECT_DOUBLE_EQ(button->opacity(), 0.0);
        }
        button.reset();
        main.runUntilIdle();
    }
}

// The button is a 38-point square whose circle has its centre at (19, 19) and a radius of 19.
TEST_F(ClientBackButtonTest, OnlyTheCircleTakesClicks) {
    button = std::make_unique<ClientBackButton>(animations);
    button->resize(button->sizeHint());
    button->show();
    EXPECT_EQ(button->sizeHint(), QSize(38, 38));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Back"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Back to clients"));
    int clicks = 0;
    QObject::connect(button.get(), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    // This point is about 24 from the centre and the next one about 23, both beyond the radius of
    // 19 though inside the square. The point (19, 1.5) further down is 17.5 away, just inside the
    // top edge, and must count.
    headerPress(*button, Qt::LeftButton, Qt::NoModifier, QPointF(2, 2));
    headerPress(*button, Qt::LeftButton, Qt::NoModifier, QPointF(36, 35));
    EXPECT_EQ(clicks, 0) << "the corners lie outside the circle";
    headerPress(*button, Qt::LeftButton, Qt::NoModifier, QPointF(19, 1.5));
    headerPress(*button, Qt::LeftButton);
    EXPECT_EQ(clicks, 2);
    // Lets the appearance started by show() finish before the fixture is taken down.
    advance(1.0);
}

// --- List glass --------------------------------------------------------------------------------

TEST(ClientListGlassSurfaceTest, ReducedTransparencyIsOpaqueAndEveryPanelKeepsItsRoundedBorder) {
    struct Case {
        ui_kit::ColorScheme scheme;
        bool reduceTransparency;
        std::optional<QColor> opaque;  // none: translucent
    };
    // Reduced transparency demands an exact colour in each scheme, while the translucent rows only
    // ask for an alpha strictly between clear and solid.
    for (const auto& c : {Case{ui_kit::ColorScheme::light, true, QColor(240, 226, 216)},
                          Case{ui_kit::ColorScheme::dark, true,
                               ui_kit::toQColor(ui_kit::systemWindowBackground(ui_kit::ColorScheme::dark))},
                          Case{ui_kit::ColorScheme::light, false, std::nullopt},
                          Case{ui_kit::ColorScheme::dark, false, std::nullopt}}) {
        // Gives each of the four rows its own number in a failure message.
        SCOPED_TRACE(static_cast<int>(c.scheme) * 2 + static_cast<int>(c.reduceTransparency));
        QImage image(200, 120, QImage::Format_ARGB32);
        // Starting from full transparency makes any alpha in the picture the panel's own, and
        // leaves unpainted pixels at zero.
        image.fill(Qt::transparent);
        {
            // The painter lives in its own block, so it has finished with the image before the
            // pixels are read.
            QPainter painter(&image);
            paintClientListGlassSurface(painter, QRectF(0, 0, 200, 120), c.scheme, c.reduceTransparency);
        }
        const QColor centre = image.pixelColor(100, 60);
        if (c.opaque) {
            EXPECT_EQ(centre, *c.opaque);
        } else {
            EXPECT_GT(centre.alpha(), 0);
            EXPECT_LT(centre.alpha(), 255);
        }
        EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0) << "the corner is rounded off";
        // Both pixels lie in the same row as the centre, so only the border can make them differ:
        // column 0 must have another colour, and column 1 must already be plain filling.
        EXPECT_NE(image.pixelColor(0, 60), centre) << "the border runs inside the edge";
        EXPECT_EQ(image.pixelColor(1, 60), centre) << "and is one point wide";
    }
}

}  // namespace
}  // namespace rizi::clients
