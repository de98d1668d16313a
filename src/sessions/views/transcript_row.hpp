#pragma once

// One line of a session's transcript: the speaker's label above the spoken text, with every
// occurrence of the find-in-transcript query on yellow. Rows of a running recording are live:
// larger text and no speaker label. The text is selectable in both forms. The row keeps no state
// beyond what it is given and never animates: a change shows at once.

#include <QLabel>
#include <QTextEdit>
#include <QWidget>

#include <string>

#include "model/transcript_values.hpp"
#include "ui_kit/color.hpp"

namespace rizi::sessions {

struct TranscriptRowStyle {
    static constexpr double kSpacing = 6.0;  // between the speaker and the text
    static constexpr double kSpeakerFontSize = 12.0;
    static constexpr double kFontSize = 15.0;
    static constexpr double kLiveFontSize = 21.0;
    static constexpr double kLineSpacing = 5.0;
    static constexpr double kLiveLineSpacing = 8.0;
};

class TranscriptRow final : public QWidget {
    Q_OBJECT
public:
    TranscriptRow(model::TranscriptItem item, bool isLive, std::string searchQuery, QWidget* parent = nullptr);

    [[nodiscard]] const model::TranscriptItem& item() const { return item_; }
    void setItem(model::TranscriptItem item);
    [[nodiscard]] bool isLive() const { return isLive_; }
    void setLive(bool isLive);
    [[nodiscard]] const std::string& searchQuery() const { return searchQuery_; }
    void setSearchQuery(std::string query);
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] QLabel& speakerLabel() const { return *speaker_; }
    [[nodiscard]] QTextEdit& textView() const { return *text_; }

    [[nodiscard]] bool hasHeightForWidth() const override { return true; }
    [[nodiscard]] int heightForWidth(int width) const override;
    [[nodiscard]] QSize sizeHint() const override;
    [[nodiscard]] QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void placeParts();
    [[nodiscard]] int textHeightFor(int width) const;

    model::TranscriptItem item_;
    bool isLive_;
    std::string searchQuery_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    QLabel* speaker_;  // owned by this widget
    QTextEdit* text_;  // owned by this widget
};

}  // namespace rizi::sessions
