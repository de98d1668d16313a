/*
 * Builds the sign-in screen's widgets once, in the constructor, and from then on only refreshes
 * them. State flows one way: a change in the view model or the service runs showState, which
 * copies the present state of both into the widgets. What the person does flows the other way, as
 * tasks handed to start, and the screen learns their outcome through those same change signals.
 * place sizes and stacks the scroll area and the optional decoration; it runs again after each
 * showState because the column's height decides the shared decoration scale. applyScheme and
 * showState use the parts without null checks, so the parts must be built first.
 */
#include "account/views/login_view.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "account/views/login_controls.hpp"
#include "account/views/login_style.hpp"
#include "legal/views/compliance_badge.hpp"
#include "legal/views/legal_agreement_view.hpp"
#include "legal/views/legal_links.hpp"
#include "legal/views/legal_parts.hpp"
#include "legal/views/legal_style.hpp"
#include "ui_kit/views/scroll_indicators.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::account {
namespace {

using Activity = AuthSignInActivity;

// The layout installs itself on the owner, which then owns it. The margins are zeroed because Qt
// otherwise takes them from the widget style, which would add to the measures in LoginStyle.
QVBoxLayout* stack(QWidget* owner, int spacing) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

// Plain text is forced because QLabel otherwise guesses, and text that looks like markup would be
// rendered as rich text.
QLabel* makeLabel(const QString& text, const QFont& font, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// Works on a copy of the widget's palette, so the other colour roles keep their values. The colour
// is fixed at the time of the call, which is why applyScheme repeats it for each label when the
// scheme changes.
void setTextColor(QWidget& widget, const ui_kit::Rgba& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(color));
    widget.setPalette(palette);
}

// Takes a decoration over: it becomes this screen's child, takes no clicks and is never
// announced.
void adopt(QWidget* decoration, QWidget& screen) {
    // Setting a new parent also hides a widget, hence the show() at the end.
    decoration->setParent(&screen);
    decoration->setAttribute(Qt::WA_TransparentForMouseEvents);
    decoration->setFocusPolicy(Qt::NoFocus);
    decoration->show();
}

}  // namespace

