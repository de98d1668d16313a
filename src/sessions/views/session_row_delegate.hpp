#pragma once

// One session's row as both session lists draw it: the title (two lines at most), the mark of a
// recording session, the client line, the date and the options button with its dot. Rows are
// painted, not built as widgets, so a list of thousands stays cheap; the list finds the parts of
// a row (options button, mark) through the same layout it paints with.

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRectF>
#include <QStringList>
#include <functional>
#include <string>

#include "base/local_calendar.hpp"
#include "base/uuid.hpp"
#include "sessions/session_list_row.hpp"

namespace rizi::sessions {

// The page fills a row's menu (options button and right click) for the session it shows.
using SessionRowMenu = std::function<void(QMenu&, const Uuid&)>;

struct SessionRowStyle {
    static constexpr double kVerticalPadding = 8;
    static constexpr double kSpacing = 8;      // between the text column and the button, title and mark
    static constexpr double kLineSpacing = 6;  // between the text column's lines
    static constexpr double kTitleSize = 13;
    static constexpr int kTitleMaxLines = 2;
    static constexpr double kCalloutSize = 12;
    static constexpr double kCaptionSize = 10;
    static constexpr double kClientOpacity = 0.7;
    static constexpr double kOptionsBox = 24;
    static constexpr double kOptionsGlyphSize = 14;
    static constexpr double kDotDiameter = 7;
    static constexpr double kDotLift = 10;
};

// Where the parts of a row lie, in the coordinates of the content rectangle it was laid out in.
struct SessionRowGeometry {
    QStringList titleLines;  // elided on the last line
    QRectF title;
    QRectF activeMark;  // empty unless recording
    QRectF client;      // empty without a client line
    QRectF date;
    QRectF options;
    QRectF dot;     // empty without suggestions
    double height;  // the row's height including its vertical padding
};

struct SessionRowColors {
    QColor primary;
    QColor secondary;
    QColor dot;
};

class SessionRowPainter {
public:
    // Dates are written in `localeName` (empty: the process's locale) in the calendar's zone.
    SessionRowPainter(LocalCalendar calendar, std::string localeName);

    // The row laid out in `content` from its top edge; the content's height is not used.
    [[nodiscard]] SessionRowGeometry layout(const SessionListRow& row, const QRectF& content) const;
    [[nodiscard]] double height(const SessionListRow& row, double width) const;
    void paint(QPainter& painter, const SessionListRow& row, const QRectF& content,
               const SessionRowColors& colors) const;
    [[nodiscard]] QString dateText(Date date) const;

    [[nodiscard]] static QFont titleFont();
    [[nodiscard]] static QFont calloutFont();
    [[nodiscard]] static QFont captionFont();

private:
    LocalCalendar calendar_;
    std::string localeName_;
    // Measured once: a list asks every row's height on each layout.
    QFontMetricsF titleMetrics_;
    double calloutLine_;
    double captionLine_;
};

// The title in at most `maxLines` lines of `width`, the last one elided when the text goes on.
[[nodiscard]] QStringList elidedLines(const QString& text, const QFont& font, double width, int maxLines);

// The recording mark, a few bars of a sound wave filling `box`, drawn with lines of `lineWidth`.
[[nodiscard]] QPainterPath sessionWaveformPath(const QRectF& box, double lineWidth);

}  // namespace rizi::sessions
