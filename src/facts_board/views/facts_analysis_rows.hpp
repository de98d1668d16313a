#pragma once

// The facts board's rows about the fact analysis: the status row, which reports a failed
// analysis (its message, two lines at most, then "Retry"), and "Find facts", the compact
// capsule offered while the client's session is recorded ("Finding facts…" while the analysis
// works on this client). Also the board's loading row, shown while the client's facts are read.

#include <QAbstractButton>
#include <QWidget>

#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/progress_spinner.hpp"
#include "ui_kit/views/sidebar_action_button.hpp"

class QLabel;
class QPushButton;

namespace rizi::facts_board {

struct FactsAnalysisRowStyle {
    static constexpr int kSpacing = 8;
    static constexpr int kGlyphSpacing = 6;
    static constexpr double kGlyphSize = 12;
    static constexpr double kCaptionSize = 10;
    static constexpr int kMessageLines = 2;
    static constexpr double kDisabledOpacity = 0.5;
};

inline constexpr char kFindFactsHelp[] = "Find important client details, with attention to the recent conversation.";

class FactsStatusRow final : public QWidget {
public:
    explicit FactsStatusRow(QWidget* parent);
    void setMessage(const QString& message);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QString message() const;
    [[nodiscard]] QPushButton& retryButton() const { return *retry_; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLabel* message_;
    QPushButton* retry_;
};

// A small spinner and "Loading facts…", leading-aligned, while the client's facts document is
// read away from the main thread. The spinner turns only while shown in the active window and
// stands still under Reduce Motion.
class FactsLoadingRow final : public QWidget {
public:
    FactsLoadingRow(ui_kit::AnimationClock& clock, QWidget* parent);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    ui_kit::ProgressSpinner* spinner_;
    QLabel* label_;
};

class FindFactsButton final : public QAbstractButton, public ui_kit::FocusOutlined {
public:
    explicit FindFactsButton(QWidget* parent);
    void setFinding(bool finding);
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] std::optional<ui_kit::FocusOutline> focusOutline() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::SidebarActionButtonStyle style_{.compact = true};
};

}  // namespace rizi::facts_board