// Order matters here: the controls are added to the column before the footer, the sheet is made
// before applyScheme and showState touch it, and the change signals are connected once everything
// exists. The first showState emits its signals before anyone outside can have connected, so an
// owner has to read the starting state through the getters.
LoginView::LoginView(AuthenticationService& auth, Executor& main, ui_kit::AnimationClock& animations, QWidget* parent)
    : QWidget(parent), auth_(auth), main_(main), model_(std::make_unique<AuthenticationViewModel>(auth)) {
    setObjectName(QStringLiteral("signInScreen"));

    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("signInScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The controls take the keyboard, not the area around them.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The content grows to the viewport, which gives the stretches around the column room to
    // centre it. When the column is taller than the viewport the stretches shrink to nothing and
    // the content scrolls.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget();
    auto* centring = new QVBoxLayout(content);
    centring->setContentsMargins(0, 0, 0, 0);
    column_ = new QWidget(content);
    column_->setObjectName(QStringLiteral("signInColumn"));
    // 320 points of content and 32 of padding on either side make a column 384 wide. The fixed
    // width is also what fittingDecorationScale measures wrapped text against.
    column_->setFixedWidth(LoginStyle::kColumnWidth + 2 * LoginStyle::kColumnPadding);
    columnLayout_ = new QVBoxLayout(column_);
    columnLayout_->setContentsMargins(LoginStyle::kColumnPadding,
                                      LoginStyle::kColumnPadding + LoginStyle::kColumnTopExtra,
                                      LoginStyle::kColumnPadding, LoginStyle::kColumnPadding);
    columnLayout_->setSpacing(LoginStyle::kColumnSpacing);
    // Centred across in a row of its own, so its height follows its width (wrapped text).
    auto* across = new QHBoxLayout();
    across->addStretch(1);
    across->addWidget(column_);
    across->addStretch(1);
    centring->addStretch(1);
    centring->addLayout(across);
    centring->addStretch(1);
    // The content was made without a parent; the scroll area takes ownership of it here.
    scroll_->setWidget(content);
    // The scroll area fills what it holds by default; the screen's own background shows instead.
    content->setAutoFillBackground(false);

    buildControls(animations);
    buildFooter(animations);

    agreementSheet_ = new ui_kit::SheetOverlay(*this);
    agreementSheet_->setObjectName(QStringLiteral("agreementSheet"));
    agreement_ = new legal::LegalAgreementView(animations, legal::LegalDocument::terms);
    agreementSheet_->setPanel(agreement_, legal::LegalStyle::kPanelSize);
    // Cancelling only closes the sheet; nothing goes to the service.
    connect(agreement_, &legal::LegalAgreementView::cancelRequested, this,
            [this] { model_->setRequiresLegalAgreement(false); });
    connect(agreement_, &legal::LegalAgreementView::acceptRequested, this,
            [this] { start(model_->acceptLegalAgreements()); });
    // Escape reaches the sheet itself when a click on its blank parts took the keyboard there;
    // like the panel's own Cancel it does nothing while the acceptance is being saved.
    connect(agreementSheet_, &ui_kit::SheetOverlay::escapePressed, this, [this] {
        if (!agreement_->isLoading()) model_->setRequiresLegalAgreement(false);
    });

    // The connections are kept so that the destructor can cut them: both lambdas use this screen,
    // and the service is only a reference that may live on after it.
    modelChanged_ = model_->changed.connect([this] { showState(); });
    authChanged_ = auth_.changed.connect([this] { showState(); });
    applyScheme();
    showState();
    provider_->setFocus();  // the one thing to do here
}

// The signals are cut before the tasks are cancelled, so a change raised during cancellation
// cannot run showState on a screen that is going away. The child widgets are deleted later still,
// by QWidget's destructor, when the members, the view model among them, are already gone.
LoginView::~LoginView() {
    lifetime_.end();
    modelChanged_.disconnect();
    authChanged_.disconnect();
    for (auto& action : actions_) action.cancel();
}

// The block holds two alternatives, the checking label and the group of buttons, and showState
// shows exactly one of them. The provider button, the e-mail section and the error label sit
// inside the group, so hiding it hides them together.
void LoginView::buildControls(ui_kit::AnimationClock& animations) {
    auto* block = new QWidget(column_);
    auto* blockLayout = stack(block, LoginStyle::kControlsSpacing);

    checking_ = makeLabel(QStringLiteral("Checking authentication\u2026"),
                          ui_kit::systemFont(LoginStyle::kCheckingFontSize, QFont::Medium), block);
    checking_->setObjectName(QStringLiteral("checkingAuthentication"));
    checking_->setAccessibleName(QStringLiteral("Checking authentication"));
    checking_->setAlignment(Qt::AlignCenter);
    checking_->setMinimumHeight(LoginStyle::kCheckingMinimumHeight);
    blockLayout->addWidget(checking_);

    buttons_ = new QWidget(block);
    auto* buttonsLayout = stack(buttons_, LoginStyle::kControlsSpacing);
    auto* providerStack = new QVBoxLayout();
    providerStack->setSpacing(LoginStyle::kProviderStackSpacing);
    provider_ = new LoginProviderButton(animations, QStringLiteral("Continue with Google"), buttons_);
    provider_->setObjectName(QStringLiteral("continueWithGoogle"));
    connect(provider_, &QAbstractButton::clicked, this, [this] { start(model_->signInWithGoogle()); });
    providerStack->addWidget(provider_);
    auto* cancel = new legal::LegalLinkButton(QStringLiteral("Cancel"), buttons_);
    cancel->setObjectName(QStringLiteral("cancelSignIn"));
    cancel->setFont(ui_kit::systemFont(LoginStyle::kErrorFontSize));
    // The callback is looked up at the click, not when connecting, so setCancelBrowserSignIn can
    // replace it at any time. The test is needed because calling an empty std::function throws.
    connect(cancel, &QAbstractButton::clicked, this, [this] {
        if (cancelBrowserSignIn_) cancelBrowserSignIn_();
    });
    cancelBrowser_ = cancel;
    providerStack->addWidget(cancel, 0, Qt::AlignHCenter);
    buttonsLayout->addLayout(providerStack);

    // Needs buttons_ as its parent and sets emailSection_, which the next line adds. The section
    // is built even where it is not used; showState decides whether it shows.
    buildEmailForm(animations);
    buttonsLayout->addWidget(emailSection_);

    error_ = new LoginErrorLabel(buttons_);
    buttonsLayout->addWidget(error_);
    blockLayout->addWidget(buttons_);
    columnLayout_->addWidget(block);
}

void LoginView::buildEmailForm(ui_kit::AnimationClock& animations) {
    emailSection_ = new QWidget(buttons_);
    emailSection_->setObjectName(QStringLiteral("emailSignIn"));
    auto* section = stack(emailSection_, LoginStyle::kControlsSpacing);

    auto* divider = new QHBoxLayout();
    divider->setSpacing(LoginStyle::kDividerSpacing);
    // These two must be the first entries in the list, since the divider below picks them by
    // index. buildFooter appends its own line afterwards, and applyScheme colours them all through
    // the same list.
    for (int side = 0; side < 2; ++side)
        hairlines_.push_back(new legal::Hairline(LoginStyle::kDividerOpacity, emailSection_));
    dividerText_ = makeLabel(QStringLiteral("or sign in with email"), ui_kit::systemFont(LoginStyle::kDividerFontSize),
                             emailSection_);
    // The text keeps its own size and the two lines share the rest equally. In a column of 320
    // with a text 126 wide, the two gaps of 12 leave 170, so each line gets 85.
    dividerText_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    divider->addWidget(hairlines_[0], 1, Qt::AlignVCenter);
    divider->addWidget(dividerText_);
    divider->addWidget(hairlines_[1], 1, Qt::AlignVCenter);
    section->addLayout(divider);

    auto* form = new QVBoxLayout();
    form->setSpacing(LoginStyle::kFormSpacing);
    // Takes the member pointer by reference and fills it in, so emailField_ and passwordField_ are
    // null until their call below. The label is recorded for applyScheme, and the title also
    // becomes the field's accessible name.
    const auto field = [&](const QString& title, LoginTextField*& edit) {
        auto* group = new QVBoxLayout();
        group->setSpacing(LoginStyle::kFieldSpacing);
        auto* label =
            makeLabel(title, ui_kit::systemFont(LoginStyle::kFieldLabelFontSize, QFont::Medium), emailSection_);
        fieldLabels_.push_back(label);
        edit = new LoginTextField(emailSection_);
        edit->setAccessibleName(title);
        label->setBuddy(edit);
        group->addWidget(label);
        group->addWidget(edit);
        form->addLayout(group);
    };
    field(QStringLiteral("Email"), emailField_);
    emailField_->setPlaceholderText(QString::fromLatin1(kEmailPlaceholder));
    field(QStringLiteral("Password"), passwordField_);
    passwordField_->setPlaceholderText(QStringLiteral("Enter your password"));
    passwordField_->setEchoMode(QLineEdit::Password);
    // textEdited fires for typing but not for setText, so when showState writes the model's text
    // into a field it does not come back here as an edit.
    connect(emailField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setEmail(text.toStdString()); });
    connect(passwordField_, &QLineEdit::textEdited, this,
            [this](const QString& text) { model_->setPassword(text.toStdString()); });
    // Return in the e-mail field moves on; in the password field it signs in.
    connect(emailField_, &QLineEdit::returnPressed, this, [this] { passwordField_->setFocus(Qt::TabFocusReason); });
    // Return and the button share one entry point, so both pass the same checks before anything is
    // started.
    connect(passwordField_, &QLineEdit::returnPressed, this, [this] { submitEmailSignIn(); });
    signIn_ = new LoginSignInButton(animations, emailSection_);
    connect(signIn_, &QAbstractButton::clicked, this, [this] { submitEmailSignIn(); });
    auto* button = new QVBoxLayout();
    // A layout of its own lets the button have extra room above it: 2 points on top of the form's
    // spacing of 14, so 16 in all.
    button->setContentsMargins(0, LoginStyle::kSignInTopPadding, 0, 0);
    button->addWidget(signIn_);
    form->addLayout(button);
    section->addLayout(form);
}

