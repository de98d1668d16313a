#include "tile_board/views/session_tile_body.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCoreApplication>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <unordered_map>
#include <utility>

#include "base/unicode.hpp"
#include "card_library/views/insight_rich_text_view.hpp"
#include "card_library/views/insight_text_editor.hpp"
#include "tile_board/tile_board_state.hpp"
#include "tile_board/transcript_highlight.hpp"
#include "tile_board/up_next_board_content.hpp"
#include "tile_board/views/board_card_editing.hpp"
#include "tile_board/views/board_transcript_search.hpp"
#include "tile_board/views/session_tile_header.hpp"
#include "tile_board/views/session_tile_surface.hpp"
#include "tile_board/views/tile_board_host.hpp"
#include "tile_board/views/transcript_pill.hpp"
#include "ui_kit/session_header_tint_color.hpp"
#include "ui_kit/views/card_loading_border.hpp"
#include "ui_kit/views/continuous_corners.hpp"
#include "ui_kit/views/image_effects.hpp"
#include "ui_kit/views/markdown_text.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::tile_board {
namespace {

constexpr int kTileBodyHeaderPadding = 16;
constexpr int kTileBodyContentPadding = 16;
constexpr double kTileBodyBorderOpacity = 0.16;
constexpr double kTileBodyDividerOpacity = 0.5;
constexpr double kTileBodyLoadingCycle = 3.2;
constexpr int kTileBodyEditButtonInset = 12;

struct TileBodyStep {
    const char* name;
    int columns;
    int rows;
};

constexpr TileBodyStep kTileBodySteps[] = {
    {"Make wider", 1, 0}, {"Make narrower", -1, 0}, {"Make taller", 0, 1}, {"Make shorter", 0, -1}};

// The tile's element for assistive technology: its title, its size, and the named actions.
class TileBodyAccessible final : public QAccessibleWidget {
public:
    explicit TileBodyAccessible(SessionTileBody* body) : QAccessibleWidget(body, QAccessible::Grouping), body_(body) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value) return body_->accessibleValue();
        return QAccessibleWidget::text(kind);
    }
    [[nodiscard]] QStringList actionNames() const override {
        QStringList names;
        for (const auto& name : sessionTileActionNames()) names.push_back(name);
        return names;
    }
    void doAction(const QString& name) override { body_->triggerAction(name); }
    [[nodiscard]] QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

private:
    SessionTileBody* body_;
};

QAccessibleInterface* tileBodyAccessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("rizi::tile_board::SessionTileBody") && object->isWidgetType())
        return new TileBodyAccessible(static_cast<SessionTileBody*>(object));
    return nullptr;
}

// Ill-formed bytes read as U+FFFD before both the highlight search and Qt see the text, so the
// highlight offsets and the label's characters cannot drift apart.
std::string wellFormedText(const std::string& text) {
    return unicode::isWellFormedUtf8(text) ? text : unicode::fromScalars(unicode::scalars(text));
}

// What a line's label shows of it.
bool showsAlike(const model::TranscriptItem& a, const model::TranscriptItem& b) {
    return a.text == b.text && a.speaker == b.speaker && a.isPartial == b.isPartial;
}

QLabel* makeTranscriptLineLabel(QWidget& host) {
    auto* line = new QLabel(&host);
    line->setObjectName(QStringLiteral("transcript-line"));
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setFont(ui_kit::systemFont(15, QFont::Normal));
    line->setContentsMargins(4, 4, 4, 4);
    return line;
}

// Partial lines are dimmed.
void showTranscriptLine(QLabel& line, const model::TranscriptItem& item, ui_kit::ColorScheme scheme,
                        const std::string& query) {
    line.setProperty("lineID", QString::fromStdString(item.id.toString()));
    line.setProperty("speaker", QString::fromStdString(item.speaker));
    line.setProperty("lineText", QString::fromStdString(wellFormedText(item.text)));
    QPalette palette = line.palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(item.isPartial ? ui_kit::secondaryForeground(scheme)
                                                                           : ui_kit::primaryForeground(scheme)));
    line.setPalette(palette);
    showTranscriptLineQuery(line, query);
}

