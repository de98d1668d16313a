/*
 * Builds a settings page that imitates a client's session page: dimmed scenery around one live
 * sample board, two options menus, a reset and a way back. The constructor lays the page out once
 * and ends by calling rebuildBoard(), which the reset button later calls again to replace the
 * board while keeping the same sample session. Edits made through the naming menu go to the
 * preferences under owner_. The room behind the page is drawn into backdrop_ by paintEvent() and
 * kept there; the setters for scheme and scale empty that image so that the next paint draws it
 * anew.
 */
#include "app/views/session_layout_settings.hpp"

#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/uuid.hpp"
#include "card_library/views/reset_session_defaults.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "clients/views/client_record_header.hpp"
#include "model/model_clock.hpp"
#include "model/session_insight_kind.hpp"
#include "model/transcription_session.hpp"
#include "room/views/client_detail_background.hpp"
#include "tile_board/views/session_tile_board.hpp"
#include "ui_kit/views/client_detail_room_values.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::app {
namespace {

constexpr double kInertOpacity = 0.4;
constexpr int kPagePadding = 24;
constexpr int kRowSpacing = 20;
constexpr int kHeaderHeight = 38;
constexpr int kSessionsColumnWidth = 220;

// Shown as it would be on a client's page, but dimmed and out of reach.
void makeInert(QWidget& widget) {
    // Disabling a widget disables its children too, and the effect, which the widget owns from
    // here on, dims them with it. A control that has to stay usable therefore has to be a sibling
    // of the inert widget, not a child of it.
    widget.setEnabled(false);
    auto* dim = new QGraphicsOpacityEffect(&widget);
    dim->setOpacity(kInertOpacity);
    widget.setGraphicsEffect(dim);
}

QLabel* headline(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    auto font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

// The visible text is an ellipsis, so the given name serves screen readers and the tooltip. The
// action is copied into a connection that has the button as its context and ends with it; what the
// action captures has to live as long as the button.
QToolButton* optionsMenuButton(const QString& accessibleName, const QString& item, QWidget* parent,
                               const std::function<void()>& action) {
    auto* button = new QToolButton(parent);
    button->setText(QStringLiteral("\u2026"));
    button->setAccessibleName(accessibleName);
    button->setToolTip(accessibleName);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    button->setFixedSize(24, 20);
    auto* menu = new QMenu(button);
    QObject::connect(menu->addAction(item), &QAction::triggered, button, action);
    button->setMenu(menu);
    return button;
}

// The facts card lies on the client room's card surface, as on a client's page.
class SampleFactsCard final : public QWidget {
public:
    // The scheme is kept by reference: the card reads the page's current scheme_ at each paint and
    // needs no setter, but the variable has to stay in place for as long as the card can paint.
    SampleFactsCard(const ui_kit::ColorScheme& scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        ui_kit::paintContentSurface(painter, QRectF(rect()), kFactsCardRadius, scheme_,
                                    {.hasPlant = ui_kit::hasClientDetailPlant(*this),
                                     .reduceTransparency = ui_kit::roomReducesTransparency(*this)});
    }
    bool event(QEvent* event) override {
        if (event->type() == ui_kit::clientDetailRoomValuesChange()) update();
        return QWidget::event(event);
    }

private:
    static constexpr double kFactsCardRadius = 14;
    const ui_kit::ColorScheme& scheme_;
};

std::shared_ptr<model::TranscriptionSession> makeSample(const std::optional<std::string>& owner) {
    auto sample = std::make_shared<model::TranscriptionSession>();
    const Date now = model::modelNow();
    sample->setId(Uuid::random());
    sample->setOwnerUserID(owner);
    sample->setCreatedDate(now);
    sample->setUpdatedAt(now);
    sample->setCustomName(std::string("Sample session"));
    sample->setIsActive(false);
    return sample;
}

}  // namespace

// Initialisation follows the order of the members in the class: owner_ is filled before sample_,
// which is made from owner_ because the parameter has been moved from by then. Inside the body,
// boardColumn_ has to exist before rebuildBoard() runs.
SessionLayoutSettings::SessionLayoutSettings(std::optional<std::string> owner, model::PreferencesStore& preferences,
                                             ui_kit::AnimationClock& animations,
                                             std::function<void(ui_kit::InterfaceSounds::Effect)> playInterfaceSound,
                                             std::function<void()> onBack, FactsPromptEditing editFactsPrompt,
                                             QWidget* parent)
    : QWidget(parent),
      owner_(std::move(owner)),
      preferences_(preferences),
      animations_(animations),
      playInterfaceSound_(std::move(playInterfaceSound)),
      editFactsPrompt_(std::move(editFactsPrompt)),
      sample_(makeSample(owner_)) {
    setObjectName(QStringLiteral("sessionLayoutSettings"));
    // The page stands in the client room, plant and all, and its cards are that room's glass.
    ui_kit::setHasClientDetailPlant(*this, true);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(kPagePadding, kPagePadding, kPagePadding, kPagePadding);
    page->setSpacing(kRowSpacing);

    // The header: back, the sample client, the reset and an inert "New Session".
    auto* header = new QHBoxLayout;
    auto* back = new clients::ClientBackButton(animations_, this);
    back->setAccessibleName(QStringLiteral("Back to Settings"));
    back->setToolTip(QStringLiteral("Back to Settings"));
    connect(back, &QAbstractButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack) onBack();
    });
    back_ = back;
    header->addWidget(back);
    header->addStretch(1);
    auto* client = headline(QString::fromUtf8(kSampleClientName) + QStringLiteral(" \u00B7 Sample client"), this);
    client->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(client);
    header->addStretch(1);
    reset_ = new card_library::ResetSessionDefaultsButton(
        owner_, preferences_, animations_, [this] { rebuildBoard(); }, this);
    header->addWidget(reset_);
    auto* newSession = new QPushButton(QStringLiteral("+  New Session"), this);
    newSession->setFixedWidth(116);
    makeInert(*newSession);
    header->addWidget(newSession);
    auto* headerRow = new QWidget(this);
    // Installing the layout moves the header's widgets from the page to this row, whose fixed
    // height is 38 + 8 = 46 pixels. The layout's default margins would take part of that height,
    // so they are set to zero.
    headerRow->setLayout(header);
    header->setContentsMargins(0, 0, 0, 0);
    headerRow->setFixedHeight(kHeaderHeight + 8);
    page->addWidget(headerRow);

    // The facts card: its title and chips inert, its options menu live.
    auto* facts = new SampleFactsCard(scheme_, this);
    facts->setObjectName(QStringLiteral("sampleFactsCard"));
    auto* factsColumn = new QVBoxLayout(facts);
    factsColumn->setContentsMargins(16, 16, 16, 16);
    factsColumn->setSpacing(16);
    // The title row and the chips are made inert one by one instead of dimming the whole card,
    // because the options button in the same card has to stay live.
    auto* factsTitle = new QWidget(facts);
    auto* titleRow = new QHBoxLayout(factsTitle);
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->addWidget(headline(QStringLiteral("Facts"), factsTitle));
    titleRow->addStretch(1);
    auto* addFact = new QPushButton(QStringLiteral("+ Add Fact"), factsTitle);
    addFact->setFlat(true);
    titleRow->addWidget(addFact);
    makeInert(*factsTitle);
    factsColumn->addWidget(factsTitle);
    auto* chips = new QWidget(facts);
    auto* chipRow = new QHBoxLayout(chips);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(24);
    for (const auto* chip : {"\U0001F33F  Enjoys gardening", "\U0001F4DA  Likes reading", "\U0001F415  Has a dog"}) {
        auto* button = new QPushButton(QString::fromUtf8(chip), chips);
        button->setFlat(true);
        chipRow->addWidget(button);
    }
    chipRow->addStretch(1);
    makeInert(*chips);
    factsColumn->addWidget(chips);
    auto* factsMenuRow = new QHBoxLayout;
    factsMenuRow->addStretch(1);
    factsOptions_ =
        optionsMenuButton(QStringLiteral("Default Facts options"), QStringLiteral("Edit Component"), facts, [this] {
            if (editFactsPrompt_) editFactsPrompt_(*window(), owner_);
        });
    // Without the facts prompt's editor there is nothing to offer.
    factsOptions_->setVisible(static_cast<bool>(editFactsPrompt_));
    factsMenuRow->addWidget(factsOptions_);
    factsColumn->addLayout(factsMenuRow);
    page->addWidget(facts);

    // The sessions column (inert) beside the board column.
    auto* mainRow = new QHBoxLayout;
    mainRow->setSpacing(24);
    auto* sessions = new QWidget(this);
    sessions->setFixedWidth(kSessionsColumnWidth);
    auto* sessionsColumn = new QVBoxLayout(sessions);
    sessionsColumn->setContentsMargins(0, 0, 0, 0);
    sessionsColumn->setSpacing(16);
    sessionsColumn->addWidget(headline(QStringLiteral("Sessions"), sessions));
    for (const auto* title : {"Weekly check-in", "Finding a routine", "First session"}) {
        auto* row = new QPushButton(QString::fromUtf8(title) + QStringLiteral("\nSample session"), sessions);
        row->setFlat(true);
        row->setStyleSheet(QStringLiteral("text-align: left; padding: 12px;"));
        sessionsColumn->addWidget(row);
    }
    sessionsColumn->addStretch(1);
    makeInert(*sessions);
    mainRow->addWidget(sessions, 0, Qt::AlignTop);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    mainRow->addWidget(divider);

    boardColumn_ = new QVBoxLayout;
    boardColumn_->setSpacing(12);
    auto* titleLine = new QHBoxLayout;
    auto* boardTitle = new QLabel(QStringLiteral("Weekly check-in"), this);
    auto titleFont = boardTitle->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() + 6);
    titleFont.setWeight(QFont::DemiBold);
    boardTitle->setFont(titleFont);
    makeInert(*boardTitle);
    titleLine->addWidget(boardTitle);
    namingOptions_ = optionsMenuButton(QStringLiteral("Default session name options"), QStringLiteral("Edit prompt"),
                                       this, [this] { editNamingPrompt(); });
    titleLine->addWidget(namingOptions_);
    titleLine->addStretch(1);
    boardColumn_->addLayout(titleLine);
    mainRow->addLayout(boardColumn_, 1);
    page->addLayout(mainRow, 1);
    rebuildBoard();
    // rebuildBoard() has raised the count from 0 to 1; this takes it back to 0, so
    // layoutRevision() reads 1 after the next rebuild.
    --layoutRevision_;  // the first board is not a rebuild
}

