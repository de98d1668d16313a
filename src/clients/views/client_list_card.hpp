#pragma once

// The list page's card of clients: column headers over the rows the search leaves, or the empty
// state, on the list's glass surface. Rows are painted items of a list view, so only the visible
// ones cost anything; each shows the name (initials while names are hidden, also to assistive
// technology), the newest session's date, the number of sessions and a chevron.

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>
#include <vector>

#include "clients/clients_screen_state.hpp"
#include "ui_kit/color.hpp"

class QLabel;

namespace rizi::clients {

struct ClientListCardStyle {
    static constexpr double cornerRadius = 20;
    static constexpr double horizontalPadding = 20;
    static constexpr double headerVerticalPadding = 14;
    static constexpr double rowVerticalPadding = 16;
    static constexpr double columnSpacing = 12;
    static constexpr double lastSessionWidth = 130;
    static constexpr double countWidth = 65;
    static constexpr double chevronWidth = 12;
    static constexpr double nameSize = 14;
};

// "No sessions yet", or the date with the abbreviated month in the user's locale.
[[nodiscard]] QString lastSessionText(const std::optional<Date>& latest);

class ClientRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { clientIDRole = Qt::UserRole + 1, lastSessionRole, sessionCountRole };

    using QAbstractListModel::QAbstractListModel;
    void setRows(std::vector<ClientRow> rows);
    [[nodiscard]] const std::vector<ClientRow>& rows() const { return rows_; }

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ClientRow> rows_;
};

class ClientRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void setColorScheme(ui_kit::ColorScheme scheme) { scheme_ = scheme; }
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

class ClientListCard final : public QWidget {
    Q_OBJECT
public:
    explicit ClientListCard(QWidget* parent = nullptr);

    // The rows, or the empty state the screen chose when there are none.
    void show(std::vector<ClientRow> rows, ClientsScreenState::EmptyState empty);
    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduce);

    [[nodiscard]] QListView& list() const { return *list_; }
    [[nodiscard]] ClientRowsModel& model() const { return *model_; }
    // The empty state's title, when it shows.
    [[nodiscard]] std::optional<QString> emptyTitle() const;
    [[nodiscard]] QString emptyDescription() const;

Q_SIGNALS:
    void clientClicked(const rizi::Uuid& id);
    void contextMenuRequested(const rizi::Uuid& id, const QPoint& globalPosition);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place();

    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
    ClientsScreenState::EmptyState empty_ = ClientsScreenState::EmptyState::none;
    QWidget* headers_;
    QListView* list_;
    ClientRowsModel* model_;
    ClientRowDelegate* delegate_;
    QWidget* emptyState_;
    QLabel* emptyTitle_;
    QWidget* emptyIcon_;
    QLabel* emptyDescription_;
};

}  // namespace rizi::clients