// The transcript content that is its lines' labels (not a state's sentence or the indicator).
bool listsTranscriptLines(const SessionTileBody::Content& content) {
    return content.kind == SessionTileBody::Content::Kind::transcript && !(!content.recording && content.shredded) &&
           content.lines && !content.lines->empty();
}

}  // namespace

QLabel* tileBodySecondaryText(const QString& text, ui_kit::ColorScheme scheme, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::secondaryForeground(scheme)));
    label->setPalette(palette);
    return label;
}

void addTranscriptPreparing(QBoxLayout& layout, QWidget& host) {
    auto* spinner = new QProgressBar(&host);
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    layout.addWidget(spinner, 0, Qt::AlignCenter);
}

void addTranscriptLineLabels(QBoxLayout& layout, QWidget& host, const std::vector<model::TranscriptItem>& lines,
                             ui_kit::ColorScheme scheme, const std::string& query) {
    for (const auto& item : lines) {
        auto* line = makeTranscriptLineLabel(host);
        showTranscriptLine(*line, item, scheme, query);
        layout.addWidget(line);
    }
}

bool updateTranscriptLineLabels(QBoxLayout& layout, QWidget& host, const std::vector<QLabel*>& labels,
                                const std::vector<model::TranscriptItem>& before,
                                const std::vector<model::TranscriptItem>& after, ui_kit::ColorScheme scheme,
                                const std::string& query) {
    if (labels.size() != before.size()) return false;
    const QString shownQuery = QString::fromStdString(query);
    std::vector<QLabel*> placed(after.size(), nullptr);
    std::vector<bool> made(after.size(), false);
    std::vector<bool> kept(before.size(), false);
    // Where each earlier line stood, looked up only once a line is not where it was.
    std::optional<std::unordered_map<Uuid, std::size_t>> earlier;
    // Kept labels keep their order: a line found before this one's place is shown anew.
    std::size_t next = 0;
    for (std::size_t at = 0; at < after.size(); ++at) {
        const auto& item = after[at];
        std::optional<std::size_t> found;
        if (next < before.size() && before[next].id == item.id) {
            found = next;
        } else {
            if (!earlier) {
                earlier.emplace();
                for (std::size_t i = 0; i < before.size(); ++i) earlier->emplace(before[i].id, i);
            }
            if (const auto it = earlier->find(item.id); it != earlier->end() && it->second >= next) found = it->second;
        }
        if (!found) {
            placed[at] = makeTranscriptLineLabel(host);
            made[at] = true;
            showTranscriptLine(*placed[at], item, scheme, query);
            continue;
        }
        next = *found + 1;
        kept[*found] = true;
        QLabel* label = labels[*found];
        if (!showsAlike(before[*found], item))
            showTranscriptLine(*label, item, scheme, query);
        else if (label->property("shownQuery").toString() != shownQuery)
            showTranscriptLineQuery(*label, query);
        placed[at] = label;
    }
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (kept[i]) continue;
        layout.removeWidget(labels[i]);
        delete labels[i];
    }
    // In order of place, so each index counts the labels above it; shown now rather than on the
    // next turn of the event loop, so that the layout counts them at once.
    for (std::size_t at = 0; at < after.size(); ++at) {
        if (!made[at]) continue;
        layout.insertWidget(static_cast<int>(at), placed[at]);
        placed[at]->show();
    }
    // The host's children are read in order too (assistive technology, the tests): a new label
    // above a kept one moves to its place there. New labels after the last kept one already are.
    std::size_t tail = after.size();
    while (tail > 0 && made[tail - 1]) --tail;
    for (std::size_t at = tail; at-- > 0;)
        if (made[at]) placed[at]->stackUnder(placed[at + 1]);
    return true;
}

