#pragma once

// A card's text edited in place: a row of toggles (bold, underline, bullets), the text, what
// the editor has to say about saving, and "Done". Every change of the text goes into the
// editor state's `value` and is announced through `edited`; the board writes it into the card.

#include <QTextEdit>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <memory>

#include "base/signal.hpp"
#include "card_library/editor_state.hpp"
#include "ui_kit/warm_palette.hpp"

class QAbstractButton;
class QLabel;
class QTextDocument;
class QKeyEvent;
class QMimeData;

namespace rizi::card_library {

// The document's text with one run per stretch that is bold or underlined; offsets in UTF-16
// code units, as the document counts them.
[[nodiscard]] model::InsightRichText insightRichTextFromDocument(const QTextDocument& document);
// The document replaced by the rich text, its runs as bold and underline.
void loadInsightRichText(QTextDocument& document, const model::InsightRichText& richText);
// The card's typography over a document shown read-only: the text at 15 points with 4 points
// between lines, a bullet's mark at 18, 8 points under a bullet line and 4 under any other, none
// under the last. Bold and underline stay as they are.
void applyInsightTypography(QTextDocument& document);

// The paragraph mark that the bullet toggle puts before a line.
inline constexpr std::u16string_view kInsightBulletPrefix = u"• ";

// Fills `document` with the rich text as one edit (one undo step); stored runs outside the text
// are dropped.
void replaceInsightRichText(QTextDocument& document, const model::InsightRichText& richText);

// The text view of the editor: Ctrl+U toggles underline, Return continues or ends a bullet list,
// and pasted or dropped text arrives as plain characters in the typing style.
class InsightTextView final : public QTextEdit {
    Q_OBJECT
public:
    explicit InsightTextView(QWidget* parent = nullptr);

    // Underline over the selection (all of it on unless all of it is on already), or for what
    // is typed next at a bare caret.
    void toggleUnderline();
    // Sets a character format the way toggleUnderline does: over a selection, on only when some
    // of it lacks the style; at a caret, for the typing style alone.
    void toggleStyle(bool bold);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    void insertNewline();
};

class InsightTextEditor final : public QWidget {
    Q_OBJECT
public:
    // `edited` runs after each change of the text; `done` is the "Done" action.
    InsightTextEditor(std::shared_ptr<InsightEditorState> editor, std::function<void()> edited,
                      std::function<void()> done, QWidget* parent = nullptr);

    [[nodiscard]] InsightEditorState& editor() const { return *editor_; }
    [[nodiscard]] InsightTextView& textEdit() const { return *text_; }
    [[nodiscard]] QAbstractButton& boldButton() const { return *bold_; }
    [[nodiscard]] QAbstractButton& underlineButton() const { return *underline_; }
    [[nodiscard]] QAbstractButton& bulletsButton() const { return *bullets_; }
    [[nodiscard]] QAbstractButton& doneButton() const { return *done_; }
    [[nodiscard]] QLabel& saveErrorLabel() const { return *saveError_; }

    // The text in the scheme's colour; the text has no background of its own, so it stands on
    // the card's surface in either scheme.
    void setColorScheme(ui_kit::ColorScheme scheme);

    // Shows the state as it is now: the text when it changed from outside, the message, the
    // toggles, "Done" disabled while saving.
    void refresh();

private:
    void textChanged();
    void selectionMoved();
    void toggleBullets();

    std::shared_ptr<InsightEditorState> editor_;
    std::function<void()> edited_;
    InsightTextView* text_;
    QToolButton* bold_;
    QToolButton* underline_;
    QToolButton* bullets_;
    QLabel* saveError_;
    QAbstractButton* done_;
    bool loading_ = false;
    Connection stateWatch_;
};

// A card tile's small edit button ("Edit"); `action` runs on a click.
// The round pencil that starts an edit: 36 points across, on glass, or on the opaque control
// colour under Reduce Transparency.
class InsightEditButton final : public QToolButton {
    Q_OBJECT
public:
    static constexpr int kSize = 36;

    explicit InsightEditButton(std::function<void()> action, QWidget* parent = nullptr);

    void setLook(ui_kit::ColorScheme scheme, bool reduceTransparency);
    [[nodiscard]] bool reduceTransparency() const { return reduceTransparency_; }
    [[nodiscard]] QSize sizeHint() const override { return {kSize, kSize}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    bool reduceTransparency_ = false;
};

}  // namespace rizi::card_library
