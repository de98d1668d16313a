#pragma once

// The item view both session lists are made of. It paints the visible rows itself (so that rows
// under the top edge can blur and fade, and the dated list's day heading can stay pinned),
// reports clicks, arrow keys and the accessibility press as requests (the page owns the
// selection and answers by setting it), scrolls to a requested session once, and opens the
// caller's menu from a row's options button or a right click.

#include <QListView>
#include <QWheelEvent>
#include <functional>
#include <optional>

#include "base/uuid.hpp"
#include "sessions/session_list.hpp"
#include "sessions/views/session_row_delegate.hpp"
#include "ui_kit/color.hpp"

namespace rizi::sessions {

// What the view shows, row by row.
class SessionListSource {
public:
    enum class RowKind { heading, empty, session };

    virtual ~SessionListSource() = default;
    [[nodiscard]] virtual RowKind kindAt(int row) const = 0;
    [[nodiscard]] virtual const SessionListItem* itemAt(int row) const = 0;
    [[nodiscard]] virtual std::optional<int> rowOf(const Uuid& id) const = 0;
    [[nodiscard]] virtual std::optional<Uuid> arrowTarget(const std::optional<Uuid>& selection,
                                                          MoveCommand command) const = 0;
    [[nodiscard]] virtual QString textAt(int row) const = 0;  // headings and "None"
};

// Where a dated list's pinned heading stands, in viewport coordinates.
struct PinnedHeading {
    QString title;
    double top = 0;  // 0 while resting at the top; negative while the next heading pushes it away

    bool operator==(const PinnedHeading&) const = default;
};

class SessionListView final : public QListView {
    Q_OBJECT

public:
    enum class Style { client, dated };

    SessionListView(Style style, const SessionListSource& source, LocalCalendar calendar, std::string localeName,
                    QWidget* parent = nullptr);

    void setSessionSelection(std::optional<Uuid> selection);
    [[nodiscard]] const std::optional<Uuid>& sessionSelection() const { return selection_; }
    void setActiveScrollTarget(std::optional<Uuid> target);
    void setSessionActions(SessionRowMenu actions) { actions_ = std::move(actions); }
    void setColorScheme(ui_kit::ColorScheme scheme);

    // The session row's rectangle in viewport coordinates (the part that takes clicks).
    [[nodiscard]] std::optional<QRect> sessionRect(const Uuid& id);
    [[nodiscard]] QRectF optionsButtonRect(const Uuid& id);
    [[nodiscard]] QString toolTipAt(QPoint viewportPosition);
    [[nodiscard]] bool hasScrolled() const;
    [[nodiscard]] std::optional<PinnedHeading> pinnedHeading();
    // The scroll offsets at which the days near the visible area are held: each day's content
    // top 86 points below the viewport's top.
    [[nodiscard]] std::vector<double> dayHoldOffsets();
    // The source changed: lay out again and, when given, keep the offset
    // (a regrouping keeps the place being read).
    void sourceReset(std::optional<int> keepOffset = std::nullopt);
    // Sees every wheel event over the rows first; true takes it.
    void setWheelFilter(std::function<bool(QWheelEvent&)> filter) { wheelFilter_ = std::move(filter); }

Q_SIGNALS:
    void selectionRequested(const rizi::Uuid& id);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class SessionListRowDelegate;
    friend class SessionListAccessibleRow;

    [[nodiscard]] double rowHeight(int row) const;
    [[nodiscard]] QRectF sessionArea(int row, const QRect& itemRect) const;  // background and clicks
    [[nodiscard]] QRectF sessionContent(const QRectF& area) const;
    [[nodiscard]] SessionRowColors rowColors(bool selected) const;
    [[nodiscard]] std::optional<int> sessionRowAt(QPoint position);
    void paintRow(QPainter& painter, int row, const QRect& itemRect);
    void paintSession(QPainter& painter, int row, const QRectF& area, bool selected);
    void paintHeading(QPainter& painter, const QString& title, const QRectF& rect);
    void paintEmpty(QPainter& painter, int row, const QRectF& rect);
    void paintTopMask(QPainter& painter);
    void openMenu(const Uuid& id, QPoint globalPosition);
    void scheduleScrollToTarget();

    Style style_;
    const SessionListSource& source_;
    SessionRowPainter rows_;
    std::optional<Uuid> selection_;
    std::optional<Uuid> scrollTarget_;
    unsigned scrollGeneration_ = 0;
    SessionRowMenu actions_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool shownOnce_ = false;
    std::function<bool(QWheelEvent&)> wheelFilter_;
};

}  // namespace rizi::sessions
