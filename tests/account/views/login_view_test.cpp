/*
 * Plays the road to signing in on the real view, authentication service and Cognito service, with
 * fake HTTP answers, an in-memory session store and a hand-turned executor. A click on the
 * provider button makes the service ask the presenter for a page; the test answers with a
 * redirect, and the outcome travels through the service and the model back to the widgets. Most
 * steps are then compared with an expected state and drawn to pictures in both schemes. Work on
 * the executor moves on when a test runs it, so steps wait for a condition before checking. The
 * view refers to the service and must be destroyed before it.
 */
#include "account/views/login_view.hpp"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

#include <vector>

#include "../sign_in_fixture.hpp"

#include "account/views/login_controls.hpp"
#include "account/views/login_style.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "legal/views/legal_links.hpp"
#include "support/fake_services.hpp"
#include "support/temp_dir.hpp"
#include "support/widget_input.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::account {
namespace {

using rizi::testing::click;
using rizi::testing::pressKey;
using rizi::testing::ScriptedAnswer;
using rizi::testing::type;
using testing::RecordingPresenter;
using ui_kit::ColorScheme;
using Activity = AuthSignInActivity;

// Layouts settle over a few rounds of posted events.
void settle() {
    for (int round = 0; round < 4; ++round) QApplication::processEvents();
}

// Adds the three channel gaps and ignores alpha, so a limit of 3 is a total: (10, 10, 10) against
// (11, 12, 10) just meets it.
int channelGapSum(const QColor& left, const QColor& right) {
    return std::abs(left.red() - right.red()) + std::abs(left.green() - right.green()) +
           std::abs(left.blue() - right.blue());
}

// What the screen shows, as its state table gives it.
struct Shown {
    // The defaults describe the idle screen, so `expectShown({})` means a usable button, no sheet
    // and no error, and a test names just what differs.
    bool checking = false;
    bool providerEnabled = true;
    bool connecting = false;
    bool sheet = false;
    bool sheetSaving = false;
    std::optional<std::string> error;
};

class LoginViewTest : public ::testing::Test {
public:
    LoginViewTest() {
        clock.drive(main);
        // With neither document required, a sign-in completes without the agreement sheet. Tests
        // that want the sheet change this state before they sign in.
        fake.setState({{"terms_of_use_required", false}, {"privacy_policy_required", false}});
    }
    ~LoginViewTest() override {
        // The view goes first because it holds a reference to the service. Running the executor
        // afterwards lets work that is still queued finish while the clock, the client and the
        // other members it may use are alive.
        view.reset();
        service.reset();
        main.runUntilIdle();
    }
    std::unique_ptr<AuthenticationService> makeService(bool federated = true) {
        // The store and the Cognito service are shared with any service made earlier. A second
        // service therefore finds the session the first one stored, which is how a restart of the
        // program is imitated.
        auto dependencies = testing::serviceDependencies(store, cognito, client, clock, main);
        dependencies.usesFederatedSignIn = federated;
        return std::make_unique<AuthenticationService>(std::move(dependencies));
    }
    // The program's screen stands on a service that has looked for a stored session, unless
    // `started` is false.
    void makeView(QSize size = {1000, 800}, bool started = true) {
        // The check on the service lets a test start it beforehand without a second start here. A
        // test that passes false sees the screen as it is before the stored session has been
        // looked for, and calls `start` itself.
        if (started && !service->hasLookedForStoredSession()) service->start();
        view = std::make_unique<LoginView>(*service, main, animations);
        view->setCancelBrowserSignIn([this] { cognito->cancelSignIn(); });
        view->resize(size);
        view->show();
        view->activateWindow();
        // A widget has the keyboard focus only in an active window, and the focus checks rely on
        // this. Activation arrives through the event loop, hence up to 50 turns.
        for (int turn = 0; turn < 50 && !view->isActiveWindow(); ++turn) QApplication::processEvents();
    }
    [[nodiscard]] Activity activity() const { return view->model().activeSignInActivity(); }
    // A click on "Continue with Google"; waits until the browser was asked to open the page or
    // the step ended without it.
    void clickContinue() {
        // The count is taken before the click, so a page opened by an earlier sign-in can't end
        // the wait. The second condition covers a browser that fails to open: nothing is added to
        // `opened` then, but the activity returns to none.
        const auto before = presenter.opened.size();
        click(view->providerButton());
        ASSERT_TRUE(main.runUntil([&] { return presenter.opened.size() > before || activity() == Activity::none; }));
    }
    void followPage() {
        // Answers the latest page asked for, so `clickContinue` has to come first and must have
        // opened one. The end of the activity doesn't mean signed in: with an agreement still
        // required, the sheet is up at this point.
        EXPECT_TRUE(cognito->handleRedirect(fake.followAuthorize(presenter.opened.back())));
        ASSERT_TRUE(main.runUntil([&] { return activity() == Activity::none; }));
    }
    void expectShown(const Shown& shown) {
        auto& provider = view->providerButton();
        EXPECT_EQ(view->isCheckingAuthentication(), shown.checking);
        EXPECT_EQ(view->checkingLabel().isVisible(), shown.checking);
        EXPECT_EQ(provider.isVisible(), !shown.checking);
        // This makes the helper fit for a service with federated sign-in only; the e-mail form's
        // test checks its widgets directly.
        EXPECT_FALSE(view->emailSection().isVisible()) << "the identity provider's sign-in has no e-mail form";
        // During the check the button is hidden, so its look isn't compared. The accessible name
        // below is compared in every state, as it must stay the same while the visible title
        // changes to the connecting one.
        if (!shown.checking) {
            EXPECT_EQ(provider.isEnabled(), shown.providerEnabled);
            EXPECT_DOUBLE_EQ(provider.drawnOpacity(), shown.providerEnabled ? 1.0 : 0.55);
            EXPECT_EQ(provider.shownText(), shown.connecting ? "Connecting\u2026" : "Continue with Google");
            EXPECT_EQ(provider.isSpinning(), shown.connecting);
            EXPECT_EQ(view->cancelBrowserButton().isVisible(), shown.connecting);
        }
        EXPECT_EQ(provider.accessibleName(), "Continue with Google");
        EXPECT_EQ(view->agreementSheet().isPresented(), shown.sheet);
        EXPECT_FALSE(view->agreementSheet().isWindow()) << "the sheet lies inside the window";
        if (shown.sheet) {
            EXPECT_EQ(view->agreement().isLoading(), shown.sheetSaving);
        }
        // The check takes the place of the error as well as of the button, so an error expected
        // together with checking must stay hidden.
        const bool errorShown = shown.error && !shown.checking;
        EXPECT_EQ(view->errorLabel().isVisible(), errorShown);
        if (errorShown) {
            EXPECT_EQ(view->errorLabel().message().toStdString(), *shown.error);
            EXPECT_EQ(view->errorLabel().accessibleName().toStdString(), "Sign-in error: " + *shown.error);
            for (auto* part : view->errorLabel().findChildren<QWidget*>()) {
                EXPECT_TRUE(QAccessible::queryAccessibleInterface(part)->state().invisible) << "read once, as a whole";
            }
        }
        if (shown.sheet && shown.error) {
            EXPECT_EQ(view->agreement().errorLabel().text().toStdString(), *shown.error) << "the sheet shows it too";
        }
    }
    // Both schemes to PNG; checks the provider button's face was drawn at the opacity it has.
    void snap(const std::string& name) {
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            view->setColorScheme(scheme);
            settle();
            QImage image(view->size(), QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            view->render(&image);
            const auto file =
                pictures / ("sign-in-" + name + (scheme == ColorScheme::light ? "-light" : "-dark") + ".png");
            ASSERT_TRUE(image.save(QString::fromStdString(file.string()))) << name;
            // With the sheet up the picture is saved but not compared, because the colours
            // expected below are those of the screen without a sheet.
            if (view->agreementSheet().isPresented()) continue;
            // The screen stands on the workspace backdrop.
            QImage backdrop(view->size(), QImage::Format_ARGB32);
            QPainter painter(&backdrop);
            ui_kit::paintWorkspaceBackground(painter, QRectF(view->rect()), scheme, false,
                                             view->palette().color(QPalette::Active, QPalette::Highlight));
            painter.end();
            // Lies 8 pixels in from the bottom left, (8, 792) in an 800-high window, where the
            // column in the middle doesn't reach.
            const QPoint corner(8, view->height() - 8);
            EXPECT_LE(channelGapSum(image.pixelColor(corner), backdrop.pixelColor(corner)), 3) << name;
            auto& provider = view->providerButton();
            if (scheme != ColorScheme::light || !provider.isVisible()) continue;
            // Samples the button 6 pixels inside its left edge at half height. A disabled button
            // is drawn at 0.55 opacity, so what lies behind it shows through and moves the colour
            // away from linen.
            const QPoint face = provider.mapTo(view.get(), QPoint(6, provider.height() / 2));
            const QColor linen = ui_kit::toQColor(ui_kit::WarmPalette::surfaceColor);
            if (provider.isEnabled()) {
                EXPECT_LE(channelGapSum(image.pixelColor(face), linen), 3) << name << ": the face is linen";
            } else {
                EXPECT_GT(channelGapSum(image.pixelColor(face), linen), 3) << name << ": the face is faded";
            }
        }
        // Leaves the view in light whatever was drawn last, so the steps after a picture go on
        // from a known scheme.
        view->setColorScheme(ColorScheme::light);
    }