void showTranscriptLineQuery(QLabel& line, const std::string& query) {
    // Kept with the label, so that an update in place marks a kept line again only for a new query.
    line.setProperty("shownQuery", QString::fromStdString(query));
    const QString speaker = line.property("speaker").toString();
    const QString text = line.property("lineText").toString();
    const QString prefix = speaker.isEmpty() ? QString() : speaker + QStringLiteral(": ");
    const auto ranges = transcriptHighlightUtf16Ranges(text.toStdString(), query);
    if (ranges.empty()) {
        line.setTextFormat(Qt::PlainText);
        line.setText(prefix + text);
        return;
    }
    // Every occurrence of the query in the words (not the speaker) on yellow, in black.
    QString html = prefix.toHtmlEscaped();
    qsizetype at = 0;
    for (const auto& range : ranges) {
        if (range.start < at || range.length <= 0 || range.start + range.length > text.size()) continue;
        html += text.mid(at, range.start - at).toHtmlEscaped();
        html += QStringLiteral("<span style=\"background-color:#ffff00; color:#000000\">") +
                text.mid(range.start, range.length).toHtmlEscaped() + QStringLiteral("</span>");
        at = range.start + range.length;
    }
    html += text.mid(at).toHtmlEscaped();
    line.setTextFormat(Qt::RichText);
    line.setText(html.replace(QLatin1Char('\n'), QStringLiteral("<br>")));
}

const std::vector<QString>& sessionTileActionNames() {
    static const std::vector<QString> names = [] {
        std::vector<QString> result;
        for (const auto& step : kTileBodySteps) result.push_back(QString::fromLatin1(step.name));
        return result;
    }();
    return names;
}

SessionTileBody::SessionTileBody(TileBoardHost& board, model::SessionTileLayout::Tile tile, QWidget* parent)
    : QWidget(parent), board_(board), tile_(std::move(tile)) {
    static const bool installed = [] {
        QAccessible::installFactory(tileBodyAccessibleFactory);
        return true;
    }();
    (void)installed;
    setObjectName(QString::fromStdString("session-" + tile_.id));
    setAttribute(Qt::WA_TranslucentBackground);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(static_cast<int>(kSessionTileHeaderHeight));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(kTileBodyHeaderPadding, 0, kTileBodyHeaderPadding, 0);
    headerLayout->setSpacing(8);
    header_ = new SessionTileHeader(board_.animations(), board_.headerActions(), header);
    titleLabel_ = &header_->titleLabel();
    headerLayout->addWidget(header_, 1);
    layout->addWidget(header);
    // The divider is painted at the header's bottom edge; the content starts just below it.
    layout->addSpacing(1);

    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    // Transparent by not filling, not by a style sheet: a style sheet fixes the colours of the
    // scroll bar when it is first shown, and a later change of scheme would not reach them.
    scroll_->setAutoFillBackground(false);
    // The content takes what the header leaves, down to nothing on a very short tile, so it is
    // never laid over the header.
    scroll_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    layout->addWidget(scroll_, 1);

    border_ = new ui_kit::CardLoadingBorder(board_.animations(), *this);
    border_->setCornerRadius(kSessionTileCornerRadius);
    border_->setCycleDuration(kTileBodyLoadingCycle);

    // Over the content at the bottom-trailing corner, placed on every resize.
    editButton_ = new card_library::InsightEditButton([this] { board_.cardEditing().begin(tile_.id); }, this);
    editButton_->hide();
}

QString SessionTileBody::accessibleValue() const {
    QString value = loading_ ? QStringLiteral("Loading. ") : QString();
    if (board_.state().expandedID == tile_.id) return value + QStringLiteral("Expanded for reading");
    // The plural words stay for a span of 1, as they always read.
    return value + QString::number(tile_.columnSpan) + QStringLiteral(" columns, ") + QString::number(tile_.rowSpan) +
           QStringLiteral(" rows");
}

