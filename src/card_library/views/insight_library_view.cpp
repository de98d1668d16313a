#include "card_library/views/insight_library_view.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "card_library/card_library.hpp"
#include "card_library/views/insight_picker_tile.hpp"
#include "card_library/views/insight_tile_grid.hpp"
#include "card_library/views/reset_session_defaults.hpp"
#include "card_library/views/session_component_editor.hpp"
#include "clients/views/client_record_header.hpp"
#include "model/preferences_store.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"
#include "ui_kit/views/warm_appearance.hpp"

namespace rizi::card_library {

InsightLibraryView::InsightLibraryView(std::optional<std::string> owner, model::PreferencesStore& preferences,
                                       ui_kit::AnimationClock& animations, std::function<void()> onBack,
                                       QWidget* parent)
    : QWidget(parent), owner_(std::move(owner)), preferences_(preferences), onBack_(std::move(onBack)) {
    setAccessibleName(QStringLiteral("Card Library"));
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(InsightLibraryViewStyle::kPadding, InsightLibraryViewStyle::kPadding,
                              InsightLibraryViewStyle::kPadding, InsightLibraryViewStyle::kPadding);
    stack->setSpacing(InsightLibraryViewStyle::kRowSpacing);

    auto* header = new QHBoxLayout();
    header->setSpacing(InsightLibraryViewStyle::kHeaderSpacing);
    back_ = new clients::ClientBackButton(animations, this);
    back_->setAccessibleName(QString::fromUtf8(kBackTitle));
    back_->setToolTip(QString::fromUtf8(kBackTitle));
    header->addWidget(back_);
    header->addStretch(1);
    reset_ = new ResetSessionDefaultsButton(
        owner_, preferences_, animations, [this] { refresh(true); }, this);
    header->addWidget(reset_);
    addCard_ = new ui_kit::SidebarActionButton(QStringLiteral("Add Card"), false, this);
    addCard_->setAccessibleName(QStringLiteral("Add Card"));
    addCard_->setLeadingPlus(true);
    addCard_->setLabelWidth(InsightLibraryViewStyle::kAddCardLabelWidth);
    addCard_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    addCard_->setFocusPolicy(Qt::StrongFocus);
    addCard_->setCursor(Qt::PointingHandCursor);
    header->addWidget(addCard_);
    stack->addLayout(header);

    // Only a failed save or delete puts a sentence here.
    failure_ = new QLabel(this);
    failure_->setWordWrap(true);
    failure_->setForegroundRole(QPalette::PlaceholderText);
    failure_->hide();
    stack->addWidget(failure_);

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    // The keyboard goes from tile to tile; the scroll area itself is no stop on the way.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->viewport()->setAutoFillBackground(false);
    stack->addWidget(scroll_, 1);

    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (onBack_) onBack_();
    });
    connect(addCard_, &QAbstractButton::clicked, this, [this] { addCard(); });
    preferencesWatch_ = preferences_.observeChanges([this] { refresh(false); });
    setColorScheme(ui_kit::colorSchemeOf(palette()));
    refresh(true);
}

InsightLibraryView::~InsightLibraryView() {
    delete editor_.data();
}

void InsightLibraryView::setColorScheme(ui_kit::ColorScheme scheme) {
    back_->setColorScheme(scheme);
    reset_->setColorScheme(scheme);
}

void InsightLibraryView::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    for (auto* tile : tiles_) tile->setReduceTransparency(reduce);
    back_->setReduceTransparency(reduce);
    reset_->setReduceTransparency(reduce);
}

SessionComponentEditor* InsightLibraryView::editor() const {
    return editor_.data();
}

QAbstractButton& InsightLibraryView::backButton() const {
    return *back_;
}

QAbstractButton& InsightLibraryView::addCardButton() const {
    return *addCard_;
}

QString InsightLibraryView::failureText() const {
    return failure_->isVisibleTo(this) ? failure_->text() : QString();
}

void InsightLibraryView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Retired sample cards leave the stored lists whenever the page shows; the page hears the
    // change like any other.
    pruneDefaultLayout(owner_, preferences_);
}

