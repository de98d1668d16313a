#pragma once

// The header of an open client's record page: the round back button at its leading edge and,
// centred, the client's title (the name, or initials while names are hidden) with its pencil.
// Clicking the title or the pencil renames the client in a "Rename Client" sheet, saved through
// the folder library; a right click or a Control click on the title offers "Rename" in a menu.
// The rounded glass panel behind the clients list lives here too.
//
// The title reacts to clicks inside its own bounds only; clicks elsewhere and in other windows
// never reach it. Dragging from it never moves the window.

#include <QAbstractButton>
#include <QLabel>
#include <QMenu>
#include <QPainterPath>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/lifetime.hpp"
#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "clients/folder_library.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/elided_label.hpp"
#include "ui_kit/views/focus_ring.hpp"
#include "ui_kit/views/name_sheet.hpp"

class QPainter;

namespace rizi::ui_kit {
class NameSheet;
}

namespace rizi::clients {

struct ClientRecordHeaderStyle {
    static constexpr double kBackButtonSide = 38.0;
    static constexpr double kSymbolPointSize = 17.0;        // the chevron and the pencil, medium weight
    static constexpr double kTitlePointSize = 17.0;         // the desktop's second title size, semibold
    static constexpr double kTitleSpacing = 8.0;            // between the title and the pencil
    static constexpr double kHiddenBackScale = 0.75;        // the back button's size before it appears
    static constexpr double kAppearResponse = 0.35;         // spring, critically damped
    static constexpr double kReducedAppearDuration = 0.15;  // ease-out fade under reduced motion
    static constexpr double kListCornerRadius = 20.0;
    static constexpr double kListLightTintOpacity = 0.12;
    static constexpr double kListDarkTintOpacity = 0.08;
    static constexpr double kListBorderOpacity = 0.055;
};

// The round "Back" button. Every time it is shown it grows from three quarters of its size and
// fades in on a spring (with reduced motion: full size, a 0.15 s ease-out fade); hidden, it
// falls back at once, so the next appearance animates again. Only the circle takes clicks.
class ClientBackButton final : public QAbstractButton, public ui_kit::FocusOutlined {
    Q_OBJECT
public:
    explicit ClientBackButton(ui_kit::AnimationClock& animations, QWidget* parent = nullptr);

    void setColorScheme(ui_kit::ColorScheme scheme);
    void setReduceTransparency(bool reduceTransparency);

    // What is drawn now.
    [[nodiscard]] double scale() const { return scale_.value(); }
    [[nodiscard]] double opacity() const { return opacity_.value(); }

    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override { return sizeHint(); }
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    [[nodiscard]] bool hitButton(const QPoint& position) const override;

private:
    [[nodiscard]] QRectF circle() const;
    void restHidden();

    ui_kit::AnimatedValue scale_;
    ui_kit::AnimatedValue opacity_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

// The client's name as the title: semibold, one line cut short at the end when the row is
// narrow, and the first thing to give up width. A left click renames; a right click or a click
// with Control held offers the rename menu instead.
class ClientTitleLabel final : public ui_kit::ElidedLabel {
    Q_OBJECT
public:
    explicit ClientTitleLabel(QWidget* parent = nullptr);

    // The text shown, also what assistive technologies read.
    void setName(const QString& name);
    void setRename(std::function<void()> rename) { rename_ = std::move(rename); }

    // The menu with its one item, "Rename"; the caller owns it.
    [[nodiscard]] std::unique_ptr<QMenu> makeRenameMenu();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void renameClient();
    void popUpRenameMenu(const QPoint& globalPosition);

    std::function<void()> rename_;
};

// The open client's title with its pencil and the rename sheet. The sheet is laid over
// `sheetHost` (the page the title stands on). A failed rename is reported through `showError`
// as one sentence, "Couldn’t rename the client: " and the cause; the title keeps the stored name.
class ClientRecordTitle final : public QWidget {
    Q_OBJECT
public:
    ClientRecordTitle(FolderLibrary& library, std::shared_ptr<model::Folder> client, ui_kit::AnimationClock& animations,
                      std::function<void(std::string)> showError, QWidget& sheetHost, QWidget* parent = nullptr);
    ~ClientRecordTitle() override;

    void setHidesClientNames(bool hides);
    void setColorScheme(ui_kit::ColorScheme scheme);
    // Reads the client's name again (the library's changes do this by themselves).
    void refresh();

    // Opens the sheet with the full stored name, trimmed ("Unnamed client" when blank), also
    // while names are hidden; nothing while it is open.
    void beginRename();

    [[nodiscard]] const std::shared_ptr<model::Folder>& client() const { return client_; }
    [[nodiscard]] ClientTitleLabel& label() const { return *label_; }
    [[nodiscard]] QAbstractButton& pencilButton() const { return *pencil_; }
    [[nodiscard]] ui_kit::NameSheet& renameSheet() const { return *sheet_; }
    // Whether a rename is being saved.
    [[nodiscard]] bool isSaving() const { return renameTask_.isValid() && !renameTask_.isDone(); }

private:
    void saveRename(std::string name);
    [[nodiscard]] static Task<void> runRename(FolderLibrary& library, Uuid id, std::string name, LifetimeWatch alive,
                                              ClientRecordTitle* title);

    FolderLibrary& library_;
    std::shared_ptr<model::Folder> client_;
    ui_kit::AnimationClock& animations_;
    std::function<void(std::string)> showError_;
    bool hidesClientNames_ = false;
    ClientTitleLabel* label_;            // owned by this widget
    QAbstractButton* pencil_;            // owned by this widget
    QPointer<ui_kit::NameSheet> sheet_;  // owned by the sheet host
    Connection libraryWatch_;
    TaskHandle<void> renameTask_;  // not cancelled when the title goes: the rename still counts
    Lifetime lifetime_;
};

// The rounded panel behind the clients list (radius 20), and the glass behind its content:
// translucent and tinted (warm in the light scheme, dark in the dark one), or under reduced
// transparency an opaque colour of the same shape; then a faint one-point border inside the
// edge. Everything is clipped to the shape.
[[nodiscard]] QPainterPath clientListGlassShape(const QRectF& bounds);
void paintClientListGlassSurface(QPainter& painter, const QRectF& bounds, ui_kit::ColorScheme scheme,
                                 bool reduceTransparency);

}  // namespace rizi::clients