    ManualExecutor main;
    FakeClock clock;
    ui_kit::AnimationClock animations{clock, main};
    rizi::testing::FakeServices fake;
    rizi::testing::TempDir pictures;
    std::shared_ptr<InMemoryAuthSessionStore> store = std::make_shared<InMemoryAuthSessionStore>();
    std::shared_ptr<http::Client> client = std::make_shared<http::Client>(fake.clientOptions());
    RecordingPresenter presenter;
    std::shared_ptr<CognitoSignInService> cognito = std::make_shared<CognitoSignInService>(
        [] { return CognitoConfiguration::standard(); }, client, clock, main, presenter);
    // Its initialiser calls `makeService`, which reads the store, the client, the clock, the
    // executor and `cognito`. Those must stay declared above it.
    std::unique_ptr<AuthenticationService> service = makeService();
    std::unique_ptr<LoginView> view;
};

// One continuous story: each step starts from what the step before left behind, so steps can't be
// reordered or removed on their own.
TEST_F(LoginViewTest, EveryStateOfTheRoadToSigningIn) {
    makeView();
    expectShown({});
    EXPECT_TRUE(view->providerButton().hasFocus()) << "the one thing to do takes the keyboard";
    snap("idle");

    // The refusal has to be lifted again before the next attempt. That attempt also shows that a
    // new sign-in clears the old error, since the connecting state expects none.
    presenter.opens = false;
    clickContinue();
    expectShown({.error = "The web browser could not be opened."});
    snap("error");
    presenter.opens = true;

    clickContinue();
    expectShown({.providerEnabled = false, .connecting = true});
    snap("connecting");
    // The click reaches `cognito->cancelSignIn()` through the callback set in `makeView`.
    // Cancelling is a choice and not a failure, so the idle state is expected without an error.
    click(view->cancelBrowserButton());  // the person closed the page
    ASSERT_TRUE(main.runUntil([&] { return activity() == Activity::none; }));
    expectShown({});
    EXPECT_TRUE(view->providerButton().hasFocus()) << "the keyboard comes back to the button";

    // The service signing in on its own (a screen made while it was under way) keeps the
    // button off, with its own title.
    auto elsewhere = spawn(main, service->signInWithProvider(FederatedProvider::google));
    ASSERT_TRUE(main.runUntil([&] { return cognito->isSigningIn(); }));
    expectShown({.providerEnabled = false});
    snap("service-loading");
    cognito->cancelSignIn();
    // The cancelled task must have ended before the story goes on, because the button stays off
    // while the service is signing in and the next click would do nothing.
    ASSERT_TRUE(main.runUntil([&] { return elsewhere.isDone(); }));

    fake.setState({{"terms_of_use_required", true}});
    clickContinue();
    followPage();
    expectShown({.sheet = true});
    EXPECT_EQ(view->agreement().selected(), legal::LegalDocument::terms);
    snap("agreement");

    // The delay of 300 ms leaves time to see the saving state before the failure arrives. The
    // script answers one request, so the second click on Accept goes through without further
    // setup. After the failure the sheet stays up, which is what makes that retry possible.
    fake.script({.method = "POST", .path = "/auth/legal/accept", .status = 500, .delayMs = 300});
    click(view->agreement().acceptButton());
    ASSERT_TRUE(main.runUntil([&] { return activity() == Activity::legalAgreement; }));
    expectShown({.providerEnabled = false, .sheet = true, .sheetSaving = true});
    EXPECT_EQ(view->agreement().acceptButton().text(), "Saving\u2026");
    snap("agreement-saving");
    ASSERT_TRUE(main.runUntil([&] { return activity() == Activity::none; }));
    expectShown({.sheet = true, .error = "We couldn\u2019t record your agreement. Please try again."});
    snap("agreement-error");

    click(view->agreement().acceptButton());
    ASSERT_TRUE(main.runUntil([&] { return service->isAuthenticated() && activity() == Activity::none; }));
    // Being signed in looks like the check, not like the idle screen: the buttons must not come
    // back before something else takes the screen's place.
    expectShown({.checking = true});
    snap("signed-in");
}

TEST_F(LoginViewTest, CancellingTheAgreementLeavesThePersonSignedOut) {
    makeView();
    fake.setState({{"terms_of_use_required", true}});
    clickContinue();
    followPage();
    ASSERT_TRUE(view->agreementSheet().isPresented());
    // The sheet takes the keyboard and keeps it; Escape is its Cancel.
    ASSERT_TRUE(view->agreementSheet().isAncestorOf(QApplication::focusWidget()));
    pressKey(*QApplication::focusWidget(), Qt::Key_Escape);
    expectShown({});
    EXPECT_FALSE(service->isAuthenticated());
    EXPECT_TRUE(view->providerButton().hasFocus());

    // Escape works too when a click on the sheet's blank area left the keyboard with the sheet.
    clickContinue();
    followPage();
    ASSERT_TRUE(view->agreementSheet().isPresented());
    view->agreementSheet().setFocus(Qt::MouseFocusReason);
    // The key goes to the sheet itself this time, not to a control inside it, so the sheet has to
    // handle Escape on its own.
    pressKey(view->agreementSheet(), Qt::Key_Escape);
    expectShown({});

    // Cancel with the pointer, after a new sign-in asked again.
    clickContinue();
    followPage();
    ASSERT_TRUE(view->agreementSheet().isPresented());
    click(view->agreement().cancelButton());
    expectShown({});
    EXPECT_EQ(presenter.opened.size(), 3U) << "each Continue started a sign-in of its own";
    EXPECT_FALSE(service->isAuthenticated());
}

TEST_F(LoginViewTest, CheckingAStoredSessionShowsOnlyTheCheck) {
    makeView();
    clickContinue();
    followPage();
    ASSERT_TRUE(service->isAuthenticated());
    // The view must be gone before the assignment below destroys the service it refers to.
    view.reset();
    service = makeService();  // the next start, with the session in the store
    makeView({1000, 800}, false);
    // Before the keyring has answered, neither the buttons nor the check can be right.
    EXPECT_FALSE(view->scrollArea().isVisible());
    EXPECT_FALSE(view->providerButton().isVisible());
    EXPECT_FALSE(view->checkingLabel().isVisible());
    int notices = 0;
    bool lastNotice = false;
    // Connected after the view is built and before the service starts, so the count covers the
    // change made by the start and nothing earlier.
    QObject::connect(view.get(), &LoginView::checkingAuthenticationChanged, [&](bool checking) {
        ++notices;
        lastNotice = checking;
    });

    service->start();
    // Checked without running the executor in between: `start` has to switch the screen to the
    // check before it returns, so the buttons never flash up for a person with a stored session.
    EXPECT_TRUE(view->scrollArea().isVisible());
    expectShown({.checking = true});
    EXPECT_EQ(view->checkingLabel().text(), "Checking authentication\u2026");
    EXPECT_EQ(view->checkingLabel().accessibleName(), "Checking authentication");
    EXPECT_TRUE(view->legalLinks().isVisible()) << "the footer stays";
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(lastNotice);
    snap("checking");
    ASSERT_TRUE(main.runUntil([&] { return service->isAuthenticated(); }));
    expectShown({.checking = true});
    EXPECT_EQ(notices, 1) << "signed in, the check goes on until the window moves on";
}

TEST_F(LoginViewTest, WithNoStoredSessionTheButtonsComeOnceTheKeyringHasAnswered) {
    makeView({1000, 800}, false);
    EXPECT_FALSE(view->providerButton().isVisible());
    // The store is empty here, so the same call leads straight to the idle screen, again without a
    // turn of the executor.
    service->start();
    expectShown({});
    EXPECT_TRUE(view->providerButton().hasFocus()) << "the one thing to do here";
}

TEST_F(LoginViewTest, ALongErrorWrapsInsideTheColumn) {
    makeView();
    clickContinue();
    const std::string reason = "the%20provider%20could%20not%20reach%20the%20account%20directory%20of%20the%20practice";
    // Imitates the provider sending the person back with an error. The `state` value is copied
    // from the page that was opened, since it ties a redirect to the sign-in that asked for it.
    EXPECT_TRUE(cognito->handleRedirect(CognitoConfiguration::standard()->redirectURL + "?error=" + reason +
                                        "&state=" + testing::queryValue(presenter.opened.back(), "state")));
    ASSERT_TRUE(main.runUntil([&] { return activity() == Activity::none; }));
    QApplication::processEvents();
    auto& error = view->errorLabel();
    ASSERT_TRUE(error.isVisible());
    const QRect shown(error.mapTo(view.get(), QPoint(0, 0)), error.size());
    const QRect button(view->providerButton().mapTo(view.get(), QPoint(0, 0)), view->providerButton().size());
    EXPECT_EQ(shown.left(), button.left()) << "aligned to the leading edge";
    EXPECT_LE(shown.width(), LoginStyle::kColumnWidth);
    // Taller than two lines of its font, so the message has wrapped and isn't merely padded.
    EXPECT_GT(error.text().height(), 2 * error.text().fontMetrics().height()) << "on several lines";
    // Within a pixel of rounding, the wrapped text has all the height it needs.
    EXPECT_GE(error.text().height() + 1, error.text().heightForWidth(error.text().width())) << "none cut off";
    const QRect footer(view->legalLinks().mapTo(view.get(), QPoint(0, 0)), view->legalLinks().size());
    EXPECT_GT(footer.top(), shown.bottom()) << "the footer moves down to make room";
    snap("long-error");
}

TEST_F(LoginViewTest, TheRoomAroundTheColumnIsDecorationOnly) {
    // Starts at a height where the decoration is already shrunk, so even the first case, 1300
    // high, changes the scale and gives the signal something to report.
    makeView({1000, 700});
    auto* backdrop = new QWidget();
    auto* floor = new QWidget();
    auto* mascot = new QWidget();
    view->setBackdrop(backdrop);
    view->setFloor(floor);
    view->setMascot(mascot);
    settle();
    for (QWidget* decoration : {backdrop, floor, mascot}) {
        EXPECT_TRUE(decoration->testAttribute(Qt::WA_TransparentForMouseEvents));
        EXPECT_EQ(decoration->focusPolicy(), Qt::NoFocus);
    }
    EXPECT_EQ(backdrop->geometry(), view->rect());
    std::vector<double> scales;
    QObject::connect(view.get(), &LoginView::decorationScaleChanged, [&](double scale) { scales.push_back(scale); });

    // Tall enough, the room keeps its measures and the column is centred above the band and the
    // furniture's strip. Lower, the emblem and the floor shrink together until the column fits;
    // lower still they stop at half their size and the column scrolls, its button in sight.
    struct Case {
        // The two flags are the ends of the scale's range. The case with both false, 700 high,
        // must land strictly between the smallest scale and 1.
        int height;
        bool fullSize;
        bool smallest;
    };
    auto& scroll = view->scrollArea();
    for (const Case c : {Case{1300, true, false}, Case{700, false, false}, Case{420, false, true}}) {
        SCOPED_TRACE(c.height);
        view->resize(1000, c.height);
        settle();
        const double scale = view->decorationScale();
        // Compared exactly, not within a tolerance: at either end the scale has to be the limit
        // itself and not a computed value close to it.
        EXPECT_EQ(scale == 1.0, c.fullSize) << scale;
        EXPECT_EQ(scale == LoginStyle::kSmallestDecorationScale, c.smallest) << scale;
        EXPECT_GE(scale, LoginStyle::kSmallestDecorationScale);
        ASSERT_FALSE(scales.empty());
        EXPECT_EQ(scales.back(), scale) << "the floor is told";
        EXPECT_NEAR(mascot->width(), LoginStyle::kMascotSize.width() * scale, 1);
        EXPECT_NEAR(mascot->height(), LoginStyle::kMascotSize.height() * scale, 1);
        // The band and the furniture's strip shrink with the scale, and the scroll area gets the
        // height they leave. One pixel of slack allows for rounding to whole pixels.
        EXPECT_NEAR(scroll.height(), c.height - (LoginStyle::kFloorDepth + LoginStyle::kFurnitureStrip) * scale, 1);
        EXPECT_EQ(scroll.verticalScrollBar()->maximum() > 0, c.smallest) << "scrolls only below the smallest room";

        const QRect mascotShown(mascot->mapTo(view.get(), QPoint(0, 0)), mascot->size());
        const QRect provider(view->providerButton().mapTo(view.get(), QPoint(0, 0)), view->providerButton().size());
        EXPECT_LT(mascotShown.bottom() + LoginStyle::kMascotBottomPadding, provider.top());
        EXPECT_NEAR(mascotShown.center().x(), provider.center().x(), 1);
        EXPECT_LE(provider.bottom(), scroll.height()) << "the button in sight without scrolling";
        // At the smallest scale the column is taller than the scroll area and starts scrolling, so
        // it has no centred position to compare.
        if (!c.smallest) {
            const QRect column(view->column().mapTo(view.get(), QPoint(0, 0)), view->column().size());
            EXPECT_NEAR(column.center().y(), scroll.height() / 2.0, 1);
            EXPECT_NEAR(column.center().x(), 500, 1);
        }
    }

    view->resize(1000, 1300);
    settle();
    view->setFloor(nullptr);
    EXPECT_EQ(scroll.height(), 1300) << "without furniture the whole height is the column's";
}

TEST_F(LoginViewTest, WithoutTheIdentityProviderTheEmailFormSignsIn) {
    // Replaced before `makeView`, while no view refers to the service built by the fixture.
    service = makeService(false);
    makeView();
    auto& email = view->emailField();
    auto& password = view->passwordField();
    ASSERT_TRUE(view->emailSection().isVisible());
    EXPECT_EQ(email.placeholderText(), "name@example.com");
    EXPECT_EQ(password.placeholderText(), "Enter your password");
    EXPECT_EQ(password.echoMode(), QLineEdit::Password);
    EXPECT_FALSE(view->signInButton().isEnabled());
    snap("email");

    email.setFocus();
    type(email, QStringLiteral("clinician@example.org"));
    pressKey(email, Qt::Key_Return);
    EXPECT_TRUE(password.hasFocus()) << "Return moves on to the password";
    EXPECT_EQ(activity(), Activity::none);
    pressKey(password, Qt::Key_Return);
    // Runs whatever the key press may have queued, so a sign-in started by mistake would have the
    // chance to leave an error behind.
    main.runUntilIdle();
    EXPECT_FALSE(view->model().errorMessage()) << "an empty password signs nothing in";

    type(password, QStringLiteral("typed"));
    EXPECT_EQ(view->model().email(), "clinician@example.org");
    EXPECT_TRUE(view->signInButton().isEnabled());
    pressKey(password, Qt::Key_Return);
    // The fixture provides no key for the e-mail service, so a configuration error is the expected
    // end. It shows that Return in the password field carried the form through the model to the
    // service.
    ASSERT_TRUE(main.runUntil([&] { return view->model().errorMessage().has_value(); }));
    EXPECT_EQ(*view->model().errorMessage(),
              "Supabase is not configured. Set AppEnvironment.supabaseAnonKey before signing in.");
    EXPECT_TRUE(view->errorLabel().isVisible());
    EXPECT_EQ(email.text(), "clinician@example.org") << "a failure keeps what was typed";
}

}  // namespace
}  // namespace rizi::account
