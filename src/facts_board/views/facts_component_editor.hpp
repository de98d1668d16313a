#pragma once

// The sheet in which the fact analysis's prompt is edited: "Edit Component", a small picture of
// a facts card ("Facts preview"), a sentence saying what the prompt affects, the prompt itself
// ("Facts prompt"), the reason it cannot be saved yet (checked on every change), and "Cancel"
// (also Escape) and "Save" (also Return outside the text). Save stores the prompt trimmed through
// its host and closes once the host reports it stored; a failure keeps the sheet open with the
// text and says so until the sheet closes. The facts board opens it for one client's prompt; the
// settings screen opens the same sheet for the account's default (`isDefault`).

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/lifetime.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QLabel;
class QPlainTextEdit;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::facts_board {

struct FactsComponentEditorStyle {
    static constexpr int kWidth = 510;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 20;
    static constexpr double kTitleSize = 17;
    static constexpr int kPromptHeight = 145;
    static constexpr int kPreviewWidth = 320;
};

inline constexpr char kFactsPromptForClient[] =
    "Used for future runs for this client. Saving won\u2019t rerun a review or change existing facts.";
inline constexpr char kFactsPromptForAccount[] =
    "Used for future runs for new clients. Existing clients keep their instructions.";
inline constexpr char kFactsPromptNotSaved[] = "The prompt could not be saved. Please try again.";

class FactsComponentEditor final : public QObject {
public:
    // Nothing when the text may be saved, else the sentence that says why not.
    using Validate = std::function<std::optional<std::string>(std::string_view)>;
    // Stores the trimmed prompt; true once stored. It runs to its end even when the sheet closes.
    using Save = std::function<Task<bool>(std::string)>;

    // Over `host` (the window), hidden until presented, starting with `prompt`. `closed` runs
    // once the sheet is gone.
    FactsComponentEditor(QWidget& host, ui_kit::AnimationClock& clock, std::string prompt, bool isDefault,
                         Validate validate, Save save, std::function<void()> closed);
    ~FactsComponentEditor() override;

    // Shows the sheet with the keyboard in the prompt.
    void present();
    void cancel();
    void saveTapped();
    void setColorScheme(ui_kit::ColorScheme scheme);

    [[nodiscard]] bool isPresented() const { return presented_; }
    [[nodiscard]] bool isSaving() const { return saving_.isValid(); }
    [[nodiscard]] bool saveFailed() const { return saveFailed_; }
    // The reason shown under the prompt, if any.
    [[nodiscard]] std::optional<std::string> validationMessage() const;
    [[nodiscard]] QPlainTextEdit& promptField() const { return *prompt_; }
    [[nodiscard]] QAbstractButton& saveButton() const { return *save_; }
    [[nodiscard]] QAbstractButton& cancelButton() const { return *cancel_; }
    [[nodiscard]] const QLabel& scopeLabel() const { return *scope_; }

private:
    void close();
    void updateControls();
    [[nodiscard]] Task<void> commitSave(std::string trimmed, LifetimeWatch alive);

    ui_kit::AnimationClock& clock_;
    Validate validate_;
    Save saveAction_;
    std::function<void()> closed_;
    QPointer<ui_kit::SheetOverlay> sheet_;
    QWidget* panel_;
    QPlainTextEdit* prompt_ = nullptr;
    QLabel* scope_ = nullptr;
    QLabel* validation_ = nullptr;
    QLabel* failure_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    QAbstractButton* save_ = nullptr;
    bool presented_ = false;
    bool saveFailed_ = false;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;
    TaskHandle<void> saving_;
    Lifetime lifetime_;
};

}  // namespace rizi::facts_board
