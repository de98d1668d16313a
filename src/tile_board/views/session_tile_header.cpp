/*
 * Fills a tile's header row and keeps it in step with the board. sessionTileHeaderState and
 * transcriptPillHeaderState turn the board's state into a plain State; setState stores it, pushes
 * it into the title, copy buttons and options button, then refits the row and rebuilds the menu.
 * Choices flow the other way: menu entries and the title's accessibility actions call the board's
 * callbacks through actions_, which the header holds by reference and tests for emptiness before
 * calling. The countdown label stands apart, with its own timer that runs between its show and
 * hide events.
 */
#include "tile_board/views/session_tile_header.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

#include <chrono>

#include "model/transcription_session.hpp"
#include "tile_board/session_tile_content.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/views/copy_text_button.hpp"
#include "ui_kit/views/elided_label.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

// The countdown's text can trail the clock by up to this long while the label is shown.
constexpr auto kHeaderCountdownTick = std::chrono::seconds(30);

// The title: one heading element named by the title, with the four move actions.
// A narrow tile cuts its title at the end with "…".
class TileHeaderTitle final : public ui_kit::ElidedLabel {
public:
    // The header creates the title as its own child, so the reference stays valid for the title's
    // whole life.
    TileHeaderTitle(SessionTileHeader& header, QWidget* parent) : ui_kit::ElidedLabel(parent), header_(header) {}
    SessionTileHeader& header() const { return header_; }

private:
    SessionTileHeader& header_;
};

// Presents the title as a heading whose actions are the move actions alone, in place of those
// QAccessibleWidget would offer. It reads the label when asked and so keeps no text that could go
// stale.
class TileHeaderTitleAccessible final : public QAccessibleWidget {
public:
    explicit TileHeaderTitleAccessible(TileHeaderTitle* title)
        : QAccessibleWidget(title, QAccessible::Heading), title_(title) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name) return title_->text();
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QStringList actionNames() const override {
        QStringList names;
        for (const auto& action : sessionTileMoveActions()) names.push_back(QString::fromLatin1(action.name));
        return names;
    }
    // The result of triggerMoveAction is dropped: a name that is not in the table does nothing.
    void doAction(const QString& name) override { title_->header().triggerMoveAction(name); }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

private:
    TileHeaderTitle* title_;
};

// Qt offers objects to this factory by class name, and plain labels also arrive as QLabel, so the
// dynamic_cast picks out the header titles. Returning nullptr leaves any other object to the
// remaining factories. Qt takes ownership of the interface returned here.
QAccessibleInterface* tileHeaderTitleAccessibleFactory(const QString& className, QObject* object) {
    // Without a meta-object of its own the title asks as a QLabel.
    if (className != QLatin1String("QLabel") || !object->isWidgetType()) return nullptr;
    if (auto* title = dynamic_cast<TileHeaderTitle*>(object)) return new TileHeaderTitleAccessible(title);
    return nullptr;
}

// On a preparation board the card is the record's; elsewhere the session's.
std::optional<model::SessionInsightCard> tileHeaderCard(TileBoardHost& board, const std::string& tileID) {
    // With upNext set, a missing record means no card; it does not fall back to the session. The
    // record's cards go into a temporary envelope because cardForTile looks a tile up in an
    // envelope, and the card found is returned by value, so it outlives that envelope.
    const auto& inputs = board.state().inputs();
    if (inputs.upNext) {
        const auto record = inputs.upNext->record();
        if (!record) return std::nullopt;
        model::SessionInsightEnvelope cards;
        cards.cards = record->cards;
        return cardForTile(cards, tileID);
    }
    return cardForTile(inputs.session->insightEnvelope(), tileID);
}

TileChromeInputs tileHeaderInputs(TileBoardHost& board) {
    // Calling an empty std::function throws, so the callback is tested first; an empty one counts
    // as not editing.
    const auto& editing = board.headerActions().isEditingCardText;
    return tileChromeInputs(board.state(), editing && editing());
}

bool tileHeaderHasTemplate(TileBoardHost& board, const std::string& tileID) {
    const auto& has = board.headerActions().hasLibraryTemplate;
    return has && has(tileID);
}

}  // namespace