std::vector<InsightLibraryView::ShownTile> InsightLibraryView::readTiles() const {
    const auto board = accountDefaultBoard(owner_, preferences_);
    std::vector<ShownTile> result;
    for (auto& entry : loadTemplates(owner_, std::nullopt, preferences_)) {
        const auto tint = cardTint(board, entry);
        result.push_back({std::move(entry), tint});
    }
    return result;
}

void InsightLibraryView::refresh(bool force) {
    // Reading the library may store the account's prompts, whose change calls here again.
    if (refreshing_) return;
    refreshing_ = true;
    auto tiles = readTiles();
    refreshing_ = false;
    if (!force && tiles == shown_) return;
    if (force) ++revision_;
    shown_ = std::move(tiles);

    // The keyboard stays on the same card, or the one that took a removed card's place.
    std::optional<std::size_t> focused;
    const auto* focus = QApplication::focusWidget();
    for (std::size_t index = 0; index < tiles_.size(); ++index) {
        // The tile itself, or its menu button after the menu closed.
        if (focus != nullptr && (focus == tiles_[index] || tiles_[index]->isAncestorOf(focus))) focused = index;
    }
    std::optional<Uuid> focusedID;
    if (focused) focusedID = tiles_[*focused]->insightTemplate().id;

    std::vector<InsightPickerTile*> made;
    for (const auto& shown : shown_) {
        const auto entry = shown.insightTemplate;
        made.push_back(new InsightPickerTile(
            entry, shown.tint, QString::fromUtf8(kTileHint), [this, entry] { remove(entry); },
            [this, entry] { edit(entry); }));
    }
    for (auto* tile : made) tile->setReduceTransparency(reduceTransparency_);
    tiles_ = made;
    grid_ = new InsightTileGrid(std::move(made));
    // The old grid may be running the click or the menu that led here: it goes once that ends.
    if (auto* old = scroll_->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    scroll_->setWidget(grid_);
    grid_->setAutoFillBackground(false);

    if (!focused || tiles_.empty()) return;
    auto next = std::find_if(tiles_.begin(), tiles_.end(),
                             [&](const InsightPickerTile* tile) { return tile->insightTemplate().id == *focusedID; });
    if (next == tiles_.end())
        next = tiles_.begin() + static_cast<std::ptrdiff_t>(std::min(*focused, tiles_.size() - 1));
    (*next)->setFocus(Qt::OtherFocusReason);
}

void InsightLibraryView::addCard() {
    edit(model::InsightTemplate::makeNew());
}

void InsightLibraryView::edit(const model::InsightTemplate& insightTemplate) {
    if (editor_) return;
    const auto tint = cardTint(accountDefaultBoard(owner_, preferences_), insightTemplate);
    editor_ = new SessionComponentEditor(
        *window(), insightTemplate, tint, false,
        [this](const model::InsightTemplate& saved, model::SessionHeaderTint chosen) { save(saved, chosen); });
    editor_->setReduceTransparency(reduceTransparency_);
    connect(editor_, &SessionComponentEditor::closed, this, [this] {
        editor_->deleteLater();
        editor_ = nullptr;
    });
    editor_->present();
}

void InsightLibraryView::save(const model::InsightTemplate& insightTemplate, model::SessionHeaderTint tint) {
    if (!saveTemplate(insightTemplate, owner_, preferences_)) {
        showFailure(QStringLiteral("The card couldn\u2019t be saved."));
        refresh(true);
        return;
    }
    // The default board keeps the card's look, whether or not a tile of it stands there. A board
    // that cannot be written keeps its old look; the card itself is stored.
    (void)rememberCardLook(insightTemplate, tint, owner_, preferences_);
    showFailure({});
    refresh(true);
}

void InsightLibraryView::remove(const model::InsightTemplate& insightTemplate) {
    (void)deleteTemplate(insightTemplate.id, owner_, preferences_);
    refresh(true);
    // A delete that could not rewrite the stored list has still hidden the card; only a card
    // still listed was not deleted.
    const bool listed = std::any_of(shown_.begin(), shown_.end(), [&](const ShownTile& shown) {
        return shown.insightTemplate.id == insightTemplate.id;
    });
    showFailure(listed ? QStringLiteral("The card couldn\u2019t be deleted.") : QString());
}

void InsightLibraryView::showFailure(const QString& text) {
    failure_->setText(text);
    failure_->setVisible(!text.isEmpty());
}

}  // namespace rizi::card_library
