#pragma once

// One client's sessions in the order given, each as a session row. The page owns the selection:
// a click (which also takes keyboard focus), the accessibility action or an arrow key only asks
// for it through `selectionRequested`, and the page answers with `setSelection`. Once scrolled,
// rows blur and fade as they pass under the top edge.

#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

#include "base/local_calendar.hpp"
#include "base/uuid.hpp"
#include "sessions/session_list.hpp"
#include "sessions/views/session_row_delegate.hpp"
#include "ui_kit/color.hpp"

class QAbstractItemView;

namespace rizi::sessions {

class SessionListView;
class ClientSessionListModel;

class ClientSessionList final : public QWidget {
    Q_OBJECT

public:
    // Dates are written in `localeName` (empty: the process's locale) in the calendar's zone.
    explicit ClientSessionList(LocalCalendar calendar = LocalCalendar::current(), std::string localeName = {},
                               QWidget* parent = nullptr);
    ~ClientSessionList() override;

    // The rows, shown in exactly this order; identifiers are unique.
    void setItems(std::vector<SessionListItem> items);
    [[nodiscard]] const std::vector<SessionListItem>& items() const;
    void setSelection(std::optional<Uuid> selection);
    [[nodiscard]] const std::optional<Uuid>& selection() const;
    // After one turn of the event loop (and once when first shown) brings the row of `target` to
    // the top; the same value again does nothing, and a newer value cancels an older one.
    void setActiveScrollTarget(std::optional<Uuid> target);
    // Fills the menu of a row's options button and of a right click on the row.
    void setSessionActions(SessionRowMenu actions);
    void setColorScheme(ui_kit::ColorScheme scheme);

    // The item view inside (rows' places, focus, scrolling).
    [[nodiscard]] QAbstractItemView& itemView() const;
    [[nodiscard]] std::optional<QRect> rowRect(const Uuid& id) const;  // in the item view's viewport
    [[nodiscard]] QRectF optionsButtonRect(const Uuid& id) const;
    [[nodiscard]] QString toolTipAt(QPoint viewportPosition) const;
    [[nodiscard]] bool hasScrolled() const;

Q_SIGNALS:
    void selectionRequested(const rizi::Uuid& id);

private:
    std::unique_ptr<ClientSessionListModel> model_;
    SessionListView* view_;
};

}  // namespace rizi::sessions
