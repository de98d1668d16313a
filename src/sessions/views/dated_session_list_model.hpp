#pragma once

// The dated session list as rows for a Qt item view: per day a heading row, then the day's
// sessions, or one "None" row for an empty today or yesterday. The groups are made again on
// every refresh (the list refreshes once a minute so that "Today" moves on at midnight, and
// whenever its sessions change).

#include <QAbstractListModel>
#include <optional>
#include <vector>

#include "base/local_calendar.hpp"
#include "sessions/session_list.hpp"

namespace rizi::sessions {

class DatedSessionListModel final : public QAbstractListModel {
    Q_OBJECT

public:
    enum class RowKind { heading, empty, session };
    enum Role {
        KindRole = Qt::UserRole + 1,  // RowKind as int
        SessionIdRole,                // upper-case UUID text; sessions only
        DateRole,                     // seconds since 2001: the day's start, or the session's date
        ActiveRole,                   // the session is recording
    };

    // `localeName` formats the titles of days other than today and yesterday (empty: the
    // process's locale).
    DatedSessionListModel(LocalCalendar calendar, std::string localeName = {}, QObject* parent = nullptr);

    // The sessions in any order, grouped at `now`.
    void setItems(std::vector<SessionListItem> items, Date now);
    // Groups the same sessions again at `now`; the rows are only reset when the days changed.
    void refresh(Date now);

    [[nodiscard]] int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

    [[nodiscard]] const std::vector<DayGroup>& groups() const { return groups_; }
    [[nodiscard]] RowKind kindAt(int row) const;
    [[nodiscard]] const SessionListItem* sessionAt(int row) const;
    [[nodiscard]] std::optional<int> rowOfSession(const Uuid& id) const;
    // The session an arrow key selects from `selection`, across days; nothing when it does not act.
    [[nodiscard]] std::optional<Uuid> arrowKeyTarget(const std::optional<Uuid>& selection, MoveCommand command) const;

private:
    struct Row {
        RowKind kind;
        std::size_t group;
        std::size_t item;  // index into items_; sessions only
    };
    void rebuild(Date now);

    LocalCalendar calendar_;
    std::string localeName_;
    std::vector<SessionListItem> items_;
    std::vector<DayGroup> groups_;
    std::vector<Row> rows_;
    std::vector<Uuid> candidates_;  // sessions in display order
};

}  // namespace rizi::sessions
