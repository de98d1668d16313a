/*
 * Checks the vault card piece by piece: its measured size, busy state, error line, lock animation
 * and the glass or steel surface behind it. A small host widget puts surface and content together,
 * and the fixture feeds the animations from a fake clock, so a test decides how much time has
 * passed before it reads a geometry or a pixel. Layout claims are checked through widget geometry
 * and colour claims through rendered images. Reduced motion is a setting shared by the whole
 * process, so the fixture switches it off after each test.
 */
#include "vault/views/vault_card.hpp"

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPainter>

#include <gtest/gtest.h>

#include <chrono>

#include "base/clock.hpp"
#include "base/executor.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"
#include "vault/vault_texts.hpp"
#include "vault/views/rendering.hpp"
#include "vault/views/vault_controls.hpp"
#include "vault/views/vault_standard_card.hpp"

namespace rizi::vault {
namespace {

using namespace testing;
using ui_kit::ColorScheme;

// The card as the closing doors place it: the surface over the card's rectangle and the content
// inset by the margin.
class CardHost final : public QWidget {
public:
    // The surface is no widget: it asks for a repaint through the callback, which updates the
    // whole host. The content is a child widget, so Qt deletes it with the host.
    explicit CardHost(ui_kit::AnimationClock& clock)
        : surface(clock, [this] { update(); }), content(new VaultNativeCardContent(clock, this)) {
        resize(measuredCardSize().toSize());
        // This geometry is set once and no layout manages it. A test that resizes the host has to
        // place the content again itself, as the error line test does.
        content->setGeometry(rect().adjusted(VaultCardStyle::margin, VaultCardStyle::margin, -VaultCardStyle::margin,
                                             -VaultCardStyle::margin));
    }
    // The surface receives the scheme at each paint while the content is told directly, so both
    // must change together. The host asks for no repaint here; the tests call this before the
    // first render.
    void setColorScheme(ColorScheme value) {
        scheme = value;
        content->setColorScheme(value);
    }

    VaultCardSurface surface;
    VaultNativeCardContent* content;
    ColorScheme scheme = ColorScheme::light;

protected:
    // Qt paints a parent before its children, so the surface ends up beneath the content.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        surface.paint(painter, QRectF(rect()), scheme);
    }
};

class VaultCardTest : public ::testing::Test {
public:
    // Ties the fake clock to the executor; without it, advancing the time in pass() would not
    // reach the work waiting on that executor.
    void SetUp() override { clock.drive(main); }
    void TearDown() override { ui_kit::setReduceMotion(false); }
    // Moves time forward in one jump, then runs what became due. The order matters: running first
    // would leave the animations at their old time. The cast cuts fractions of a second down to
    // whole ticks of the clock's Duration.
    void pass(double seconds) {
        clock.advance(std::chrono::duration_cast<Duration>(std::chrono::duration<double>(seconds)));
        main.runUntilIdle();
    }
    // Finds a descendant of the content by its object name and gives null when there is none, so
    // renaming a widget breaks the lookups here.
    template <class T>
    T* child(CardHost& host, const char* name) {
        return host.content->findChild<T*>(QString::fromLatin1(name));
    }

    ManualExecutor main;
    FakeClock clock;
    // Built from the clock and the executor, so it stands after both: members are constructed in
    // this order and destroyed in reverse.
    ui_kit::AnimationClock animation{clock, main};
};

TEST_F(VaultCardTest, MeasuredOnceFromTheContentsNaturalHeight) {
    const QSizeF size = measuredCardSize();
    EXPECT_EQ(size.width(), 440);
    VaultNativeCardContent content(animation);
    // The card is 440 wide with a margin of 36 on each side, which leaves 440 - 72 = 368 for the
    // content. The same 72 is added to the height.
    EXPECT_EQ(size.height(), content.heightForWidth(368) + 72);
    EXPECT_GT(size.height(), 72 + VaultLockIcon::size().height() + 4 * VaultCardStyle::spacing);
    content.setError(QStringLiteral("A long error that takes more room than the card had when it was measured."));
    EXPECT_EQ(measuredCardSize(), size) << "never measured again";
}

TEST_F(VaultCardTest, BusyDisablesBothActionsAndShowsTheIndicatorWithoutResizing) {
    CardHost host(animation);
    host.show();
    auto* unlock = child<QAbstractButton>(host, "vaultUnlockButton");
    auto* signOut = child<QAbstractButton>(host, "vaultSignOutButton");
    auto* progress = host.content->findChild<VaultProgressIndicator*>();
    ASSERT_TRUE(unlock && signOut && progress);
    EXPECT_EQ(unlock->text().toStdString(), texts::kUnlockButton);
    EXPECT_EQ(progress->accessibleName().toStdString(), texts::kProtecting);
    const int idleHeight = host.content->heightForWidth(368);
    // Taken while the indicator is still hidden. The loop compares against it in both states,
    // which proves that the hidden indicator keeps its place in the layout.
    const QRect progressPlace = progress->geometry();

    // Busy comes first and idle last, so the loop also proves the way back and leaves both buttons
    // enabled for the clicks below.
    for (const bool busy : {true, false}) {
        host.content->setBusy(busy);
        EXPECT_EQ(unlock->isEnabled(), !busy);
        EXPECT_EQ(signOut->isEnabled(), !busy);
        EXPECT_EQ(progress->isVisible(), busy) << "hidden: neither drawn nor announced";
        EXPECT_EQ(host.content->heightForWidth(368), idleHeight);
        EXPECT_EQ(progress->geometry(), progressPlace);
    }

    int unlocks = 0;
    int signOuts = 0;
    QObject::connect(host.content, &VaultNativeCardContent::unlockRequested, [&] { ++unlocks; });
    QObject::connect(host.content, &VaultNativeCardContent::signOutRequested, [&] { ++signOuts; });
    unlock->click();
    signOut->click();
    EXPECT_EQ(unlocks, 1);
    EXPECT_EQ(signOuts, 1);
}

TEST_F(VaultCardTest, ErrorLineIsRedAndCentredBetweenTheIndicatorAndSignOut) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        CardHost host(animation);
        host.setColorScheme(scheme);
        ui_kit::applyWarmAppearance(host, scheme);
        host.show();
        auto* error = child<QLabel>(host, "vaultError");
        auto* progress = host.content->findChild<VaultProgressIndicator*>();
        auto* signOut = child<QAbstractButton>(host, "vaultSignOutButton");
        EXPECT_FALSE(error->isVisible());