// One table serves both the names offered to assistive technology and the lookup in
// triggerMoveAction, so the two cannot drift apart. Offsets are in blocks, growing to the right
// and downwards: "Move up" is (0, -1). Names must stay Latin-1, since both users read them that
// way.
const std::vector<TileMoveAction>& sessionTileMoveActions() {
    static const std::vector<TileMoveAction> actions = {
        {"Move right", 1, 0}, {"Move left", -1, 0}, {"Move down", 0, 1}, {"Move up", 0, -1}};
    return actions;
}

SessionTileHeader::SessionTileHeader(ui_kit::AnimationClock& animations, const Actions& actions, QWidget* parent)
    : QWidget(parent), actions_(actions) {
    // The static's initialiser runs once per process, at the first header, so the factory is in
    // place before the first title exists.
    static const bool installed = [] {
        QAccessible::installFactory(tileHeaderTitleAccessibleFactory);
        return true;
    }();
    (void)installed;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    auto* title = new TileHeaderTitle(*this, this);
    title_ = title;
    title_->setFont(ui_kit::systemFont(15, QFont::DemiBold));
    title_->setTextFormat(Qt::PlainText);
    // The title and the flexible room after it are one target for the pointer.
    title_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The stretch of 1 gives the title the room the buttons leave.
    layout->addWidget(title_, 1);

    builtInCopy_ = new ui_kit::CopyTextButton(animations, QString(), QString(), false, this);
    builtInCopy_->setObjectName(QStringLiteral("built-in-copy"));
    cardCopy_ = new ui_kit::CopyTextButton(animations, QString(), QString(), false, this);
    cardCopy_->setObjectName(QStringLiteral("card-copy"));
    layout->addWidget(builtInCopy_);
    layout->addWidget(cardCopy_);

    options_ = new QToolButton(this);
    options_->setObjectName(QStringLiteral("tile-options"));
    options_->setText(QStringLiteral("\u22EF"));
    options_->setFont(ui_kit::systemFont(14, QFont::DemiBold));
    // A fixed size makes width() right before the first layout pass, which fitAccessories relies
    // on.
    options_->setFixedSize(22, 24);
    options_->setAutoRaise(true);
    options_->setPopupMode(QToolButton::InstantPopup);
    options_->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
    // setMenu does not take ownership, so the menu is parented to the button to be destroyed with
    // it.
    menu_ = new QMenu(options_);
    options_->setMenu(menu_);
    layout->addWidget(options_);
}

// True means the name was known, not that a tile moved: with no callback set, a known name still
// returns true. The match is exact, including case.
bool SessionTileHeader::triggerMoveAction(const QString& name) {
    for (const auto& action : sessionTileMoveActions()) {
        if (name != QLatin1String(action.name)) continue;
        if (actions_.moveTileOneBlock) actions_.moveTileOneBlock(state_.tileID, action.dx, action.dy);
        return true;
    }
    return false;
}

// The argument is moved into state_ first, so the rest reads state_ and never the emptied
// parameter. fitAccessories and rebuildMenu come last because they too work from state_.
void SessionTileHeader::setState(State state) {
    state_ = std::move(state);
    const QString title = QString::fromStdString(state_.title);
    title_->setText(title);
    title_->setAccessibleName(title);
    title_->setToolTip(QString::fromStdString(state_.helpText));
    if (state_.showsHandCursor)
        title_->setCursor(Qt::OpenHandCursor);
    else
        title_->unsetCursor();

    const auto& accessory = state_.accessory;
    builtInCopy_->setTitle(title);
    builtInCopy_->setCopyText(QString::fromStdString(state_.builtInCopyText));
    cardCopy_->setTitle(title);
    cardCopy_->setCopyText(QString::fromStdString(state_.cardCopyText));

    QPalette colours = options_->palette();
    // On glass the plant shows through the tinted header, where the secondary ink does not read.
    const auto ink =
        state_.onGlass ? ui_kit::primaryForeground(state_.scheme) : ui_kit::secondaryForeground(state_.scheme);
    colours.setColor(QPalette::ButtonText, ui_kit::toQColor(ink));
    options_->setPalette(colours);
    options_->setVisible(accessory.optionsMenu);
    options_->setEnabled(accessory.optionsMenuEnabled);
    options_->setAccessibleName(QString::fromStdString(state_.menu.accessibleLabel));
    options_->setToolTip(QString::fromStdString(state_.menu.helpText));
    fitAccessories();
    rebuildMenu();
}

void SessionTileHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides whether the copy buttons fit, so each resize settles it again.
    fitAccessories();
}

// Shows a copy button only if the width left beside it and the options button holds "Abcd…" in the
// title's font. With the menu shown, the options take 22 + 8 = 30. If the copy button's hint were
// 24 and the sample text 45 wide, the row would need 30 + 32 + 45 = 107: at 107 the button shows,
// at 106 it hides.
void SessionTileHeader::fitAccessories() {
    // On a narrow tile the copy button gives way, so the title keeps a few letters before its
    // "…"; the tile expanded for reading, or made wider, shows it again.
    const auto& accessory = state_.accessory;
    const int spacing = layout()->spacing();
    const int options = accessory.optionsMenu ? options_->width() + spacing : 0;
    // The size hint is used because a hidden button's actual width may be out of date. It stands
    // for cardCopy_ as well, which is built with the same arguments.
    const int copy = builtInCopy_->sizeHint().width() + spacing;
    const int title = title_->fontMetrics().horizontalAdvance(QStringLiteral("Abcd\u2026"));
    const bool fits = width() - options - copy >= title;
    builtInCopy_->setVisible(accessory.builtInCopyButton && fits);
    cardCopy_->setVisible(accessory.cardCopyButton && fits);
}

// Replaces the entries with ones made from state_.menu, wired to the board's callbacks.
void SessionTileHeader::rebuildMenu() {
    // The old entries may be running the choice that led here: they go once it ends.
    for (auto* old : menu_->actions()) {
        menu_->removeAction(old);
        // A submenu's entry belongs to the submenu and goes with it.
        if (auto* submenu = old->menu())
            submenu->deleteLater();
        else
            old->deleteLater();
    }
    const auto& menu = state_.menu;
    if (menu.retention) {
        auto* picker = new QMenu(QStringLiteral("Delete after"), menu_);
        // addMenu does not take ownership; the picker's parent, menu_, does, until a later rebuild
        // deletes it through its entry.
        menu_->addMenu(picker);
        picker->setEnabled(menu.retention->enabled && actions_.setTranscriptRetention != nullptr);
        // Parented to the picker, so the group goes when the picker does.
        auto* group = new QActionGroup(picker);
        group->setExclusive(true);
        for (const auto policy : model::kAllTranscriptRetentionPolicies) {
            // The length is passed with the data, so the label need not end in a null character.
            auto* choice = picker->addAction(
                QString::fromUtf8(model::label(policy).data(), static_cast<qsizetype>(model::label(policy).size())));
            choice->setCheckable(true);
            // setChecked does not emit triggered, so marking the current policy does not call the
            // board. Choosing the policy that is already checked does emit it, and the callback
            // runs again.
            choice->setChecked(policy == menu.retention->selected);
            choice->setActionGroup(group);
            connect(choice, &QAction::triggered, this, [this, policy] {
                if (actions_.setTranscriptRetention) actions_.setTranscriptRetention(policy);
            });
        }
    }
    for (const auto& item : menu.items) {
        auto* action = menu_->addAction(QString::fromStdString(item.title));
        action->setProperty("destructive", item.destructive);
        // Each entry captures its own copy of the ID. A callback may lead to setState and replace
        // state_ while it runs; the copy lives in the connection, which lasts until the old
        // entry's deferred deletion.
        const std::string id = state_.tileID;
        // Stays false for a kind the switch does not handle, which leaves such an entry disabled.
        bool wired = false;
        switch (item.kind) {
            case TileOptionsMenu::ItemKind::deleteTranscript:
                wired = actions_.deleteTranscript != nullptr;
                connect(action, &QAction::triggered, this, [this] {
                    if (actions_.deleteTranscript) actions_.deleteTranscript();
                });
                break;
            case TileOptionsMenu::ItemKind::editComponent:
                wired = actions_.editComponent != nullptr;
                connect(action, &QAction::triggered, this, [this, id] {
                    if (actions_.editComponent) actions_.editComponent(id);
                });
                break;
            case TileOptionsMenu::ItemKind::deleteTile:
                wired = actions_.deleteTile != nullptr;
                connect(action, &QAction::triggered, this, [this, id] {
                    if (actions_.deleteTile) actions_.deleteTile(id);
                });
                break;
        }
        // An entry needs both the menu's consent and a callback: an enabled "delete tile" item
        // without deleteTile is listed but greyed out.
        action->setEnabled(item.enabled && wired);
    }
}