bool SessionTileBody::triggerAction(const QString& name) {
    for (const auto& step : kTileBodySteps) {
        if (name != QLatin1String(step.name)) continue;
        board_.stepResize(tile_.id, step.columns, step.rows);
        return true;
    }
    return false;
}

void SessionTileBody::setState(model::SessionTileLayout::Tile tile, std::string title, model::SessionHeaderTint tint,
                               bool loading, Content content) {
    tile_ = std::move(tile);
    if (title != title_) {
        title_ = std::move(title);
        titleLabel_->setText(QString::fromStdString(title_));
        setAccessibleName(QString::fromStdString(title_));
        scroll_->setAccessibleName(QString::fromStdString(title_) + QStringLiteral(" content"));
    }
    header_->setState(sessionTileHeaderState(board_, tile_.id, title_));
    tint_ = tint;
    loading_ = loading;
    const auto colour = ui_kit::sessionHeaderTintColor(tint_);
    border_->setColor(colour ? ui_kit::toQColor(*colour) : QColor(Qt::white));
    border_->setLoading(loading_);
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(board_.surfaceSetting().scheme)));
    titleLabel_->setPalette(palette);
    editButton_->setLook(board_.surfaceSetting().scheme, board_.surfaceSetting().reduceTransparency);
    // The content's labels carry their scheme's colours: a new scheme builds them again.
    const auto scheme = board_.surfaceSetting().scheme;
    if (content_ != content || contentScheme_ != scheme) {
        const bool revision = content_ && contentScheme_ == scheme && listsTranscriptLines(*content_) &&
                              listsTranscriptLines(content) && content_->recording == content.recording;
        auto before = std::exchange(content_, std::move(content));
        contentScheme_ = scheme;
        if (revision)
            showTranscriptRevision(*before->lines);
        else
            rebuildContent();
    }
    // Only a new surface is drawn again: the tile is see-through, so drawing it draws the room
    // behind it too, and the board sets every tile's state on each revision of the transcript.
    // The children (header, content, border) draw their own changes.
    if (surface_.isNull() || !(currentSurfaceKey() == surfaceKey_)) QWidget::update();
}

void SessionTileBody::rebuildContent() {
    QWidget* widget = content_->kind == Content::Kind::transcript ? makeTranscriptContent() : makeCardContent();
    // The old content may be running the click that led here (a retry): it goes once that ends.
    if (auto* old = scroll_->takeWidget()) old->deleteLater();
    scroll_->setWidget(widget);
    // After setWidget, which turns filling on: the content stands on the tile's surface.
    widget->setAutoFillBackground(false);
    if (content_->kind == Content::Kind::transcript) board_.transcriptSearch().contentShown(*scroll_);
}