// Adds the last part of the column. The hairline and the badges join lists that applyScheme walks,
// while the links are kept by pointer because they also take a tint.
void LoginView::buildFooter(ui_kit::AnimationClock& animations) {
    auto* footer = new QWidget(column_);
    auto* layout = stack(footer, LoginStyle::kFooterSpacing);
    hairlines_.push_back(new legal::Hairline(LoginStyle::kFooterHairlineOpacity, footer));
    layout->addWidget(hairlines_.back());
    auto* badges = new QHBoxLayout();
    badges->setContentsMargins(0, LoginStyle::kBadgeRowPadding, 0, LoginStyle::kBadgeRowPadding);
    badges->setSpacing(LoginStyle::kBadgeSpacing);
    badges->addStretch(1);
    // A further badge needs only another pair here; the loop lays it out, names it and records it
    // for the colour scheme.
    for (const auto& [mark, title] : {std::pair{legal::ComplianceMark::gdpr, QStringLiteral("GDPR")},
                                      std::pair{legal::ComplianceMark::hipaa, QStringLiteral("HIPAA")}}) {
        auto* badge = new legal::ComplianceBadge(mark, title, legal::ComplianceBadgeStyle::footer(), footer);
        badge->setAccessibleName(title);
        badges_.push_back(badge);
        badges->addWidget(badge);
    }
    badges->addStretch(1);
    layout->addLayout(badges);
    links_ = new legal::LegalLinks(animations, false, footer);
    links_->setLinkFont(ui_kit::systemFont(LoginStyle::kLinksFontSize));
    links_->setSheetHost(this);
    layout->addWidget(links_, 0, Qt::AlignHCenter);
    columnLayout_->addWidget(footer);
}

