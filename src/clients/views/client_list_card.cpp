/*
 * Builds the card of clients: painted column headings over a scrolling list, or an icon and two
 * texts when there is nothing to list. Rows enter through ClientListCard::show, go into the model,
 * and come out again by role when the delegate paints them; a click or activation reads the row's
 * id and leaves as a signal. Headings and rows take their columns from one function, so a width
 * changed there moves both. The headings read the card's colour scheme by reference, while the
 * delegate and the icon hold copies and must be told of a change.
 */
#include "clients/views/client_list_card.hpp"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "base/local_calendar.hpp"
#include "clients/views/client_record_header.hpp"
#include "model/folder.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::clients {
namespace {

using CardStyle = ClientListCardStyle;

constexpr double kClientListDividerOpacity = 0.1;
constexpr double kClientListTertiaryOpacity = 0.55;  // of the secondary colour
// The row the keyboard is on, while the list has it: the accent wash of a chosen session row.
constexpr double kClientListCurrentRowOpacity = 0.14;

QColor clientListSecondary(ui_kit::ColorScheme scheme) {
    return ui_kit::toQColor(ui_kit::secondaryForeground(scheme));
}

QColor clientListPrimary(ui_kit::ColorScheme scheme) {
    return ui_kit::toQColor(ui_kit::primaryForeground(scheme));
}

// The line stops short of both sides by the row padding: at width 600 it runs from x = 20 to 580,
// one unit high. x counts from the painter's origin, so a caller whose row begins elsewhere has to
// translate first, as the delegate does.
void paintClientListDivider(QPainter& painter, double y, double width, ui_kit::ColorScheme scheme) {
    QColor color = clientListPrimary(scheme);
    color.setAlphaF(kClientListDividerOpacity);
    painter.fillRect(QRectF(CardStyle::horizontalPadding, y, width - 2 * CardStyle::horizontalPadding, 1), color);
}

// The columns of a header or row inside `area` (padding already taken off): name, last session,
// count, chevron.
struct ClientListColumns {
    QRectF name, lastSession, count, chevron;
};

// Works from the right edge leftwards, because three columns have fixed widths and the name takes
// what remains. For an area from 20 to 580 the chevron starts at 568, the count at 568 - 12 - 65 =
// 491, the last session at 491 - 12 - 130 = 349, and the name gets 349 - 12 - 20 = 317. In an area
// 243 wide or less nothing is left, and the name's width is held at 0 instead of going negative.
ClientListColumns clientListColumns(const QRectF& area) {
    ClientListColumns columns;
    const double chevronX = area.right() - CardStyle::chevronWidth;
    const double countX = chevronX - CardStyle::columnSpacing - CardStyle::countWidth;
    const double lastX = countX - CardStyle::columnSpacing - CardStyle::lastSessionWidth;
    columns.chevron = QRectF(chevronX, area.top(), CardStyle::chevronWidth, area.height());
    columns.count = QRectF(countX, area.top(), CardStyle::countWidth, area.height());
    columns.lastSession = QRectF(lastX, area.top(), CardStyle::lastSessionWidth, area.height());
    columns.name =
        QRectF(area.left(), area.top(), std::max(0.0, lastX - CardStyle::columnSpacing - area.left()), area.height());
    return columns;
}

QPainterPath clientListChevronGlyph(const QRectF& box) {
    QPainterPath line;
    const QPointF c = box.center();
    line.moveTo(c.x() - 2.0, c.y() - 4.5);
    line.lineTo(c.x() + 2.5, c.y());
    line.lineTo(c.x() - 2.0, c.y() + 4.5);
    return ui_kit::roundStroke(line, 1.6);
}

// Two people, the nearer one larger: heads and shoulders, in a 28 by 20 box.
QPainterPath clientListPeopleGlyph() {
    // Each figure is an ellipse for the head and a separate open arc for the shoulders; without
    // the moveTo between them, arcTo would draw a line from the head. The negative sweep goes
    // clockwise over the top from the left end: the near arc runs from (2, 20) through (10, 12) to
    // (18, 20).
    QPainterPath far;
    far.addEllipse(QPointF(19.5, 5.5), 3.6, 3.6);
    far.moveTo(13.0, 19.0);
    far.arcTo(QRectF(13.0, 10.5, 13.0, 15.0), 180, -180);
    QPainterPath near;
    near.addEllipse(QPointF(10.0, 6.0), 4.4, 4.4);
    near.moveTo(2.0, 20.0);
    near.arcTo(QRectF(2.0, 12.0, 16.0, 16.0), 180, -180);
    return ui_kit::roundStroke(far, 1.6).united(ui_kit::roundStroke(near, 1.8));
}

// The empty state's picture, our own glyph in the secondary colour.
class ClientListEmptyIcon final : public QWidget {
public:
    explicit ClientListEmptyIcon(QWidget* parent) : QWidget(parent) { setFixedSize(44, 36); }
    void setSearching(bool searching) {
        searching_ = searching;
        update();
    }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }
    [[nodiscard]] bool isSearching() const { return searching_; }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath glyph = searching_ ? ui_kit::magnifierGlyph() : clientListPeopleGlyph();
        const QRectF box = glyph.boundingRect();
        // The smaller ratio keeps the glyph's proportions, and 0.9 leaves a margin. Bounds of 28
        // by 20 in this 44 by 36 widget would give min(1.57, 1.8) * 0.9, about 1.41.
        const double scale = std::min(width() / box.width(), height() / box.height()) * 0.9;
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-box.center());
        painter.fillPath(glyph, clientListSecondary(scheme_));
    }

