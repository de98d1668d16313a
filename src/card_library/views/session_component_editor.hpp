#pragma once

// The two sheets that change what a card asks of the language model. Neither stores anything:
// each hands its result to its creator's action and closes.
//
// - SessionComponentEditor, "Edit Component": a card's label, its tile's tint and its prompt,
//   over a preview of the tile that follows every keystroke and swatch.
// - SessionPromptEditor: one prompt of a template whose other fields stay as they are.
//
// Both check their content as it is typed (untrimmed) and show the first broken rule above the
// buttons, with the save button disabled until the content is valid; saving trims the texts.
// "Cancel" and Escape close them and drop the edits.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/insight_template.hpp"
#include "model/session_header_tint.hpp"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::card_library {

struct TemplateEditorStyle {
    static constexpr int kPadding = 24;
    static constexpr double kTitleSize = 17;
    static constexpr double kSectionTitleSize = 12;
    static constexpr double kCaptionSize = 11;

    // "Edit Component"
    static constexpr int kComponentWidth = 510;
    static constexpr int kComponentSpacing = 20;
    static constexpr int kPreviewWidth = 320;
    static constexpr int kLabelInset = 16;
    static constexpr double kLabelSize = 13;
    static constexpr double kPreviewEdgeOpacity = 0.16;
    static constexpr int kSwatchSize = 26;
    static constexpr int kSwatchSpacing = 14;
    static constexpr double kSwatchEdgeOpacity = 0.35;
    static constexpr double kCheckmarkSize = 11;
    static constexpr int kComponentPromptHeight = 145;
    static constexpr int kLeastPromptHeight = 60;  // what a short window leaves the prompt
    static constexpr int kComponentPromptPadding = 10;
    static constexpr double kComponentPromptRadius = 12;
    static constexpr double kComponentPromptFillOpacity = 0.4 * 0.18;  // the quaternary style at 0.4
    static constexpr double kComponentPromptEdgeOpacity = 0.18;

    // The prompt sheet
    static constexpr int kPromptSheetWidth = 540;
    static constexpr int kPromptSheetSpacing = 16;
    static constexpr int kPromptSheetEditorHeight = 220;
    static constexpr int kPromptSheetPadding = 8;
    static constexpr double kPromptSheetRadius = 8;
    static constexpr double kPromptSheetEdgeOpacity = 0.3;
};

// What both sheets share: the sheet over the window, the title, the line that names the broken
// rule, the button row, and closing.
class TemplateEditorSheet : public QObject {
    Q_OBJECT
public:
    ~TemplateEditorSheet() override;

    void present();
    void cancel();
    // Hands the content on and closes, unless it is invalid.
    void save();
    [[nodiscard]] bool isPresented() const { return presented_; }

    // The sentence of the first broken rule, as shown; empty while the content is valid.
    [[nodiscard]] QString validationText() const;
    [[nodiscard]] QAbstractButton& saveButton() const { return *save_; }
    [[nodiscard]] QAbstractButton& cancelButton() const { return *cancel_; }
    [[nodiscard]] QWidget& panel() const { return *panel_; }

Q_SIGNALS:
    void closed();

protected:
    TemplateEditorSheet(QWidget& host, const QString& title, int width, int spacing);

    [[nodiscard]] QVBoxLayout& body() const { return *body_; }
    // Adds the rule line and the buttons below what the sheet has laid out so far, and sizes the
    // sheet. `focus` has the keyboard when the sheet shows.
    void finishLayout(const QString& saveTitle, bool spacerFirst, QWidget* focus);
    // Shows the broken rule of the content as it is now, and enables saving when there is none.
    void validate();

    [[nodiscard]] virtual std::optional<std::string> brokenRule() const = 0;
    // Trims and hands the content on; the sheet is already closed.
    virtual void deliver() = 0;

private:
    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    QWidget* panel_ = nullptr;
    QVBoxLayout* body_ = nullptr;
    QLabel* rule_ = nullptr;
    QAbstractButton* save_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QWidget* focus_ = nullptr;
    bool presented_ = false;
};

class SessionComponentEditor final : public TemplateEditorSheet {
    Q_OBJECT
public:
    // `onSave` gets the template with its title and prompt trimmed, and the chosen tint.
    using SaveAction = std::function<void(const model::InsightTemplate&, model::SessionHeaderTint)>;

    // `regenerates` only names the save button ("Save Template and Regenerate").
    SessionComponentEditor(QWidget& host, model::InsightTemplate edited, model::SessionHeaderTint tint,
                           bool regenerates, SaveAction onSave);

    // The template as edited now (untrimmed).
    [[nodiscard]] model::InsightTemplate editedTemplate() const;
    [[nodiscard]] model::SessionHeaderTint tint() const { return tint_; }
    void setTint(model::SessionHeaderTint tint);
    // Under Reduce Transparency the preview tile is drawn solid, as the tile itself will be.
    void setReduceTransparency(bool reduce);

    [[nodiscard]] QLineEdit& labelField() const { return *label_; }
    [[nodiscard]] QPlainTextEdit& promptField() const { return *prompt_; }
    // One per tint, in the tints' declared order.
    [[nodiscard]] const std::vector<QAbstractButton*>& swatches() const { return swatches_; }
    [[nodiscard]] QWidget& preview() const { return *preview_; }

protected:
    [[nodiscard]] std::optional<std::string> brokenRule() const override;
    void deliver() override;

private:
    model::InsightTemplate template_;
    model::SessionHeaderTint tint_;
    SaveAction onSave_;
    QWidget* preview_ = nullptr;
    QLineEdit* label_ = nullptr;
    QPlainTextEdit* prompt_ = nullptr;
    std::vector<QAbstractButton*> swatches_;
};

class SessionPromptEditor final : public TemplateEditorSheet {
    Q_OBJECT
public:
    static constexpr const char* kDefaultNote = "Used for future sessions. Existing sessions stay unchanged.";
    using SaveAction = std::function<void(const std::string& prompt)>;

    // Edits `prompt` as the prompt of `insightTemplate`, whose title names it and whose other
    // fields only check it. `onSave` gets the prompt trimmed.
    SessionPromptEditor(QWidget& host, model::InsightTemplate insightTemplate, bool isDefault,
                        const std::string& prompt, SaveAction onSave);

    [[nodiscard]] QPlainTextEdit& promptField() const { return *prompt_; }
    // A prompt longer than `scalars` (trimmed, in Unicode scalar values) is refused with
    // `message` shown, where the store would drop it; none: no limit of the editor's own.
    void setMaximumPromptLength(std::size_t scalars, std::string message);

protected:
    [[nodiscard]] std::optional<std::string> brokenRule() const override;
    void deliver() override;

private:
    model::InsightTemplate template_;
    SaveAction onSave_;
    QPlainTextEdit* prompt_ = nullptr;
    std::optional<std::size_t> maximumScalars_;
    std::string tooLongMessage_;
};

}  // namespace rizi::card_library
