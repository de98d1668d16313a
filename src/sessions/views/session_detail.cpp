#include "sessions/views/session_detail.hpp"

#include <QAbstractButton>
#include <QAction>
#include <QBoxLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

#include "base/clock.hpp"
#include "card_library/card_library.hpp"
#include "insights/insight_generation_coordinator.hpp"
#include "model/model_clock.hpp"
#include "model/transcription_session.hpp"
#include "sessions/session_page_rules.hpp"
#include "sessions/views/rename_session_sheet.hpp"
#include "sessions/views/transcript_search_bar.hpp"
#include "ui_kit/views/decoration.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/keyboard_navigation.hpp"
#include "ui_kit/views/sheet_overlay.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::sessions {

namespace {

using DetailMeasures = SessionPageMeasures;

int detailPoints(double value) {
    return static_cast<int>(value + 0.5);
}

// The session's title: one line, and the first thing in the header row to give up width, cut at
// the end with "…" (a push button would cut it at both ends). Its text stays whole for
// assistive technologies.
class DetailTitleButton final : public QPushButton {
public:
    explicit DetailTitleButton(QWidget* parent) : QPushButton(parent) {
        setFlat(true);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    [[nodiscard]] QSize minimumSizeHint() const override {
        return {fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) + 2 * kTitleInset,
                QPushButton::minimumSizeHint().height()};
    }
    [[nodiscard]] QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()) + 2 * kTitleInset, QPushButton::sizeHint().height()};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::ButtonText));
        const QRect room = rect().adjusted(kTitleInset, 0, -kTitleInset, 0);
        painter.drawText(room, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(text(), Qt::ElideRight, room.width()));
    }

private:
    static constexpr int kTitleInset = 2;  // keeps the first and last glyph off the focus ring
};