        host.content->setError(QStringLiteral("The notebook key was not found."));
        // The host does not grow by itself, so the test gives it the height the content now needs
        // at width 368, plus the two margins of 36.
        host.resize(440, host.content->heightForWidth(368) + 72);
        host.content->setGeometry(host.rect().adjusted(36, 36, -36, -36));
        // A layout normally waits for the event loop before it places its widgets. Activating it
        // here makes the positions below current.
        host.content->layout()->activate();
        ASSERT_TRUE(error->isVisible());
        EXPECT_GT(error->y(), progress->geometry().bottom());
        EXPECT_LT(error->geometry().bottom(), signOut->y());
        EXPECT_TRUE(error->alignment() & Qt::AlignHCenter);

        const QImage image =
            renderToPng(host, std::string("card-native-error-") + (scheme == ColorScheme::light ? "light" : "dark"));
        // The darkest (most saturated) pixel of the error line is the system red.
        const QRect line(error->mapTo(&host, QPoint()), error->size());
        QColor reddest(Qt::white);
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Red minus blue scores 0 for white or any grey, so the search starts at 0 and a
                // tinted pixel wins. Antialiased glyph edges mix with the background and score
                // lower than the full colour inside a stroke.
                if (pixel.red() - pixel.blue() > reddest.red() - reddest.blue()) reddest = pixel;
            }
        }
        EXPECT_TRUE(near(reddest, ui_kit::toQColor(vaultRed(scheme)), 12)) << describe(reddest);
        host.content->setError(std::nullopt);
        EXPECT_FALSE(error->isVisible());
    }
}

TEST_F(VaultCardTest, AOneLineErrorTakesTheRoomKeptForItSoNeitherCardJumps) {
    VaultNativeCardContent native(animation);
    VaultStandardCardContent standard(animation);
    VaultScreenModel::StandardCard setup{.icon = VaultScreenModel::StandardCard::Icon::lockShield,
                                         .title = texts::kSetupTitle,
                                         .message = texts::kSetUpMessage,
                                         .primaryTitle = texts::kContinueButton,
                                         .primaryEnabled = true,
                                         .signOutEnabled = true};
    // Both contents get every change, but only the one under test in the loop is compared.
    const auto showError = [&](const std::optional<QString>& error) {
        native.setError(error);
        standard.display(setup, false, error);
    };
    // Fills the standard card with its title, message and buttons before its size hint is read.
    showError(std::nullopt);
    struct Card {
        QWidget* content;
        const char* button;
    };
    for (const Card card : {Card{&native, "vaultUnlockButton"}, Card{&standard, "vaultPrimaryButton"}}) {
        SCOPED_TRACE(card.button);
        card.content->resize(card.content->sizeHint());
        card.content->show();
        card.content->layout()->activate();
        // The baseline must be free of an error, which is why each round ends by clearing it again
        // for the next card.
        const QSize before = card.content->sizeHint();
        auto* button = card.content->findChild<QAbstractButton*>(QString::fromLatin1(card.button));
        auto* signOut = card.content->findChild<QAbstractButton*>(QStringLiteral("vaultSignOutButton"));
        const QRect buttonBefore = button->geometry();
        const QRect signOutBefore = signOut->geometry();

        showError(QStringLiteral("Keychain error (-25293)."));
        // Places the widgets anew at once; otherwise the unchanged geometries below could merely
        // be stale ones.
        card.content->layout()->activate();
        EXPECT_TRUE(card.content->findChild<QLabel*>(QStringLiteral("vaultError"))->isVisible());
        EXPECT_EQ(card.content->sizeHint(), before);
        EXPECT_EQ(button->geometry(), buttonBefore);
        EXPECT_EQ(signOut->geometry(), signOutBefore);
        showError(std::nullopt);
    }
}