SessionLayoutSettings::~SessionLayoutSettings() {
    // An open editor's save callback refers to this page, so the editor has to go when the page
    // does. A null pointer means that none was opened or the last one is already deleted.
    if (namingEditor_) namingEditor_->deleteLater();
}

// The old board leaves the layout at once but is deleted later, so an event it is still handling
// can finish. Until then it remains a child of the page under the same object name as the new one;
// board_ is the pointer that tells which is current.
void SessionLayoutSettings::rebuildBoard() {
    ++layoutRevision_;
    if (board_ != nullptr) {
        boardColumn_->removeWidget(board_);
        board_->deleteLater();
    }
    tile_board::SessionTileBoard::Actions actions;
    actions.playInterfaceSound = playInterfaceSound_;
    board_ = new tile_board::SessionTileBoard(tile_board::TileBoardState::Inputs{sample_, nullptr, std::nullopt, true},
                                              preferences_, animations_, std::move(actions), this);
    board_->setObjectName(QStringLiteral("sample-session-layout"));
    board_->setAccessibleName(QStringLiteral("Sample session layout"));
    boardColumn_->addWidget(board_, 1);
}

void SessionLayoutSettings::editNamingPrompt() {
    // One editor at a time. The pointer clears itself when the editor is deleted, and closed just
    // schedules that, so a call in between still returns here.
    if (namingEditor_) return;
    const auto current = model::sessionNameTemplate(owner_, preferences_);
    auto* editor = new card_library::SessionPromptEditor(
        *window(), current, true, current.prompt,
        [this](const std::string& prompt) { (void)model::saveSessionNameTemplate(prompt, owner_, preferences_); });
    // The store keeps no longer prompt: the editor says so instead of closing as if it had.
    editor->setMaximumPromptLength(model::kMaxSessionNamePromptScalars, std::string(model::kSessionNamePromptTooLong));
    connect(editor, &card_library::SessionPromptEditor::closed, editor, &QObject::deleteLater);
    namingEditor_ = editor;
    editor->present();
}