// The pencil beside the title: an icon-only button in the secondary colour.
class DetailPencilButton final : public QAbstractButton {
public:
    explicit DetailPencilButton(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Rename"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int side = detailPoints(DetailMeasures::kPencilFontSize + 5.0);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pencil about as tall as a 17-point glyph, leaning right: the body and its point.
        const double size = DetailMeasures::kPencilFontSize * 0.8;
        painter.translate(QRectF(rect()).center());
        painter.rotate(45.0);
        QPainterPath body;
        body.moveTo(0.0, -size / 2.0);
        body.lineTo(0.0, size / 2.0 - 3.0);
        QPainterPath tip;
        tip.moveTo(-2.2, size / 2.0 - 4.0);
        tip.lineTo(0.0, size / 2.0);
        tip.lineTo(2.2, size / 2.0 - 4.0);
        tip.closeSubpath();
        QColor colour = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
        if (isDown()) colour.setAlphaF(colour.alphaF() * 0.6);
        painter.fillPath(ui_kit::roundStroke(body, 4.0), colour);
        painter.fillPath(tip, colour);
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace

SessionDetail::SessionDetail(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                             std::shared_ptr<model::TranscriptionSession> session, double headerTrailingInset,
                             QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      animations_(animations),
      session_(std::move(session)),
      headerTrailingInset_(headerTrailingInset),
      recordWatch_(animations.executor(), [this] { followChange(); }) {
    RIZI_EXPECTS(session_ != nullptr);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto* page = new QWidget(this);
    pageLayout_ = new QVBoxLayout(page);
    pageLayout_->setSpacing(detailPoints(DetailMeasures::kSpacing));
    outer->addWidget(page, 1);

    // The header: the title and the pencil, a flexible gap, and the find bar when it fits here.
    headerRow_ = new QWidget(page);
    headerLayout_ = new QHBoxLayout(headerRow_);
    auto* titles = new QHBoxLayout();
    titles->setSpacing(detailPoints(DetailMeasures::kTitleSpacing));
    auto* title = new DetailTitleButton(headerRow_);
    title->setFont(ui_kit::systemFont(DetailMeasures::kTitleFontSize, QFont::DemiBold));
    title->setToolTip(QStringLiteral("Rename session"));
    title->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* renameAction = new QAction(QStringLiteral("Rename"), title);
    title->addAction(renameAction);
    connect(renameAction, &QAction::triggered, this, [this] { beginRename(); });
    connect(title, &QAbstractButton::clicked, this, [this] { beginRename(); });
    titleButton_ = title;
    auto* pencil = new DetailPencilButton(headerRow_);
    pencil->setToolTip(QStringLiteral("Rename session"));
    connect(pencil, &QAbstractButton::clicked, this, [this] { beginRename(); });
    pencilButton_ = pencil;
    titles->addWidget(title, 1);
    titles->addWidget(pencil);
    headerLayout_->addLayout(titles);
    headerLayout_->addSpacerItem(new QSpacerItem(detailPoints(DetailMeasures::kHeaderMinimumSpacer), 0,
                                                 QSizePolicy::Expanding, QSizePolicy::Minimum));
    inlineSearchSlot_ = new QWidget(headerRow_);
    auto* inlineLayout = new QHBoxLayout(inlineSearchSlot_);
    inlineLayout->setContentsMargins(0, 0, detailPoints(DetailMeasures::kSearchBarTrailingPadding), 0);
    headerLayout_->addWidget(inlineSearchSlot_);
    pageLayout_->addWidget(headerRow_);

    searchRow_ = new QWidget(page);
    auto* rowLayout = new QHBoxLayout(searchRow_);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addStretch(0);  // the bar goes before it, at most 360 wide, from the leading edge
    pageLayout_->addWidget(searchRow_);

    loading_ = new QLabel(QStringLiteral("Loading session…"), page);
    loading_->setAlignment(Qt::AlignCenter);
    pageLayout_->addWidget(loading_, 1);

    // The clear band for the recording controls, under the page's padding.
    band_ = new QWidget(this);
    band_->setFixedHeight(detailPoints(DetailMeasures::kRecordingBandHeight));
    ui_kit::makeDecoration(*band_);
    outer->addWidget(band_);
    bandPadding_ = new QWidget(this);
    bandPadding_->setFixedHeight(detailPoints(DetailMeasures::kRecordingBandBottomPadding));
    ui_kit::makeDecoration(*bandPadding_);
    outer->addWidget(bandPadding_);

    buildRenameSheet();
    makeSearch();
    sessionsWatch_ = workspace_.sessionsChanged().connect([this] { followChange(); });
    watchSession();
    watchedData_ = session_->analysisData();
    refresh();
    startContentTask();
}

SessionDetail::~SessionDetail() {
    // The task unwinds on the main executor at its next step, touching nothing of this page.
    contentTask_.cancel();
}

void SessionDetail::buildRenameSheet() {
    rename_ = new RenameSessionSheet(*this);
    connect(rename_, &RenameSessionSheet::saved, this, [this](const QString& name) {
        // Without an open notebook the workspace does nothing; it saves and reloads the lists.
        if (workspace_.notebookSessions().mainContext() == nullptr) return;
        workspace_.sessionActions().renameSession(session_, name.toStdString());
    });
}

void SessionDetail::makeSearch() {
    // The bar holds the state by reference, so a fresh state comes with a fresh bar.
    searchWatches_.clear();
    delete searchBar_;
    search_ = std::make_unique<TranscriptSearchState>();
    searchBar_ = new TranscriptSearchBar(*search_, items_, this);
    searchBar_->setColorScheme(scheme_);
    searchBar_->hide();
    placement_ = SearchBarPlacement::none;
    searchWatches_.push_back(search_->expandedChanged.connect([this] { placeSearchBar(); }));
    searchWatches_.push_back(search_->queryChanged.connect([this] {
        search_->selectFirstResult(items_);
        passSearchToBoard();
    }));
    searchWatches_.push_back(search_->selectedResultChanged.connect([this] { passSearchToBoard(); }));
    searchWatches_.push_back(search_->navigationRequested.connect([this] {
        if (board_ != nullptr) board_->transcriptSearch().scrollToSelectedResult();
    }));
    // A click in the find bar does not send the expanded transcript back.
    if (board_ != nullptr) board_->setOutsideClickIgnored(searchBar_);
}

void SessionDetail::passSearchToBoard() {
    if (board_ != nullptr) board_->transcriptSearch().set(search_->query(), search_->selectedResult());
}

void SessionDetail::watchSession() {
    // What the page and its board show of the record; a card that a service writes into the
    // session reaches the board this way. Its lines come through the transcript's revisions.
    using Property = model::TranscriptionSession::Property;
    recordWatch_.clear();
    recordWatch_.watch(
        session_,
        {Property::customName, Property::isActive, Property::analysisData, Property::analysisStateRawValue,
         Property::analysisErrorMessage, Property::transcriptionProcessingStateRawValue,
         Property::transcriptionErrorMessage, Property::diarizationStateRawValue, Property::diarizationErrorMessage,
         Property::speakerDiarizationData, Property::transcriptRetentionPolicyRawValue,
         Property::transcriptRetentionStartedAt, Property::transcriptShreddedAt, Property::folderMemberships});
    auto& observation = session_->transcriptObservation();
    revisionWatch_ = observation.revisionChanged.connect([this] { refreshItems(); });
    presentationWatch_ = observation.presentationChanged.connect([this] { refreshItems(); });
}

void SessionDetail::setSession(std::shared_ptr<model::TranscriptionSession> session) {
    RIZI_EXPECTS(session != nullptr);
    const bool another = session->id() != session_->id();
    session_ = std::move(session);
    watchSession();
    if (another) {
        // A different session in place: its search and its loading start afresh.
        cancelRename();
        contentReady_ = false;
        showedContent_ = false;
        items_.clear();
        makeSearch();
    }
    watchedData_ = session_->analysisData();
    refresh();
    startContentTask();
}

void SessionDetail::setHeaderTrailingInset(double inset) {
    if (inset == headerTrailingInset_) return;
    headerTrailingInset_ = inset;
    refresh();
}

void SessionDetail::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    static_cast<DetailPencilButton*>(pencilButton_)->setColorScheme(scheme);
    searchBar_->setColorScheme(scheme);
    if (board_ != nullptr) board_->setSurfaceSetting({.scheme = scheme});
}

bool SessionDetail::showsContent() const {
    return contentReady_ && session_->insightCacheIsCurrent();
}

double SessionDetail::bottomPadding() const {
    return sessionPageBottomPadding(*session_, workspace_.recordingProgress().isFinishingRecording());
}

void SessionDetail::followChange() {
    // The content task follows the stored cards: new bytes start it again, without the pause
    // once the page has shown its content.
    if (session_->analysisData() != watchedData_) {
        watchedData_ = session_->analysisData();
        startContentTask();
    }
    refresh();
}

void SessionDetail::startContentTask() {
    contentTask_.cancel();
    contentTask_ = spawn(animations_.executor(), prepareContent(session_, !contentReady_));
}

Task<void> SessionDetail::prepareContent(std::shared_ptr<model::TranscriptionSession> session, bool pause) {
    // A cancelled task stops at its next await and never reaches the lines after it.
    if (pause) co_await animations_.clock().sleep(seconds(DetailMeasures::kLoadingPause));
    co_await session->warmInsightCache(workspace_.decodingExecutor(), workspace_.decodingLimiter());
    contentReady_ = true;
    refreshContent();
}

void SessionDetail::refresh() {
    titleButton_->setText(QString::fromStdString(session_->displayTitle()));
    placeHeader();
    pageLayout_->setContentsMargins(detailPoints(DetailMeasures::kHorizontalPadding),
                                    detailPoints(DetailMeasures::kTopPadding),
                                    detailPoints(DetailMeasures::kHorizontalPadding), detailPoints(bottomPadding()));
    const bool recordingExists = workspace_.recordingProgress().recording() != nullptr;
    band_->setVisible(recordingExists);
    bandPadding_->setVisible(recordingExists);
    refreshItems();
    refreshContent();
    placeSearchBar();
    publishAnchor();
}

void SessionDetail::refreshItems() {
    if (!session_->isActive() && !session_->preparedPresentation()) requestPreparedTranscript();
    // The board reads the session's cards: only once they are decoded, so that reading never
    // decodes them on the main thread.
    if (board_ != nullptr && board_->state().inputs().session == session_ && showsContent()) board_->refresh();
    auto items = sessionSearchItems(*session_);
    if (items == items_) return;
    items_ = std::move(items);
    searchBar_->setItems(items_);
    if (search_->hasQuery() && search_->keepSelectionAmongResults(items_) && board_ != nullptr)
        board_->transcriptSearch().scrollToSelectedResult();
}

// A finished session's lines are shown as prepared for analysis (speakers attributed); until that
// preparation exists for the current transcript it is asked for once per transcript state.
void SessionDetail::requestPreparedTranscript() {
    auto* context = workspace_.notebookSessions().mainContext();
    if (context == nullptr || !session_->isTranscriptAvailable(model::modelNow())) return;
    auto stamp = session_->analysisSourceStamp();
    if (requestedFor_ == session_->id() && requestedStamp_ == stamp) return;
    requestedFor_ = session_->id();
    requestedStamp_ = std::move(stamp);
    workspace_.cards().prepareTranscript(session_, *context);
}

bool SessionDetail::ensureBoard() {
    // A board being built may store preferences (its first layout, the library's prompts), and
    // the page hears that: the board under construction is the page's board, not a second one.
    if (buildingBoard_) return false;
    auto* preferences = workspace_.preferences();
    const bool wanted = preferences != nullptr;
    if (board_ != nullptr && (!wanted || board_->state().inputs().session != session_)) {
        delete board_;
        board_ = nullptr;
    }
    if (!wanted) return false;
    if (board_ == nullptr) {
        tile_board::TileBoardState::Inputs inputs;
        inputs.session = session_;
        inputs.context = workspace_.notebookSessions().mainContext();
        tile_board::SessionTileBoard::Actions actions;
        actions.expandFeedback = [this] {
            workspace_.sessionActions().playInterfaceSound(ui_kit::InterfaceSounds::Effect::cardExpand);
        };
        actions.playInterfaceSound = [this](ui_kit::InterfaceSounds::Effect effect) {
            workspace_.sessionActions().playInterfaceSound(effect);
        };
        actions.requestCard = [this](const model::InsightTemplate& insightTemplate) {
            if (auto* context = workspace_.notebookSessions().mainContext())
                workspace_.cards().generateBoardCard(insightTemplate, session_, *context, false);
        };
        actions.refreshBoardCard = [this](const model::InsightTemplate& insightTemplate) {
            if (auto* context = workspace_.notebookSessions().mainContext())
                workspace_.cards().refreshBoardCard(insightTemplate, session_, *context);
        };
        actions.regenerateCard = [this](const std::string&, const model::InsightTemplate& edited,
                                        const std::optional<model::SessionInsightCard>&) {
            if (auto* context = workspace_.notebookSessions().mainContext())
                workspace_.cards().generateBoardCard(edited, session_, *context, true);
        };
        actions.retryCard = [this](const std::string& tileID) { retryBoardCard(tileID); };
        // The find bar is out exactly while the transcript fills the board.
        actions.transcriptFillsBoardChanged = [this](bool fills) { search_->setExpanded(fills); };
        buildingBoard_ = true;
        board_ =
            new tile_board::SessionTileBoard(std::move(inputs), *preferences, animations_, std::move(actions), this);
        buildingBoard_ = false;
        board_->setSurfaceSetting({.scheme = scheme_});
        board_->setOutsideClickIgnored(searchBar_);
        board_->hide();
        pageLayout_->insertWidget(pageLayout_->indexOf(loading_) + 1, board_, 1);
        search_->setExpanded(board_->state().transcriptFillsBoard());
        passSearchToBoard();
    }
    const auto recording = workspace_.recordingProgress().recording();
    board_->state().setStoppingRecording(workspace_.recordingProgress().isFinishingRecording() && recording &&
                                         recording->id() == session_->id());
    board_->refresh();
    return true;
}

// A failed or stale card of the board, generated again with its template as the library has it.
void SessionDetail::retryBoardCard(const std::string& tileID) {
    auto* context = workspace_.notebookSessions().mainContext();
    auto* preferences = workspace_.preferences();
    if (context == nullptr || preferences == nullptr) return;
    for (const auto& insightTemplate :
         card_library::loadTemplates(session_->ownerUserID(), std::nullopt, *preferences)) {
        if (insights::insightTileID(insightTemplate) != tileID) continue;
        workspace_.cards().generateBoardCard(insightTemplate, session_, *context, true);
        return;
    }
}

void SessionDetail::refreshContent() {
    const bool shows = showsContent();
    const bool boardShown = shows && ensureBoard();
    loading_->setVisible(!shows);
    if (board_ != nullptr) board_->setVisible(boardShown);
    if (!boardShown && search_->isExpanded()) search_->setExpanded(false);
    showedContent_ = shows;
}

void SessionDetail::placeSearchBar() {
    SearchBarPlacement placement = SearchBarPlacement::none;
    if (search_->isExpanded())
        placement = headerTrailingInset_ > 0.0 ? SearchBarPlacement::ownRow : SearchBarPlacement::besideTitle;
    if (placement != placement_) {
        placement_ = placement;
        const int width = detailPoints(DetailMeasures::kSearchBarWidth);
        if (placement == SearchBarPlacement::besideTitle) {
            inlineSearchSlot_->layout()->addWidget(searchBar_);
            searchBar_->setMinimumWidth(width);
            searchBar_->setMaximumWidth(width);
        } else if (placement == SearchBarPlacement::ownRow) {
            static_cast<QBoxLayout*>(searchRow_->layout())->insertWidget(0, searchBar_, 1);
            searchBar_->setMinimumWidth(0);
            searchBar_->setMaximumWidth(width);
        }
        searchBar_->setVisible(placement != SearchBarPlacement::none);
    }
    inlineSearchSlot_->setVisible(placement == SearchBarPlacement::besideTitle);
    searchRow_->setVisible(placement == SearchBarPlacement::ownRow);
}

std::optional<QRect> SessionDetail::recordingControlsAnchor() const {
    const auto recording = workspace_.recordingProgress().recording();
    if (!recording || recording->id() != session_->id()) return std::nullopt;
    return band_->geometry();
}

void SessionDetail::publishAnchor() {
    auto anchor = recordingControlsAnchor();
    if (anchor == publishedAnchor_) return;
    publishedAnchor_ = anchor;
    Q_EMIT recordingControlsAnchorChanged();
}

int SessionDetail::leastHeight() const {
    // The rows as the page's layout stacks them; the board (or its loading text) takes the rest.
    const QMargins margins = pageLayout_->contentsMargins();
    const int spacing = pageLayout_->spacing();
    int least = margins.top() + margins.bottom() + headerRow_->sizeHint().height() + spacing;
    if (searchRow_->isVisibleTo(this)) least += searchRow_->sizeHint().height() + spacing;
    if (band_->isVisibleTo(this)) least += band_->minimumHeight() + bandPadding_->minimumHeight();
    return least + detailPoints(tile_board::SessionTileBoardGeometry::kLeastHeight);
}

void SessionDetail::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeHeader();
    publishAnchor();
}

void SessionDetail::placeHeader() {
    // The host's control stands over the header's trailing end. Where that leaves the title too
    // little room (a narrow window), the title row goes under the control instead of beside it.
    const int inset = detailPoints(headerTrailingInset_);
    const int room = width() - 2 * detailPoints(DetailMeasures::kHorizontalPadding) - inset;
    const bool under = inset > 0 && room < detailPoints(DetailMeasures::kTitleMinimumWidth);
    const int controlHeight = detailPoints(DetailMeasures::kHeaderMinimumHeight);
    headerLayout_->setContentsMargins(0, under ? controlHeight : 0, under ? 0 : inset, 0);
    headerRow_->setMinimumHeight(inset > 0 ? controlHeight : 0);
}

void SessionDetail::beginRename() {
    rename_->present(QString::fromStdString(session_->displayTitle()));
}

void SessionDetail::saveRename() {
    rename_->save();
}

void SessionDetail::cancelRename() {
    rename_->cancel();
}

}  // namespace rizi::sessions