// An unchanged scheme is ignored. The constructor therefore calls applyScheme directly: going
// through here with the starting value, light, would colour nothing.
void LoginView::setColorScheme(ui_kit::ColorScheme scheme) {
    if (scheme_ == scheme) return;
    scheme_ = scheme;
    applyScheme();
}

// Each part that depends on the scheme has to be listed here, as nothing else passes the scheme
// on. The closing update() is for the background, which paintEvent draws with scheme_.
void LoginView::applyScheme() {
    setTextColor(*checking_, ui_kit::secondaryForeground(scheme_));
    setTextColor(*dividerText_, ui_kit::secondaryForeground(scheme_));
    for (auto* label : fieldLabels_) setTextColor(*label, ui_kit::primaryForeground(scheme_));
    for (auto* hairline : hairlines_) hairline->setColorScheme(scheme_);
    for (auto* badge : badges_) badge->setColorScheme(scheme_);
    provider_->setColorScheme(scheme_);
    cancelBrowser_->setTint(ui_kit::toQColor(ui_kit::secondaryForeground(scheme_)));
    emailField_->setColorScheme(scheme_);
    passwordField_->setColorScheme(scheme_);
    error_->setColorScheme(scheme_);
    links_->setColorScheme(scheme_);
    links_->setTint(ui_kit::secondaryForeground(scheme_));
    agreementSheet_->setColorScheme(scheme_);
    agreement_->setColorScheme(scheme_);
    ui_kit::applyScrollIndicators(*scroll_, scheme_);
    update();
}

// Whether "Cancel" shows depends on this function being set, so the state is shown again at once,
// even in the middle of a sign-in. An empty function hides the button.
void LoginView::setCancelBrowserSignIn(std::function<void()> cancel) {
    cancelBrowserSignIn_ = std::move(cancel);
    showState();
}

// The previous backdrop is deleted once control returns to the event loop, unless the same widget
// is passed again. The repaint is needed because paintEvent draws the screen's own background only
// while there is no backdrop.
void LoginView::setBackdrop(QWidget* backdrop) {
    if (backdrop_ != nullptr && backdrop_ != backdrop) backdrop_->deleteLater();
    backdrop_ = backdrop;
    if (backdrop_ != nullptr) adopt(backdrop_, *this);
    place();
    update();
}

// place() runs even when the floor is removed, since the scroll area then gets back the height
// that was reserved for the band and the furniture.
void LoginView::setFloor(QWidget* floor) {
    if (floor_ != nullptr && floor_ != floor) floor_->deleteLater();
    floor_ = floor;
    if (floor_ != nullptr) adopt(floor_, *this);
    place();
}

// The mascot's parent is its holder, so deleting that removes the old mascot with it. The new
// holder has no size of its own until place() gives it one.
void LoginView::setMascot(QWidget* mascot) {
    if (mascot_ != nullptr && mascot_ != mascot) mascot_->parentWidget()->deleteLater();
    mascot_ = mascot;
    mascotHolder_ = nullptr;
    if (mascot_ != nullptr) {
        // Its own place at the top of the column, with a little room below it.
        mascotHolder_ = new QWidget(column_);
        mascot_->setParent(mascotHolder_);
        mascot_->setAttribute(Qt::WA_TransparentForMouseEvents);
        mascot_->show();
        columnLayout_->insertWidget(0, mascotHolder_, 0, Qt::AlignHCenter);
    }
    place();
}

