#pragma once

// The compact find-in-transcript bar of a session page's header: the search field bound to the
// state's query and, while there is a query, "3 of 12" (or "No results") and the previous and
// next buttons. Return in the field steps to the next result. Results are worked out from the
// lines each time they are needed; there is no cache. The page gives the bar its width.

#include <QAbstractButton>
#include <QLabel>
#include <QPointF>
#include <QWidget>

#include <span>
#include <vector>

#include "base/signal.hpp"
#include "model/transcript_values.hpp"
#include "sessions/transcript_search.hpp"
#include "ui_kit/color.hpp"
#include "ui_kit/views/library_search_field.hpp"

namespace rizi::sessions {

struct TranscriptSearchBarStyle {
    static constexpr double kSpacing = 8.0;
    static constexpr double kTrailingInset = 10.0;  // only while there is a query
    static constexpr double kCornerRadius = 12.0;
    static constexpr double kBorderWidth = 1.0;
    static constexpr double kBorderOpacity = 0.18;  // of the primary colour
    static constexpr double kCountFontSize = 10.0;  // the caption font
    static constexpr double kButtonSide = 22.0;
    static constexpr double kMaximumWidth = 360.0;  // what the page gives it at most
};

// Whether a mouse event lies inside the search bar `controlView` while the transcript is shown
// for reading: never when the bar is gone or the event belongs to another window. `receiver` is
// the widget the event was sent to; the position is global.
[[nodiscard]] bool transcriptSearchContainsEvent(const TranscriptSearchState& state, const QWidget* controlView,
                                                 const QWidget* receiver, QPointF globalPosition);

// A painted chevron button of the bar.
class TranscriptSearchStepButton final : public QAbstractButton {
    Q_OBJECT
public:
    TranscriptSearchStepButton(bool up, const QString& label, QWidget* parent);
    void setColorScheme(ui_kit::ColorScheme scheme);
    [[nodiscard]] QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool up_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
};

class TranscriptSearchBar final : public QWidget {
    Q_OBJECT
public:
    // `state` must outlive the bar.
    TranscriptSearchBar(TranscriptSearchState& state, std::vector<model::TranscriptItem> items,
                        QWidget* parent = nullptr);

    // The lines shown for the session now, in display order.
    void setItems(std::vector<model::TranscriptItem> items);
    void setColorScheme(ui_kit::ColorScheme scheme);

    // Whether the trimmed query is not empty.
    [[nodiscard]] bool hasQuery() const { return state_.hasQuery(); }
    // -1 previous, +1 next.
    void step(int delta);
    [[nodiscard]] bool containsEvent(const QWidget* receiver, QPointF globalPosition) const;

    [[nodiscard]] ui_kit::LibrarySearchField& searchField() const { return *field_; }
    [[nodiscard]] QLabel& countLabel() const { return *count_; }
    [[nodiscard]] QAbstractButton& previousButton() const { return *previous_; }
    [[nodiscard]] QAbstractButton& nextButton() const { return *next_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    TranscriptSearchState& state_;
    std::vector<model::TranscriptItem> items_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    ui_kit::LibrarySearchField* field_;     // owned by this widget
    QLabel* count_;                         // owned by this widget
    TranscriptSearchStepButton* previous_;  // owned by this widget
    TranscriptSearchStepButton* next_;      // owned by this widget
    Connection queryWatch_;
    Connection selectionWatch_;
};

}  // namespace rizi::sessions