private:
    bool searching_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

class ClientListHeaders final : public QWidget {
public:
    ClientListHeaders(const ui_kit::ColorScheme& scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    [[nodiscard]] static QFont font() { return ui_kit::systemFont(11.0, QFont::Medium); }
    [[nodiscard]] QSize sizeHint() const override {
        // One line of text, the padding above and below it, and one unit for the divider: a font
        // 14 high gives 14 + 28 + 1 = 43. paintEvent takes the same amounts off again, so the two
        // must change together.
        return QSize(0, int(QFontMetricsF(font()).height() + 2 * CardStyle::headerVerticalPadding + 1));
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setFont(font());
        painter.setPen(clientListSecondary(scheme_));
        const QRectF area(CardStyle::horizontalPadding, CardStyle::headerVerticalPadding,
                          width() - 2 * CardStyle::horizontalPadding,
                          height() - 1 - 2 * CardStyle::headerVerticalPadding);
        const auto columns = clientListColumns(area);
        painter.drawText(columns.name, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Name"));
        painter.drawText(columns.lastSession, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Last session"));
        painter.drawText(columns.count, Qt::AlignRight | Qt::AlignVCenter, QStringLiteral("Sessions"));
        paintClientListDivider(painter, height() - 1, width(), scheme_);
    }

private:
    const ui_kit::ColorScheme& scheme_;  // the card's, which outlives its children
};

// Rows open their client on a click (not on a press, so a drag off the row cancels).
class ClientListView final : public QListView {
public:
    explicit ClientListView(ClientListCard& card) : QListView(&card), card_(card) {}

protected:
    // Finds the row under the pointer and lets the card emit the signal, so listeners deal with
    // the card alone. A point below the last row has no valid index and asks for no menu.
    void contextMenuEvent(QContextMenuEvent* event) override {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid()) return;
        const auto id = Uuid::parse(index.data(ClientRowsModel::clientIDRole).toString().toStdString());
        if (id) Q_EMIT card_.contextMenuRequested(*id, event->globalPos());
    }

private:
    ClientListCard& card_;
};

}  // namespace

QString lastSessionText(const std::optional<Date>& latest) {
    if (!latest) return QStringLiteral("No sessions yet");
    static const LocalCalendar calendar = LocalCalendar::current();
    return QString::fromStdString(calendar.format(*latest, "yMMMd"));
}

// --- Rows ----------------------------------------------------------------------------------------

void ClientRowsModel::setRows(std::vector<ClientRow> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int ClientRowsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(rows_.size());
}

QVariant ClientRowsModel::data(const QModelIndex& index, int role) const {
    // An index kept from a longer list may point past the end; it gets an empty value, not a read
    // outside the vector.
    if (!index.isValid() || index.row() >= int(rows_.size())) return {};
    const auto& row = rows_[std::size_t(index.row())];
    switch (role) {
        // The shown name, also for assistive technology: initials while names are hidden.
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return QString::fromStdString(row.displayName);
        case Qt::AccessibleDescriptionRole:
            return QStringLiteral("%1, %2 %3")
                .arg(lastSessionText(row.latestSession))
                .arg(row.sessionCount)
                .arg(row.sessionCount == 1 ? QStringLiteral("session") : QStringLiteral("sessions"));
        // The id travels as text, and the click and menu handlers parse it back. This dereferences
        // the row's client, so a row given to setRows must have one.
        case clientIDRole:
            return QString::fromStdString(row.client->id().toString());
        case lastSessionRole:
            return lastSessionText(row.latestSession);
        case sessionCountRole:
            return row.sessionCount;
        default:
            return {};
    }
}

// The width is 0 because the list view stretches its rows to the viewport. The height is rounded
// up so that a fractional font height loses nothing: a line of 16.5 gives 16.5 + 32 = 48.5, so 49.
// It must not depend on the index, since the card declares uniform item sizes.
QSize ClientRowDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const {
    const double line = QFontMetricsF(ui_kit::systemFont(CardStyle::nameSize, QFont::Medium)).height();
    return QSize(0, int(std::ceil(line + 2 * CardStyle::rowVerticalPadding)));
}

void ClientRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = option.rect;
    // Tested before hover, so the keyboard's row keeps its accent wash with the pointer over it.
    // The view sets this state on its current row, and only while it has the focus.
    if (option.state & QStyle::State_HasFocus) {
        QColor current = option.palette.color(QPalette::Active, QPalette::Highlight);
        current.setAlphaF(static_cast<float>(kClientListCurrentRowOpacity));
        painter->fillRect(bounds, current);
    } else if (option.state & (QStyle::State_MouseOver | QStyle::State_Selected)) {
        QColor hover = clientListPrimary(scheme_);
        hover.setAlphaF(0.04);
        painter->fillRect(bounds, hover);
    }
    // Every row but the first has a divider above it.
    if (index.row() > 0) {
        painter->translate(bounds.topLeft());
        paintClientListDivider(*painter, 0, bounds.width(), scheme_);
        painter->translate(-bounds.topLeft());
    }
    const QRectF area = bounds.adjusted(CardStyle::horizontalPadding, CardStyle::rowVerticalPadding,
                                        -CardStyle::horizontalPadding, -CardStyle::rowVerticalPadding);
    const auto columns = clientListColumns(area);
    const QFont nameFont = ui_kit::systemFont(CardStyle::nameSize, QFont::Medium);
    painter->setFont(nameFont);
    painter->setPen(clientListPrimary(scheme_));
    const QString name = QFontMetricsF(nameFont).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight,
                                                            columns.name.width());
    painter->drawText(columns.name, Qt::AlignLeft | Qt::AlignVCenter, name);

    QFont callout = ui_kit::systemFont(12.0);
    callout.setStyleHint(QFont::SansSerif);
    painter->setFont(callout);
    painter->setPen(clientListSecondary(scheme_));
    painter->drawText(columns.lastSession, Qt::AlignLeft | Qt::AlignVCenter,
                      index.data(ClientRowsModel::lastSessionRole).toString());
    painter->drawText(columns.count, Qt::AlignRight | Qt::AlignVCenter,
                      QString::number(index.data(ClientRowsModel::sessionCountRole).toInt()));
    // Multiplies the alpha where the divider replaces it, so a secondary colour that is already
    // translucent stays in proportion: 0.6 would become 0.33.
    QColor tertiary = clientListSecondary(scheme_);
    tertiary.setAlphaF(tertiary.alphaF() * kClientListTertiaryOpacity);
    painter->fillPath(clientListChevronGlyph(columns.chevron), tertiary);
    painter->restore();
}