void SessionTileBody::showTranscriptRevision(const std::vector<model::TranscriptItem>& before) {
    auto* host = scroll_->widget();
    auto* layout = host != nullptr ? qobject_cast<QBoxLayout*>(host->layout()) : nullptr;
    if (layout == nullptr || !updateTranscriptLineLabels(*layout, *host, lineLabels(), before, *content_->lines,
                                                         contentScheme_, board_.transcriptSearch().query())) {
        rebuildContent();
        return;
    }
    // The scroll range takes the new height now, as it does for new content, so that following
    // the newest line below starts from it.
    QEvent request(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(scroll_, &request);
    board_.transcriptSearch().contentShown(*scroll_);
}

QWidget* SessionTileBody::makeCardContent() {
    const auto scheme = board_.surfaceSetting().scheme;
    auto& editing = board_.cardEditing();
    if (content_->editing && editing.editor()) {
        auto* editor = new card_library::InsightTextEditor(
            editing.editor(), [&editing] { editing.save(); }, [&editing] { editing.commit(); });
        editor->setContentsMargins(kTileBodyContentPadding, 8, kTileBodyContentPadding, kTileBodyContentPadding);
        editor->setColorScheme(scheme);
        return editor;
    }
    auto* host = new QWidget();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(kTileBodyContentPadding, 12, kTileBodyContentPadding, kTileBodyContentPadding);
    layout->setSpacing(10);
    const auto& card = content_->card;
    if (card && card->content) {
        layout->addWidget(new card_library::InsightRichTextView(*card->content, scheme, host));
    }
    if (content_->kind == Content::Kind::missingCard) {
        layout->addWidget(
            tileBodySecondaryText(QStringLiteral("This card is no longer in the library."), scheme, host));
    } else if (content_->kind == Content::Kind::preparationCard) {
        if (card) addPreparationNote(*layout, *card, host);
    } else {
        addCardStatus(*layout, host);
    }
    layout->addStretch(1);
    return host;
}

void SessionTileBody::addCardStatus(QVBoxLayout& layout, QWidget* host) {
    // Under the content, at most one status line, with a button where something can be done.
    const auto scheme = board_.surfaceSetting().scheme;
    const auto& card = content_->card;
    const bool hasContent = card && card->content;
    const QString title = QString::fromStdString(title_);
    const QString lowerTitle = title.toLower();
    QString status;
    QString button;
    const auto failedOrStale = [&](const QString& otherwise) {
        return card->error ? QString::fromStdString(*card->error) : otherwise;
    };
    if (content_->builtin) {
        if (content_->shredded) {
            if (!hasContent)
                status = QStringLiteral("No %1 was saved before the transcript was shredded.").arg(lowerTitle);
        } else if (loading_) {
            // The tile shows its loading state.
        } else if (!content_->analysable) {
            status = QStringLiteral("%1 will appear when this session has a completed transcript.").arg(title);
        } else if (card && card->state == model::InsightJobState::failed) {
            status = failedOrStale(QStringLiteral("%1 could not be generated.").arg(title));
            button = QStringLiteral("Retry");
        } else if (card && card->state == model::InsightJobState::stale) {
            status = QStringLiteral("The transcript has changed.");
            button = QStringLiteral("Update %1").arg(lowerTitle);
        }
    } else if (card &&
               (card->state == model::InsightJobState::failed || card->state == model::InsightJobState::stale)) {
        // A failure without a sentence of its own is no change of transcript.
        status = failedOrStale(card->state == model::InsightJobState::failed
                                   ? QStringLiteral("This card could not be generated.")
                                   : QStringLiteral("The transcript has changed."));
        button = QStringLiteral("Retry");
    } else if (!hasContent && !content_->analysable) {
        status = QStringLiteral("A completed transcript is needed to run this card.");
    }
    if (status.isNull()) return;
    layout.addWidget(tileBodySecondaryText(status, scheme, host));
    if (button.isEmpty() || !board_.actions().retryCard) return;
    auto* retry = new QPushButton(button, host);
    const std::string id = tile_.id;
    connect(retry, &QPushButton::clicked, this, [this, id] { board_.actions().retryCard(id); });
    layout.addWidget(retry, 0, Qt::AlignLeft);
}

void SessionTileBody::addPreparationNote(QVBoxLayout& layout, const model::SessionInsightCard& card, QWidget* host) {
    const auto note = preparationCardNote(card);
    if (!note) return;
    // Shown as written: the coordinator's sentence is not translated.
    layout.addWidget(tileBodySecondaryText(QString::fromStdString(*note), board_.surfaceSetting().scheme, host));
    if (!content_->canGenerate || !board_.actions().retryCard) return;
    auto* retry = new QPushButton(QStringLiteral("Retry"), host);
    const std::string id = tile_.id;
    connect(retry, &QPushButton::clicked, this, [this, id] { board_.actions().retryCard(id); });
    layout.addWidget(retry, 0, Qt::AlignLeft);
}

QWidget* SessionTileBody::makeTranscriptContent() {
    const auto scheme = board_.surfaceSetting().scheme;
    auto* host = new QWidget();
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(kTileBodyContentPadding, 12, kTileBodyContentPadding, kTileBodyContentPadding);
    const auto& c = *content_;
    layout->setSpacing(c.recording ? 8 : 18);
    if (!c.recording && c.shredded) {
        layout->addWidget(tileBodySecondaryText(QStringLiteral("Transcript shredded."), scheme, host));
    } else if (!c.lines) {
        // The finished transcript is being prepared; the session page asks for it.
        addTranscriptPreparing(*layout, *host);
    } else if (!c.lines->empty()) {
        addTranscriptLineLabels(*layout, *host, *c.lines, scheme, board_.transcriptSearch().query());
    } else if (!c.processing) {
        const QString text = c.shredded    ? QStringLiteral("Transcript shredded.")
                             : c.recording ? QStringLiteral("Listening…")
                                           : QStringLiteral("No transcript for this session.");
        layout->addWidget(tileBodySecondaryText(text, scheme, host));
    }
    layout->addStretch(1);
    return host;
}

std::vector<QLabel*> SessionTileBody::lineLabels() const {
    std::vector<QLabel*> labels;
    if (scroll_->widget() == nullptr) return labels;
    for (auto* label :
         scroll_->widget()->findChildren<QLabel*>(QStringLiteral("transcript-line"), Qt::FindDirectChildrenOnly))
        labels.push_back(label);
    return labels;
}

QWidget& SessionTileBody::contentWidget() const {
    return *scroll_->widget();
}

void SessionTileBody::setContentOpacity(double opacity) {
    setWidgetOpacity(*titleLabel_->parentWidget(), opacity);
    setWidgetOpacity(*scroll_, opacity);
}

void SessionTileBody::setEditButton(bool shown, bool enabled) {
    editButtonShown_ = shown;
    editButton_->setEnabled(enabled);
    placeEditButton();
}

void SessionTileBody::placeEditButton() {
    const QSize size = editButton_->sizeHint();
    const int top = height() - kTileBodyEditButtonInset - size.height();
    editButton_->setGeometry(width() - kTileBodyEditButtonInset - size.width(), top, size.width(), size.height());
    // A tile too short for the pencil below its header (a window smaller than the program's least
    // size) leaves it out rather than lay it over the header; the expanded tile has room for it.
    const bool shown = editButtonShown_ && top >= static_cast<int>(kSessionTileHeaderHeight) + 1;
    editButton_->setVisible(shown);
    if (shown) editButton_->raise();
}

void SessionTileBody::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeEditButton();
}

