/*
 * Shows a flat list of sessions by joining one model to a `SessionListView` and forwarding the
 * rest of the widget's calls to that view. New items go into the model inside a reset, after which
 * the view is told the scroll offset it had before. Selection requests travel the other way, from
 * the view out through this widget's signal, and the view's selection changes here only through
 * `setSelection`.
 */
#include "sessions/views/client_session_list.hpp"

#include <QAbstractListModel>
#include <QScrollBar>
#include <QVBoxLayout>

#include "sessions/views/session_list_view.hpp"

namespace rizi::sessions {

// Serves the view in two roles from the same data: as the Qt item model and as the
// `SessionListSource` it asks about rows. Row numbers are indexes into `items_` in both.
class ClientSessionListModel final : public QAbstractListModel, public SessionListSource {
public:
    void setItems(std::vector<SessionListItem> items) {
        beginResetModel();
        items_ = std::move(items);
        ids_.clear();
        ids_.reserve(items_.size());
        // Kept parallel to `items_`, so that an index found among the ids is also a row number.
        // Filled before the reset ends, because views may read the model again from then on.
        for (const auto& item : items_) ids_.push_back(item.id);
        endResetModel();
    }
    [[nodiscard]] const std::vector<SessionListItem>& items() const { return items_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override {
        // Rows have no children; only the invalid root index has a count.
        return parent.isValid() ? 0 : static_cast<int>(items_.size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        const SessionListItem* item = itemAt(index.row());
        if (item == nullptr) return {};
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return QString::fromStdString(item->title);
        if (role == Qt::AccessibleDescriptionRole) {
            return QString::fromStdString(optionsAccessibilityValue(sessionListRow(*item)));
        }
        return {};
    }

    RowKind kindAt(int) const override { return RowKind::session; }
    // The pointer leads into `items_` and holds only until the next `setItems`. A row outside the
    // list gives null, which `data` turns into an empty value.
    const SessionListItem* itemAt(int row) const override {
        if (row < 0 || static_cast<std::size_t>(row) >= items_.size()) return nullptr;
        return &items_[static_cast<std::size_t>(row)];
    }
    std::optional<int> rowOf(const Uuid& id) const override {
        for (std::size_t row = 0; row < items_.size(); ++row) {
            if (items_[row].id == id) return static_cast<int>(row);
        }
        return std::nullopt;
    }
    std::optional<Uuid> arrowTarget(const std::optional<Uuid>& selection, MoveCommand command) const override {
        const auto index = arrowKeySelection(ids_, selection, command);
        if (!index) return std::nullopt;
        return ids_[*index];
    }
    // For a row outside the list `index` returns an invalid index with row -1, so the text comes
    // back empty.
    QString textAt(int row) const override { return data(index(row), Qt::DisplayRole).toString(); }

private:
    std::vector<SessionListItem> items_;
    std::vector<Uuid> ids_;
};

ClientSessionList::ClientSessionList(LocalCalendar calendar, std::string localeName, QWidget* parent)
    : QWidget(parent), model_(std::make_unique<ClientSessionListModel>()) {
    // The model already exists here, as it is made in the initialiser list. The view receives it
    // twice: as the row source now and as the Qt model in the next statement.
    view_ =
        new SessionListView(SessionListView::Style::client, *model_, std::move(calendar), std::move(localeName), this);
    view_->setModel(model_.get());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    setFocusProxy(view_);
    connect(view_, &SessionListView::selectionRequested, this, &ClientSessionList::selectionRequested);
}

// The view goes before the model it shows.
ClientSessionList::~ClientSessionList() {
    // Left to the parent, the view would be deleted in the QWidget destructor, after the member
    // `model_` is already gone. Deleting it here also takes it off the parent's list of children,
    // so it is not deleted twice.
    delete view_;
}

void ClientSessionList::setItems(std::vector<SessionListItem> items) {
    // New values for the same client keep the place being read.
    const int offset = view_->verticalScrollBar()->value();
    // The offset has to be read before this reset, while the scroll bar still describes the old
    // rows.
    model_->setItems(std::move(items));
    view_->sourceReset(offset);
}

const std::vector<SessionListItem>& ClientSessionList::items() const {
    return model_->items();
}

void ClientSessionList::setSelection(std::optional<Uuid> selection) {
    view_->setSessionSelection(std::move(selection));
}

const std::optional<Uuid>& ClientSessionList::selection() const {
    return view_->sessionSelection();
}

void ClientSessionList::setActiveScrollTarget(std::optional<Uuid> target) {
    view_->setActiveScrollTarget(std::move(target));
}

void ClientSessionList::setSessionActions(SessionRowMenu actions) {
    view_->setSessionActions(std::move(actions));
}

void ClientSessionList::setColorScheme(ui_kit::ColorScheme scheme) {
    view_->setColorScheme(scheme);
}

QAbstractItemView& ClientSessionList::itemView() const {
    return *view_;
}

std::optional<QRect> ClientSessionList::rowRect(const Uuid& id) const {
    return view_->sessionRect(id);
}

QRectF ClientSessionList::optionsButtonRect(const Uuid& id) const {
    return view_->optionsButtonRect(id);
}

QString ClientSessionList::toolTipAt(QPoint viewportPosition) const {
    return view_->toolTipAt(viewportPosition);
}

bool ClientSessionList::hasScrolled() const {
    return view_->hasScrolled();
}

}  // namespace rizi::sessions
