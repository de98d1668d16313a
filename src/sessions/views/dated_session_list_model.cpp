/*
 * Turns a list of sessions into the flat rows of a list by day: a heading for each group, then its
 * sessions or a single placeholder row. The sessions are stored once, in `items_`; groups and rows
 * refer to them by index, so everything derived has to be rebuilt whenever the items are replaced.
 * `setItems` always does so, while `refresh` rebuilds only when the passing of time has changed
 * the groups.
 */
#include "sessions/views/dated_session_list_model.hpp"

#include <QCoreApplication>
#include <QString>
#include <algorithm>

namespace rizi::sessions {

DatedSessionListModel::DatedSessionListModel(LocalCalendar calendar, std::string localeName, QObject* parent)
    : QAbstractListModel(parent), calendar_(std::move(calendar)), localeName_(std::move(localeName)) {}

void DatedSessionListModel::setItems(std::vector<SessionListItem> items, Date now) {
    beginResetModel();
    items_ = std::move(items);
    rebuild(now);
    endResetModel();
}

void DatedSessionListModel::refresh(Date now) {
    // Most minutes change nothing: the views keep their rows unless a day moved on.
    if (groupByDay(std::span<const SessionListItem>(items_), now, calendar_, localeName_) == groups_) return;
    beginResetModel();
    rebuild(now);
    endResetModel();
}

// Call only between the begin and end of a model reset, as it replaces all the rows.
void DatedSessionListModel::rebuild(Date now) {
    groups_ = groupByDay(std::span<const SessionListItem>(items_), now, calendar_, localeName_);
    rows_.clear();
    candidates_.clear();
    // An upper bound: each group adds a heading and at most one placeholder. Five sessions in
    // three groups reserve 11 rows; if one of those groups is empty, 3 + 1 + 5 = 9 are used.
    rows_.reserve(items_.size() + 2 * groups_.size());
    candidates_.reserve(items_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        // The item index 0 is only a filler for headings and placeholders, so check the kind
        // before using it.
        rows_.push_back(Row{RowKind::heading, g, 0});
        if (groups_[g].items.empty()) rows_.push_back(Row{RowKind::empty, g, 0});
        for (const std::size_t item : groups_[g].items) {
            rows_.push_back(Row{RowKind::session, g, item});
            // Collected in display order, not in the order the items came, so arrow keys follow
            // the screen and pass over headings and placeholders.
            candidates_.push_back(items_[item].id);
        }
    }
}

int DatedSessionListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

DatedSessionListModel::RowKind DatedSessionListModel::kindAt(int row) const {
    // Throws for a row outside the list; a negative one becomes a huge index and throws as well.
    return rows_.at(static_cast<std::size_t>(row)).kind;
}

// Null for headings, placeholders and rows outside the list. The pointer survives a `refresh`,
// which leaves the items in place, but not a `setItems`.
const SessionListItem* DatedSessionListModel::sessionAt(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return nullptr;
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    return entry.kind == RowKind::session ? &items_[entry.item] : nullptr;
}

std::optional<int> DatedSessionListModel::rowOfSession(const Uuid& id) const {
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        // The kind is tested first because a heading's filler index would otherwise match the
        // first session, or read from an empty list.
        if (rows_[row].kind == RowKind::session && items_[rows_[row].item].id == id) return static_cast<int>(row);
    }
    return std::nullopt;
}

std::optional<Uuid> DatedSessionListModel::arrowKeyTarget(const std::optional<Uuid>& selection,
                                                          MoveCommand command) const {
    const auto index = arrowKeySelection(candidates_, selection, command);
    if (!index) return std::nullopt;
    return candidates_[*index];
}

QVariant DatedSessionListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    const DayGroup& group = groups_[row.group];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            switch (row.kind) {
                // Day titles are shown verbatim; "None" is a translatable text.
                case RowKind::heading:
                    return QString::fromStdString(group.title);
                case RowKind::empty:
                    return QCoreApplication::translate("DatedSessionList", "None");  // kEmptyDayText
                case RowKind::session:
                    return QString::fromStdString(items_[row.item].title);
            }
            return {};
        case KindRole:
            return static_cast<int>(row.kind);
        case SessionIdRole:
            if (row.kind != RowKind::session) return {};
            return QString::fromStdString(items_[row.item].id.toString());
        // Every row has a date in the same unit: a session its creation time, a heading or
        // placeholder the date of its group.
        case DateRole:
            return row.kind == RowKind::session ? items_[row.item].createdDate.secondsSinceReferenceDate()
                                                : group.date.secondsSinceReferenceDate();
        case ActiveRole:
            return row.kind == RowKind::session && items_[row.item].isActive;
        default:
            return {};
    }
}

Qt::ItemFlags DatedSessionListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // Headings and "None" are not rows one can select.
    if (kindAt(index.row()) != RowKind::session) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

}  // namespace rizi::sessions