QAbstractButton& SessionTileBody::editButton() const {
    return *editButton_;
}

SessionTileBody::SurfaceKey SessionTileBody::currentSurfaceKey() const {
    const auto& setting = board_.surfaceSetting();
    return {size(), tint_, setting, devicePixelRatioF(),
            ui_kit::toQColor(ui_kit::secondaryForeground(setting.scheme)).rgba()};
}

void SessionTileBody::paintEvent(QPaintEvent* /*event*/) {
    const auto& setting = board_.surfaceSetting();
    QColor line = ui_kit::toQColor(ui_kit::secondaryForeground(setting.scheme));
    const SurfaceKey key = currentSurfaceKey();
    if (surface_.isNull() || !(key == surfaceKey_)) {
        surfaceKey_ = key;
        surface_ = ui_kit::transparentLayer(QSizeF(size()), key.pixelRatio);
        QPainter painter(&surface_);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF bounds = QRectF(rect());
        paintSessionTileSurface(painter, bounds, tint_, kSessionTileCornerRadius, setting);
        QColor divider = line;
        divider.setAlphaF(divider.alphaF() * kTileBodyDividerOpacity * 0.5);
        painter.fillRect(QRectF(0, kSessionTileHeaderHeight, bounds.width(), 1), divider);
        // The hairline runs just inside the edge.
        line.setAlphaF(line.alphaF() * kTileBodyBorderOpacity);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(
            ui_kit::continuousRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), kSessionTileCornerRadius - 0.5));
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), surface_);
}

}  // namespace rizi::tile_board