// Finds the one scale at which the column, the mascot and the floor's reserved height fit the
// window together. At full size the mascot takes 228 and the floor 104 + 224 = 328, so 556 can
// shrink. With 300 for the rest of the column, a window 856 high gives 1, one 700 high gives 400 /
// 556, about 0.72, and one 500 high gives 0.36, which is raised to 0.5. Without a mascot or a
// floor it returns early, which also avoids dividing by zero.
double LoginView::fittingDecorationScale() const {
    const int mascot = mascot_ != nullptr ? LoginStyle::kMascotSize.height() : 0;
    const int reserved = floor_ != nullptr ? LoginStyle::kFloorDepth + LoginStyle::kFurnitureStrip : 0;
    if (mascot + reserved == 0) return 1.0;
    // The column's height without the emblem (it is laid out at its present size).
    const int shownMascot = mascotHolder_ != nullptr ? mascotHolder_->height() - LoginStyle::kMascotBottomPadding : 0;
    // The error text can wrap, so the height is asked for at the column's width where the layout
    // supports it. Subtracting the mascot at its present size makes the result independent of the
    // scale now in use. The padding below the mascot stays in the rest, because it does not
    // shrink.
    QLayout& layout = *column_->layout();
    const int column =
        layout.hasHeightForWidth() ? layout.heightForWidth(column_->width()) : layout.sizeHint().height();
    const int rest = std::max(0, column - shownMascot);
    if (rest + mascot + reserved <= height()) return 1.0;
    const double fitting = static_cast<double>(height() - rest) / (mascot + reserved);
    return std::clamp(fitting, LoginStyle::kSmallestDecorationScale, 1.0);
}

// Stacking from back to front is the backdrop, the floor, the scroll area and the sheet. It is set
// anew on each call because a decoration adopted later would otherwise lie on top of the controls.
void LoginView::place() {
    const QRect whole = rect();
    if (backdrop_ != nullptr) {
        backdrop_->setGeometry(whole);
        backdrop_->lower();
    }
    if (floor_ != nullptr) {
        floor_->setGeometry(whole);
        floor_->stackUnder(scroll_);
    }
    // The emblem and the room's floor keep their full size where the column fits above the floor;
    // a lower window shrinks both in proportion, so the column (or at least its button) stays in
    // sight without scrolling.
    const double scale = fittingDecorationScale();
    if (mascotHolder_ != nullptr) {
        // At a scale of 0.5 the mascot is 130 by 114 and its holder 130 by 120, as the padding of
        // 6 keeps its full size.
        const QSize mascot = (QSizeF(LoginStyle::kMascotSize) * scale).toSize();
        mascotHolder_->setFixedSize(mascot.width(), mascot.height() + LoginStyle::kMascotBottomPadding);
        mascot_->setGeometry(QRect(QPoint(0, 0), mascot));
    }
    // With a floor, the column keeps to the space above its band and the strip the furniture
    // stands in.
    const int reserved =
        floor_ != nullptr
            ? static_cast<int>(std::lround((LoginStyle::kFloorDepth + LoginStyle::kFurnitureStrip) * scale))
            : 0;
    // A window lower than the reserved height would give a negative height, so it stops at zero.
    scroll_->setGeometry(0, 0, whole.width(), std::max(0, whole.height() - reserved));
    agreementSheet_->raise();
    // Signals only a real change. The new value is stored first, so a listener that reads
    // decorationScale() sees it, and one that causes another layout does not set off the same
    // signal again.
    if (scale != decorationScale_) {
        decorationScale_ = scale;
        Q_EMIT decorationScaleChanged(scale);
    }
}

void LoginView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void LoginView::paintEvent(QPaintEvent* /*event*/) {
    if (backdrop_ != nullptr) return;
    QPainter painter(this);
    // The highlight colour comes from the active group, so the background does not change when the
    // window loses focus.
    ui_kit::paintWorkspaceBackground(painter, QRectF(rect()), scheme_, false,
                                     palette().color(QPalette::Active, QPalette::Highlight), layoutDirection());
}

// Being signed in counts as checking too, which keeps the buttons from coming back between a
// successful sign-in and the moment the window replaces this screen.
bool LoginView::isCheckingAuthentication() const {
    return auth_.isRestoringSession() || auth_.isAuthenticated();
}