// --- The card ------------------------------------------------------------------------------------

ClientListCard::ClientListCard(QWidget* parent)
    : QWidget(parent),
      headers_(new ClientListHeaders(scheme_, this)),
      list_(new ClientListView(*this)),
      model_(new ClientRowsModel(this)),
      delegate_(new ClientRowDelegate(this)),
      emptyState_(new QWidget(this)),
      emptyTitle_(new QLabel(emptyState_)),
      emptyIcon_(new ClientListEmptyIcon(emptyState_)),
      emptyDescription_(new QLabel(emptyState_)) {
    // The members above are initialised in the order the header declares them. That order matters:
    // scheme_ comes before the headings that keep a reference to it, and emptyState_ before the
    // icon and labels that take it as their parent.
    setObjectName(QStringLiteral("clientListCard"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    // The view can then measure one row and use its size for the others, however long the list is.
    list_->setUniformItemSizes(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->viewport()->setAutoFillBackground(false);
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    // Not "Clients": the sidebar's destination has that name.
    list_->setAccessibleName(QStringLiteral("Client list"));
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        const auto id = Uuid::parse(index.data(ClientRowsModel::clientIDRole).toString().toStdString());
        if (id) Q_EMIT clientClicked(*id);
    });
    connect(list_, &QListView::activated, this, [this](const QModelIndex& index) {
        const auto id = Uuid::parse(index.data(ClientRowsModel::clientIDRole).toString().toStdString());
        if (id) Q_EMIT clientClicked(*id);
    });

    auto* layout = new QVBoxLayout(emptyState_);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    emptyTitle_->setFont(ui_kit::systemFont(17.0, QFont::DemiBold));
    emptyDescription_->setFont(ui_kit::systemFont(13.0));
    emptyDescription_->setWordWrap(true);
    emptyTitle_->setAlignment(Qt::AlignHCenter);
    emptyDescription_->setAlignment(Qt::AlignHCenter);
    layout->addWidget(emptyTitle_);
    layout->addWidget(emptyDescription_);
    layout->addStretch(1);
    emptyState_->hide();
    setColorScheme(scheme_);
}

// With two parameters, this hides the plain QWidget::show() from callers that hold a
// ClientListCard; they can use setVisible. The rows decide first: with three rows the given empty
// state is ignored, with none it is taken as it stands, so no rows and EmptyState::none leave a
// bare list.
void ClientListCard::show(std::vector<ClientRow> rows, ClientsScreenState::EmptyState empty) {
    // Has to come before the move below, after which rows can no longer be asked.
    empty_ = rows.empty() ? empty : ClientsScreenState::EmptyState::none;
    model_->setRows(std::move(rows));
    const bool searching = empty_ == ClientsScreenState::EmptyState::noMatches;
    emptyTitle_->setText(searching ? QStringLiteral("No matching clients") : QStringLiteral("No clients yet"));
    emptyDescription_->setText(searching ? QStringLiteral("Try a different name or search term.")
                                         : QStringLiteral("Add a client to organize their sessions."));
    static_cast<ClientListEmptyIcon*>(emptyIcon_)->setSearching(searching);
    emptyTitle_->setAccessibleName(emptyTitle_->text());
    emptyDescription_->setAccessibleName(emptyDescription_->text());
    const bool isEmpty = empty_ != ClientsScreenState::EmptyState::none;
    emptyState_->setVisible(isEmpty);
    list_->setVisible(!isEmpty);
}

// Answers from empty_ and not from the widget's visibility, which is false for as long as the card
// itself is not on screen.
std::optional<QString> ClientListCard::emptyTitle() const {
    if (empty_ == ClientsScreenState::EmptyState::none) return std::nullopt;
    return emptyTitle_->text();
}

QString ClientListCard::emptyDescription() const {
    return emptyDescription_->text();
}

void ClientListCard::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    delegate_->setColorScheme(scheme);
    static_cast<ClientListEmptyIcon*>(emptyIcon_)->setColorScheme(scheme);
    QPalette palette = emptyTitle_->palette();
    palette.setColor(QPalette::WindowText, clientListPrimary(scheme));
    emptyTitle_->setPalette(palette);
    palette.setColor(QPalette::WindowText, clientListSecondary(scheme));
    emptyDescription_->setPalette(palette);
    update();
    // The delegate is not a widget and cannot repaint itself, so its new scheme reaches the screen
    // through the viewport.
    list_->viewport()->update();
}

void ClientListCard::setReduceTransparency(bool reduce) {
    reduceTransparency_ = reduce;
    update();
}

void ClientListCard::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintClientListGlassSurface(painter, QRectF(rect()), scheme_, reduceTransparency_);
}

void ClientListCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

// The card has no layout, so resizeEvent calls this to set the geometry by hand. At 400 high with
// 43 of headings, the list gets 400 - 43 - 10 = 347 and the empty state 357. The limits at 0 cover
// a card smaller than its headings or margins.
void ClientListCard::place() {
    const int headerHeight = headers_->sizeHint().height();
    headers_->setGeometry(0, 0, width(), headerHeight);
    // The rows stay inside the rounded corners.
    const int inset = int(CardStyle::cornerRadius / 2);
    list_->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight - inset));
    emptyState_->setGeometry(24, headerHeight, std::max(0, width() - 48), std::max(0, height() - headerHeight));
}

}  // namespace rizi::clients
