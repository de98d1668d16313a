#pragma once

// All sessions by day: a heading per day (the day being read stays pinned at the top until the
// next heading pushes it away), the day's sessions or "None". Rows blur and fade as they slide
// under the pinned heading. While shown, the days are grouped again every minute, counted from
// the last change, so that "Today" and "Yesterday" move on at midnight. A slow touchpad scroll holds at
// each day with its heading resting at the top. As in the client list, the page owns the
// selection and answers `selectionRequested` with `setSelection`.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "base/clock.hpp"
#include "base/lifetime.hpp"
#include "base/local_calendar.hpp"
#include "base/uuid.hpp"
#include "sessions/scroll_resistance.hpp"
#include "sessions/session_list.hpp"
#include "sessions/views/session_row_delegate.hpp"
#include "ui_kit/color.hpp"

class QAbstractItemView;

namespace rizi::sessions {

class DatedSessionListModel;
class DatedSessionListSource;
class SessionListView;
struct PinnedHeading;

class DatedSessionList final : public QWidget {
    Q_OBJECT

public:
    // Days follow `calendar`; other days' titles and the rows' dates are written in `localeName`
    // (empty: the process's locale). The minute's regrouping runs on `clock`, posted to
    // `mainExecutor`.
    DatedSessionList(Clock& clock, Executor& mainExecutor, LocalCalendar calendar = LocalCalendar::current(),
                     std::string localeName = {}, QWidget* parent = nullptr);
    ~DatedSessionList() override;

    // The sessions in any order; grouped now and, while the list is shown, again every 60 seconds
    // from the last grouping (and on being shown).
    void setItems(std::vector<SessionListItem> items);
    void setSelection(std::optional<Uuid> selection);
    [[nodiscard]] const std::optional<Uuid>& selection() const;
    // After one turn of the event loop (and once when first shown) centres the row of `target`;
    // the same value again does nothing, and a newer value cancels an older one.
    void setActiveScrollTarget(std::optional<Uuid> target);
    // Fills the menu of a row's options button and of a right click on the row.
    void setSessionActions(SessionRowMenu actions);
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] const DatedSessionListModel& model() const;
    // The item view inside (rows' places, focus, scrolling).
    [[nodiscard]] QAbstractItemView& itemView() const;
    [[nodiscard]] std::optional<QRect> rowRect(const Uuid& id) const;  // in the item view's viewport
    [[nodiscard]] QRectF optionsButtonRect(const Uuid& id) const;
    [[nodiscard]] QString toolTipAt(QPoint viewportPosition) const;
    // The heading drawn pinned at the top, while its own row has scrolled away.
    [[nodiscard]] std::optional<PinnedHeading> pinnedHeading() const;

Q_SIGNALS:
    void selectionRequested(const rizi::Uuid& id);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void regroup();
    void scheduleRegroup();
    bool handleWheel(QWheelEvent& event);

    Clock& clock_;
    Executor& executor_;
    std::unique_ptr<DatedSessionListModel> model_;
    std::unique_ptr<DatedSessionListSource> source_;
    SessionListView* view_;
    SessionScrollResistance resistance_;
    Timer regroupTimer_;
    Lifetime lifetime_;
};

}  // namespace rizi::sessions