TEST_F(VaultCardTest, CentredLockMovesOnlyWithMotionAndDetailsKeepTheirPlace) {
    CardHost host(animation);
    host.show();
    const QRectF top = host.content->lockRect();
    // The title is taken to be the first label among the content's children, so the order in which
    // the labels are created matters here.
    auto* title = host.content->findChildren<QLabel*>().first();
    const QPoint titlePlace = title->mapTo(host.content, QPoint());
    // The card's height without its two margins of 36, which is the height of the content. Its
    // half is where a centred lock has its middle.
    const double contentHeight = measuredCardSize().height() - 72;

    host.content->setDetailsOpacity(0);
    host.content->setLockCentered(true);
    EXPECT_NEAR(host.content->lockRect().center().y(), contentHeight / 2, 0.5);
    EXPECT_EQ(title->mapTo(host.content, QPoint()), titlePlace);
    EXPECT_FALSE(title->isVisible()) << "transparent details are not announced";
    EXPECT_EQ(host.content->heightForWidth(368), measuredCardSize().height() - 72);

    host.content->setLockScale(0.72);
    // Short enough to catch the spring on its way, between full width and 0.72 of it. The two
    // seconds further down let it settle.
    pass(0.05);
    EXPECT_LT(host.content->lockRect().width(), top.width());
    EXPECT_GT(host.content->lockRect().width(), top.width() * 0.72) << "springs towards the new scale";
    pass(2.0);
    EXPECT_NEAR(host.content->lockRect().width(), top.width() * 0.72, 0.01);

    ui_kit::setReduceMotion(true);
    EXPECT_EQ(host.content->lockRect(), top) << "at the top and at full size whatever it is told";
    // No time passes between this call and the check, so a width already back at full size shows
    // that the scale jumped. The lock is still told to be centred, hence only the width is
    // compared.
    host.content->setLockScale(1.0);
    ui_kit::setReduceMotion(false);
    EXPECT_NEAR(host.content->lockRect().width(), top.width(), 0.01) << "an instant change under reduced motion";
}

TEST_F(VaultCardTest, SurfaceIsGlassWithRoundedCornersAndCrossFadesIntoThePlate) {
    for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
        const std::string suffix = scheme == ColorScheme::light ? "light" : "dark";
        CardHost host(animation);
        host.setColorScheme(scheme);
        host.surface.setIntegratedWithSteel(false);  // the first value, taken as it is
        host.show();
        const QColor window = ui_kit::toQColor(ui_kit::WarmPalette::windowBackground(scheme));
        // On the left edge at half height: clear of the rounded corners and outside the content,
        // which starts 36 pixels in, so only the surface is painted there.
        const QPoint inside(12, static_cast<int>(host.height() / 2));

        QImage glass = renderToPng(host, "card-native-glass-" + suffix, false);
        // The fill's alpha is a fraction, the pixel's a byte: 0.5, for example, would be expected
        // as 128.
        EXPECT_EQ(glass.pixelColor(inside).alpha(), qRound(ui_kit::glassFill(scheme).alpha * 255)) << suffix;
        // Radius 28: pixel (6, 6) lies outside the corner's arc, (11, 11) inside it.
        EXPECT_LT(glass.pixelColor(6, 6).alpha(), 10);
        // The arc's centre is (28, 28). Measured from pixel centres, (6, 6) is about 30.4 away and
        // beyond the radius, (11, 11) about 23.3 and within it.
        EXPECT_GT(glass.pixelColor(11, 11).alpha(), glass.pixelColor(inside).alpha() / 2);

        host.surface.setIntegratedWithSteel(true);
        // Part of the way through the fade, so the alpha must lie strictly between glass and
        // plate. The further 0.4 seconds bring it to its end.
        pass(0.35);
        const QColor halfway = renderToPng(host, "card-native-crossfade-" + suffix, false).pixelColor(inside);
        EXPECT_GT(halfway.alpha(), glass.pixelColor(inside).alpha());
        EXPECT_LT(halfway.alpha(), 255);
        pass(0.4);
        const QImage plate = renderToPng(host, "card-native-steel-" + suffix, false);
        EXPECT_EQ(plate.pixelColor(inside).alpha(), 255);
        EXPECT_TRUE(near(plate.pixelColor(inside), window, 1)) << describe(plate.pixelColor(inside));

        // Back to the glass, the layer that let the background through above, so an alpha of 255
        // here can only come from the transparency setting.
        host.surface.setIntegratedWithSteel(false);
        host.surface.setReduceTransparency(true);
        pass(1.0);
        EXPECT_EQ(renderToPng(host, "card-native-opaque-" + suffix, false).pixelColor(inside).alpha(), 255)
            << "both layers are opaque under Reduce Transparency";
    }
}

}  // namespace
}  // namespace rizi::vault