// Builds a snapshot that does not follow the board, so it must be derived and set again after a
// change. The accessory is settled before the copy texts, which are worked out only for buttons it
// asks for.
SessionTileHeader::State sessionTileHeaderState(TileBoardHost& board, const std::string& tileID,
                                                const std::string& title) {
    const auto inputs = tileHeaderInputs(board);
    SessionTileHeader::State state;
    state.tileID = tileID;
    state.title = title;
    state.scheme = board.surfaceSetting().scheme;
    state.onGlass = sessionTileSurfaceStyle(board.surfaceSetting()) == SessionTileSurfaceStyle::glass;
    state.helpText = tileHeaderHelpText(inputs);
    state.showsHandCursor = tileHeaderShowsHandCursor(inputs);
    state.accessory = tileAccessory(inputs, tileID);
    if (state.accessory.builtInCopyButton) {
        // A tile ID that names no built-in kind leaves the copy text empty.
        if (const auto kind = model::sessionInsightKindFromRaw(tileID))
            state.builtInCopyText =
                builtInCardCopyText(inputs.mode, board.state().inputs().session->insightEnvelope(), *kind);
    }
    if (state.accessory.cardCopyButton) state.cardCopyText = cardCopyText(tileHeaderCard(board, tileID));
    state.menu = tileOptionsMenu(inputs, tileID, title, tileHeaderHasTemplate(board, tileID));
    return state;
}

// Sets the accessory flags directly instead of asking tileAccessory, which is what keeps the
// button enabled during a card edit. The entries still take their enabled state from
// tileOptionsMenu, which receives the same editing flag as a tile's menu. The last argument is
// false, so no library template is looked up.
SessionTileHeader::State transcriptPillHeaderState(TileBoardHost& board) {
    SessionTileHeader::State state;
    state.tileID = std::string(model::SessionTileLayout::transcriptID);
    state.title = "Transcript";
    state.scheme = board.surfaceSetting().scheme;
    state.onGlass = sessionTileSurfaceStyle(board.surfaceSetting()) == SessionTileSurfaceStyle::glass;
    state.accessory.optionsMenu = true;
    state.accessory.optionsMenuEnabled = true;
    state.menu = tileOptionsMenu(tileHeaderInputs(board), state.tileID, state.title, false);
    return state;
}

RetentionCountdownLabel::RetentionCountdownLabel(ui_kit::AnimationClock& animations, Countdown countdown,
                                                 QWidget* parent)
    : QLabel(parent), animations_(animations), countdown_(std::move(countdown)) {
    setObjectName(QStringLiteral("retention-countdown"));
    setFont(ui_kit::systemFont(13, QFont::Normal));
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setColorScheme(ui_kit::ColorScheme::light);
    // Sets the text and width before the first show, so a layout measuring the label early sees
    // the right size. No timer runs yet.
    refresh();
}

void RetentionCountdownLabel::setColorScheme(ui_kit::ColorScheme scheme) {
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    setPalette(colours);
}

// An empty countdown function and one that returns no text end the same way: empty text and a
// maximum width of 0. When text returns, QWIDGETSIZE_MAX lifts that limit. Calling hide() instead
// would run hideEvent and cancel the tick.
void RetentionCountdownLabel::refresh() {
    const auto text = countdown_ ? countdown_(animations_.clock().now()) : std::nullopt;
    setText(text ? QString::fromStdString(*text) : QString());
    // Hidden while empty, without stopping the tick that may bring text back.
    setMaximumWidth(text ? QWIDGETSIZE_MAX : 0);
}

void RetentionCountdownLabel::showEvent(QShowEvent* event) {
    QLabel::showEvent(event);
    // Time has passed unwatched while the label was hidden, so the text is renewed at once and not
    // 30 seconds later.
    refresh();
    // The tick runs on the same clock that refresh reads the date from, so the two advance
    // together.
    tick_ = Timer::repeating(animations_.clock(), kHeaderCountdownTick, animations_.executor(), [this] { refresh(); });
}

void RetentionCountdownLabel::hideEvent(QHideEvent* event) {
    QLabel::hideEvent(event);
    // A hidden label asks nothing; the next showEvent starts a new timer.
    tick_.cancel();
}

}  // namespace rizi::tile_board
