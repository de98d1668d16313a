/*
 * Draws and runs the parts of a client's page header, and paints the glass surface that the client
 * list card also uses. The back button fades in when it is shown and returns to its hidden state
 * when it is hidden. The title shows the client's name; a press on it, its menu or its pencil
 * opens one shared sheet, and saving there starts a rename task that may outlive the title. The
 * task therefore checks the title's lifetime after its wait and before it touches the title again.
 */
#include "clients/views/client_record_header.hpp"

#include <QAction>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <utility>

#include "base/task.hpp"
#include "clients/client_names.hpp"
#include "model/folder.hpp"
#include "ui_kit/views/glyph_paths.hpp"
#include "ui_kit/views/name_sheet.hpp"
#include "ui_kit/views/system_font.hpp"
#include "ui_kit/views/warm_appearance.hpp"
#include "ui_kit/views/widget_frames.hpp"
#include "ui_kit/warm_palette.hpp"

namespace rizi::clients {
namespace {

using HeaderStyle = ClientRecordHeaderStyle;

int headerPoints(double value) {
    return static_cast<int>(std::ceil(value));
}

// The back chevron, sized for the 17-point medium symbol: an open angle pointing left.
void paintHeaderChevron(QPainter& painter, QPointF centre, const QColor& ink) {
    // Fractions of the symbol size, so the angle grows with it. At 17 the points span about 5.8
    // across and 10.9 down, before the stroke adds its own width.
    const double halfHeight = HeaderStyle::kSymbolPointSize * 0.32;
    const double halfWidth = HeaderStyle::kSymbolPointSize * 0.17;
    QPainterPath chevron;
    chevron.moveTo(centre.x() + halfWidth, centre.y() - halfHeight);
    chevron.lineTo(centre.x() - halfWidth, centre.y());
    chevron.lineTo(centre.x() + halfWidth, centre.y() + halfHeight);
    painter.fillPath(ui_kit::roundStroke(chevron, 2.0), ink);
}

// A pencil about as tall as the 17-point symbol, leaning right: the body, its point, and the
// line that parts the body from the eraser.
void paintHeaderPencil(QPainter& painter, QPointF centre, const QColor& ink) {
    // The pencil is built upright around the origin and then turned 45 degrees, which puts the
    // point at the lower left. At a size of 17 the length is 14.45: the body runs from -7.2 to 3.0
    // and the tip from 3.6 to 7.2, which leaves a gap of 0.6 between them. The eraser line is cut
    // out of the body, so the background shows through it.
    const double length = HeaderStyle::kSymbolPointSize * 0.85;
    painter.save();
    painter.translate(centre);
    painter.rotate(45.0);
    QPainterPath body;
    body.addRect(QRectF(-2.4, -length / 2.0, 4.8, length - 4.2));
    QPainterPath eraserLine;
    eraserLine.addRect(QRectF(-2.4, -length / 2.0 + 2.6, 4.8, 0.9));
    QPainterPath tip;
    tip.moveTo(-2.4, length / 2.0 - 3.6);
    tip.lineTo(0.0, length / 2.0);
    tip.lineTo(2.4, length / 2.0 - 3.6);
    tip.closeSubpath();
    painter.fillPath(body.subtracted(eraserLine).united(tip), ink);
    painter.restore();
}

// The pencil beside the title: icon only, in the secondary colour.
class ClientTitlePencil final : public QAbstractButton {
public:
    explicit ClientTitlePencil(QWidget* parent) : QAbstractButton(parent) {
        setAccessibleName(QStringLiteral("Rename Client"));
        setToolTip(QStringLiteral("Rename client"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setColorScheme(ui_kit::ColorScheme scheme) {
        scheme_ = scheme;
        update();
    }
    [[nodiscard]] QSize sizeHint() const override {
        const int side = headerPoints(HeaderStyle::kSymbolPointSize + 5.0);
        return {side, side};
    }

protected:
    void paintEvent(QPaintEvent* /*event*/) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ink = ui_kit::toQColor(ui_kit::secondaryForeground(scheme_));
        if (isDown()) ink.setAlphaF(ink.alphaF() * 0.6);
        paintHeaderPencil(painter, QRectF(rect()).center(), ink);
    }

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

}  // namespace

// --- Back button -------------------------------------------------------------------------------

ClientBackButton::ClientBackButton(ui_kit::AnimationClock& animations, QWidget* parent)
    : QAbstractButton(parent),
      scale_(animations, ui_kit::reduceMotion() ? 1.0 : HeaderStyle::kHiddenBackScale, ui_kit::repaintOnFrame(*this)),
      opacity_(animations, 0.0, ui_kit::repaintOnFrame(*this)) {
    setAccessibleName(QStringLiteral("Back"));
    setToolTip(QStringLiteral("Back to clients"));
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void ClientBackButton::setColorScheme(ui_kit::ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void ClientBackButton::setReduceTransparency(bool reduceTransparency) {
    reduceTransparency_ = reduceTransparency;
    update();
}

QSize ClientBackButton::sizeHint() const {
    const int side = headerPoints(HeaderStyle::kBackButtonSide);
    return {side, side};
}

QRectF ClientBackButton::circle() const {
    QRectF shape(QPointF(0, 0), QSizeF(HeaderStyle::kBackButtonSide, HeaderStyle::kBackButtonSide));
    shape.moveCenter(QRectF(rect()).center());
    return shape;
}

std::optional<ui_kit::FocusOutline> ClientBackButton::focusOutline() const {
    const QRectF shape = circle();
    return ui_kit::FocusOutline{shape, shape.width() / 2.0};
}

// Only the disc takes clicks, not the corners of the square around it. The half added to each
// coordinate tests the middle of the pixel. With a side of 40, say, pixel (0, 0) lies (-19.5,
// -19.5) from the centre, and 760.5 is more than 20 * 20 = 400, so it misses; pixel (20, 0) gives
// 380.5 and hits.
bool ClientBackButton::hitButton(const QPoint& position) const {
    const QRectF shape = circle();
    const QPointF offset = QPointF(position) + QPointF(0.5, 0.5) - shape.center();
    const double radius = shape.width() / 2.0;
    return offset.x() * offset.x() + offset.y() * offset.y() <= radius * radius;
}

void ClientBackButton::restHidden() {
    scale_.set(ui_kit::reduceMotion() ? 1.0 : HeaderStyle::kHiddenBackScale);
    opacity_.set(0.0);
}

void ClientBackButton::showEvent(QShowEvent* event) {
    QAbstractButton::showEvent(event);
    // A window coming back from the taskbar shows the button as it was; only the button's own
    // appearance animates.
    if (event->spontaneous()) return;
    // Starts from the hidden values each time, whatever an earlier animation left behind, so each
    // appearance looks the same.
    restHidden();
    // The setting is read at each showing, so a change applies from the next one. Under reduced
    // motion restHidden leaves the scale at 1, so only the opacity visibly moves.
    const auto motion = ui_kit::reduceMotion() ? ui_kit::Animation::easeOut(HeaderStyle::kReducedAppearDuration)
                                               : ui_kit::Animation::spring(HeaderStyle::kAppearResponse, 1.0, 0.0);
    scale_.animate(1.0, motion);
    opacity_.animate(1.0, motion);
    update();
}

void ClientBackButton::hideEvent(QHideEvent* event) {
    QAbstractButton::hideEvent(event);
    if (event->spontaneous()) return;
    restHidden();
}

void ClientBackButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // QPainter takes an opacity from 0 to 1, so an animated value that strays outside is held to
    // that range.
    painter.setOpacity(std::clamp(opacity_.value(), 0.0, 1.0));
    const QRectF shape = circle();
    const double scale = scale_.value();
    painter.translate(shape.center());
    painter.scale(scale, scale);
    painter.translate(-shape.center());

    // The glass disc: translucent over the page, or opaque under reduced transparency; a faint
    // edge either way.
    const QColor fill = reduceTransparency_ ? ui_kit::toQColor(ui_kit::controlBackground(scheme_))
                                            : ui_kit::toQColor(ui_kit::glassFill(scheme_, isDown()));
    painter.setPen(QPen(ui_kit::toQColor(ui_kit::glassEdge(scheme_)), 1.0));
    painter.setBrush(fill);
    // The pen is one unit wide and centred on its path, so half a unit of inset keeps the edge
    // inside the circle.
    painter.drawEllipse(shape.adjusted(0.5, 0.5, -0.5, -0.5));
    paintHeaderChevron(painter, shape.center(), ui_kit::toQColor(ui_kit::primaryForeground(scheme_)));
}

// --- Title label -------------------------------------------------------------------------------

ClientTitleLabel::ClientTitleLabel(QWidget* parent) : ui_kit::ElidedLabel(parent) {
    setFont(ui_kit::systemFont(HeaderStyle::kTitlePointSize, QFont::DemiBold));
    // A client's name is free text; as plain text, a name such as "<b>A</b>" shows its characters
    // and is not read as markup.
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setWordWrap(false);
    // Gives up width before anything else in the row; the text is then cut short at the end.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

void ClientTitleLabel::setName(const QString& name) {
    setText(name);
    setAccessibleName(name);
    updateGeometry();
    update();
}

// The caller owns the menu. The connection has the label as its context, so it is cut when the
// label goes, and choosing the item then calls nothing.
std::unique_ptr<QMenu> ClientTitleLabel::makeRenameMenu() {
    auto menu = std::make_unique<QMenu>();
    auto* item = menu->addAction(QStringLiteral("Rename"));
    connect(item, &QAction::triggered, this, [this] { renameClient(); });
    return menu;
}

void ClientTitleLabel::renameClient() {
    if (rename_) rename_();
}

void ClientTitleLabel::popUpRenameMenu(const QPoint& globalPosition) {
    // The menu lives until it closes; it never waits in a loop of its own.
    QMenu* menu = makeRenameMenu().release();
    // Ownership passes to the label, and the menu also deletes itself on closing, so it goes with
    // whichever comes first. The window flags are handed over again because setParent without them
    // would turn the popup into an ordinary child widget inside the label.
    menu->setParent(this, menu->windowFlags());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(globalPosition);
}

// Acts on the press, not the release: a plain left press asks for the rename, and one with Control
// held opens the menu.
void ClientTitleLabel::mousePressEvent(QMouseEvent* event) {
    // Taken either way, so the press never reaches what lies beneath the title.
    event->accept();
    if (event->button() != Qt::LeftButton) return;  // the right button comes as a context menu
    if (event->modifiers().testFlag(Qt::ControlModifier)) {
        popUpRenameMenu(event->globalPosition().toPoint());
        return;
    }
    renameClient();
}

void ClientTitleLabel::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    popUpRenameMenu(event->globalPos());
}

// --- Title -------------------------------------------------------------------------------------

ClientRecordTitle::ClientRecordTitle(FolderLibrary& library, std::shared_ptr<model::Folder> client,
                                     ui_kit::AnimationClock& animations, std::function<void(std::string)> showError,
                                     QWidget& sheetHost, QWidget* parent)
    : QWidget(parent),
      library_(library),
      client_(std::move(client)),
      animations_(animations),
      showError_(std::move(showError)),
      label_(new ClientTitleLabel(this)),
      pencil_(new ClientTitlePencil(this)),
      sheet_(new ui_kit::NameSheet(
          sheetHost, {QStringLiteral("Rename Client"), QStringLiteral("Client name"), QStringLiteral("Save")})) {
    // The client is read by refresh() at the end of this constructor and by later renames, so it
    // must never be null.
    RIZI_EXPECTS(client_ != nullptr);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(headerPoints(HeaderStyle::kTitleSpacing));
    row->addWidget(label_, 1, Qt::AlignVCenter);
    row->addWidget(pencil_, 0, Qt::AlignVCenter);
    label_->setRename([this] { beginRename(); });
    connect(pencil_, &QAbstractButton::clicked, this, [this] { beginRename(); });
    connect(sheet_, &ui_kit::NameSheet::saved, this, [this](const QString& name) { saveRename(name.toStdString()); });
    libraryWatch_ = library_.changed().connect([this] { refresh(); });
    setColorScheme(ui_kit::ColorScheme::light);
    refresh();
}

ClientRecordTitle::~ClientRecordTitle() {
    // A rename under way goes on to its end; it reports to nobody once the title is gone.
    lifetime_.end();
    // The sheet was made for sheetHost and not as a child of this title, so the title removes it
    // here. Deleting a null pointer does nothing.
    delete sheet_.data();
}

void ClientRecordTitle::setHidesClientNames(bool hides) {
    if (hides == hidesClientNames_) return;
    hidesClientNames_ = hides;
    refresh();
}

void ClientRecordTitle::setColorScheme(ui_kit::ColorScheme scheme) {
    QPalette colours = label_->palette();
    colours.setColor(QPalette::WindowText, ui_kit::toQColor(ui_kit::primaryForeground(scheme)));
    label_->setPalette(colours);
    static_cast<ClientTitlePencil*>(pencil_)->setColorScheme(scheme);
}

void ClientRecordTitle::refresh() {
    label_->setName(QString::fromStdString(clientDisplayName(client_->name(), hidesClientNames_)));
}

// A second request while the sheet is up is dropped, so it cannot overwrite what is being typed.
// The sheet is filled without regard to hidesClientNames_: the label may show initials, but the
// edit starts from the name itself.
void ClientRecordTitle::beginRename() {
    if (!sheet_ || sheet_->isPresented()) return;
    sheet_->present(QString::fromStdString(clientName(client_->name())));
}

void ClientRecordTitle::saveRename(std::string name) {
    // Everything the task needs is taken now: its first step runs later, when this title may
    // already be gone.
    renameTask_ =
        spawn(animations_.executor(), runRename(library_, client_->id(), std::move(name), lifetime_.watch(), this));
}

// The id and name are held by value, so they last as long as the task does. The library is a
// reference and has to outlive the task. The title is a bare pointer that may be used only after
// alive() has said yes, which is why the test stands directly behind the wait.
Task<void> ClientRecordTitle::runRename(FolderLibrary& library, Uuid id, std::string name, LifetimeWatch alive,
                                        ClientRecordTitle* title) {
    auto renamed = co_await library.renameClient(id, std::move(name));
    if (!alive()) co_return;
    if (!renamed) {
        // Every refusal says so: a store that could not write, and a client that went meanwhile.
        if (title->showError_) title->showError_(std::string(kClientRenameFailureText) + renamed.error().description());
    }
    // Runs after success and failure alike, so the label ends up with the name the client really
    // has.
    title->refresh();
}

// --- Glass surface -----------------------------------------------------------------------------

QPainterPath clientListGlassShape(const QRectF& bounds) {
    QPainterPath shape;
    shape.addRoundedRect(bounds, HeaderStyle::kListCornerRadius, HeaderStyle::kListCornerRadius);
    return shape;
}

void paintClientListGlassSurface(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme,
                                 bool reduceTransparency) {
    const bool light = scheme == ui_kit::ColorScheme::light;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = clientListGlassShape(bounds);
    // Narrows the clip the painter already has, so a caller's own limit still holds; restore() at
    // the end brings the old clip back.
    painter.setClipPath(shape, Qt::IntersectClip);
    if (reduceTransparency) {
        painter.fillPath(shape, ui_kit::toQColor(light ? ui_kit::WarmPalette::surfaceColor
                                                       : ui_kit::systemWindowBackground(scheme)));
    } else {
        // Our glass: the frosted base of the kit's glass, tinted warm in the light scheme and
        // darker in the dark one.
        painter.fillPath(shape, ui_kit::toQColor(ui_kit::glassFill(scheme)));
        const ui_kit::Rgba tint =
            light ? ui_kit::WarmPalette::surfaceColor.withOpacity(HeaderStyle::kListLightTintOpacity)
                  : ui_kit::Rgba{0, 0, 0, HeaderStyle::kListDarkTintOpacity};
        painter.fillPath(shape, ui_kit::toQColor(tint));
    }

    // One point wide, stroked half a point inside the edge.
    constexpr double kBorderWidth = 1.0;
    const double inset = kBorderWidth / 2.0;
    QPen border(ui_kit::toQColor(ui_kit::primaryForeground(scheme).withOpacity(HeaderStyle::kListBorderOpacity)),
                kBorderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // The border's path lies half a unit inside the shape, so its radius shrinks by the same half
    // to keep the corners concentric: 20 becomes 19.5. The stroke then covers the outermost unit
    // and the clip cuts none of its width. The limit at 0 matters only for a corner radius below
    // the inset.
    const double radius = std::max(0.0, HeaderStyle::kListCornerRadius - inset);
    painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), radius, radius);
    painter.restore();
}

}  // namespace rizi::clients