// Either source is enough: the view model knows of a sign-in started here, while the service may
// be loading for another reason.
bool LoginView::isBusy() const {
    return model_->activeSignInActivity() != Activity::none || auth_.isLoading();
}

// Finished handles are dropped first, so the list does not grow with each attempt. The running
// ones are kept because the destructor has to cancel them.
void LoginView::start(Task<void> action) {
    std::erase_if(actions_, [](const TaskHandle<void>& handle) { return handle.isDone(); });
    actions_.push_back(spawn(main_, std::move(action)));
}

// The disabled button alone would not be enough, since Return in the password field arrives here
// whatever state the button is in.
void LoginView::submitEmailSignIn() {
    if (model_->isEmailSignInDisabled() || isBusy()) return;
    start(model_->signInWithEmail());
}

// Can be called at any time and as often as needed: it reads the whole state afresh and does not
// depend on what changed. The steps have an order: focus leaves the provider button before that is
// disabled, it is handed back once the sheet is settled, and the layout comes after everything
// that can change the column's height.
void LoginView::showState() {
    const bool checking = isCheckingAuthentication();
    const bool busy = isBusy();
    const auto activity = model_->activeSignInActivity();

    // Until the keyring has answered, nobody knows whether an account is signed in: the screen
    // shows its room alone, neither the buttons nor the check.
    scroll_->setVisible(auth_.hasLookedForStoredSession());
    // A button that is turned off hands the keyboard to the next control; the screen holds it
    // instead, so the button takes it back when it is on again.
    if ((busy || checking) && provider_->hasFocus()) setFocus(Qt::OtherFocusReason);
    checking_->setVisible(checking);
    buttons_->setVisible(!checking);
    provider_->setEnabled(!busy);
    provider_->setLoading(activity == Activity::google);
    // Both conditions are needed: a Google sign-in is under way and there is a way to end it.
    cancelBrowser_->setVisible(activity == Activity::google && static_cast<bool>(cancelBrowserSignIn_));

    emailSection_->setVisible(!auth_.usesFederatedSignIn());
    emailField_->setEnabled(!busy);
    passwordField_->setEnabled(!busy);
    const QString email = QString::fromStdString(model_->email());
    // Typing comes back here through the model with the same text. Setting it again would move the
    // cursor to the end and drop the selection, so the field is written only when the model
    // differs, for instance after it has cleared the text.
    if (emailField_->text() != email) emailField_->setText(email);
    const QString password = QString::fromStdString(model_->password());
    if (passwordField_->text() != password) passwordField_->setText(password);
    signIn_->setEnabled(!model_->isEmailSignInDisabled() && !busy);
    signIn_->setSigningIn(activity == Activity::email);

    const auto& message = model_->errorMessage();
    error_->setVisible(message.has_value());
    if (message) error_->setMessage(QString::fromStdString(*message));

    // The sheet gets the same progress and message as the screen, because it covers the screen's
    // own error label while it is open.
    agreement_->setLoading(activity != Activity::none);
    agreement_->setError(message);
    // This runs many times while the sheet is open. Without the test for isPresented, each change
    // would send a person reading the other document back to the terms.
    if (model_->requiresLegalAgreement() && !agreementSheet_->isPresented()) {
        agreement_->setSelected(legal::LegalDocument::terms);
        agreementSheet_->present();
    } else if (!model_->requiresLegalAgreement() && agreementSheet_->isPresented()) {
        agreementSheet_->dismiss();
    }

    // The button takes the keyboard again when the screen has nothing else holding it.
    QWidget* focused = QApplication::focusWidget();
    // Focus is taken only if nothing has it, if the screen itself is holding it, or if its holder
    // is hidden. After a failed Google sign-in the screen holds it, so the button gets it back; a
    // person typing in a visible field is left alone.
    if (!checking && !agreementSheet_->isPresented() && provider_->isEnabled() &&
        (focused == nullptr || focused == this || !focused->isVisible())) {
        provider_->setFocus();
    }
    // The old value is updated before the signal, so a listener that leads back here does not get
    // it twice. It starts as false, so a screen created during a check reports true on its first
    // pass.
    if (checking != wasChecking_) {
        wasChecking_ = checking;
        Q_EMIT checkingAuthenticationChanged(checking);
    }
    // The signal after this goes out on each pass, whether or not anything changed, and comes last
    // so that listeners find the layout already updated.
    place();  // the column's height may have changed
    Q_EMIT shownStateChanged();
}

}  // namespace rizi::account