void SessionLayoutSettings::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    reset_->setColorScheme(scheme);
    static_cast<clients::ClientBackButton*>(back_)->setColorScheme(scheme);
    // An empty image has size 0 by 0, which can't match the size of at least 1 by 1 that
    // paintEvent() compares with, so the room is drawn again.
    backdrop_ = {};
    update();
}

void SessionLayoutSettings::setRoomScale(double scale) {
    // Written as a negation so that NaN is turned away along with zero and negative values;
    // paintEvent() divides by this scale.
    if (!(scale > 0) || scale == roomScale_) return;
    roomScale_ = scale;
    backdrop_ = {};
    update();
}

void SessionLayoutSettings::setReduceTransparency(bool reduce) {
    ui_kit::setRoomReducesTransparency(*this, reduce);
}

void SessionLayoutSettings::paintEvent(QPaintEvent* /*event*/) {
    const qreal ratio = devicePixelRatioF();
    // The image is measured in device pixels: a page of 800 by 600 at a ratio of 1.5 gives 1200 by
    // 900. expandedTo() keeps an empty page from asking for an image without pixels. Size and
    // ratio are compared here; scheme and scale are not, which is why their setters have to empty
    // backdrop_.
    const QSize pixels = (QSizeF(size()) * ratio).toSize().expandedTo(QSize(1, 1));
    if (backdrop_.size() != pixels || backdrop_.devicePixelRatio() != ratio) {
        backdrop_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        // The ratio is set before the painter opens, so drawing on the image uses the page's own
        // units and not device pixels.
        backdrop_.setDevicePixelRatio(ratio);
        backdrop_.fill(Qt::transparent);
        QPainter canvas(&backdrop_);
        // Scaling the canvas and dividing the size cancel out over the page: at scale 2, a page of
        // 800 by 600 is painted as a room of 400 by 300 and still filled.
        canvas.scale(roomScale_, roomScale_);
        // Everything of the room on, its floor at the usual depth.
        room::ClientDetailBackground{}.paint(canvas, QSizeF(size()) / roomScale_, scheme_);
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), backdrop_);
}

}  // namespace rizi::app
