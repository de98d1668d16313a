#pragma once

// The sheet in which the clinician adds or edits a fact: "Add Fact" or "Edit Fact", the emoji
// well beside a text field ("Quick fact", three to eight lines), then "Cancel" and "Save". Save
// trims the text; with an emoji already chosen it saves at once, otherwise it first asks the
// service for one and shows it arriving (the loading line finishes round the well, the emoji
// pops in with a few sparkles) before it saves. A failure keeps the sheet open with what was
// typed and shows "Couldn’t Save Fact". The sheet stores nothing: the board hands it its two
// actions, choosing an emoji for a text and saving a fact.

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>
#include <string>

#include "base/cancellation.hpp"
#include "base/lifetime.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "facts_board/facts_analysis.hpp"
#include "model/client_fact.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QAbstractButton;
class QLabel;
class QMessageBox;
class QPlainTextEdit;
class QWidget;

namespace rizi::ui_kit {
class SheetOverlay;
}

namespace rizi::facts_board {

class FactEmojiField;

struct FactEditorStyle {
    static constexpr int kWidth = 400;
    static constexpr int kPadding = 24;
    static constexpr int kSpacing = 16;
    static constexpr int kRowSpacing = 12;
    static constexpr double kTitleSize = 13;
    static constexpr int kLeastLines = 3;
    static constexpr int kMostLines = 8;
};

// The steps of showing an emoji the service chose, in seconds.
struct FactEmojiRevealTiming {
    static constexpr double kBorderFinish = 0.38;  // the line completes round the well
    static constexpr double kSettle = 0.02;        // before the emoji starts to show
    static constexpr double kSparkles = 0.6;
    static constexpr double kHold = 0.7;  // the emoji stays in view before the save
    static constexpr double kSpringResponse = 0.3;
    static constexpr double kSpringDamping = 0.65;
    static constexpr double kReducedFade = 0.2;
};

inline constexpr char kFactNotSaved[] = "Your changes could not be saved. Please try again.";
inline constexpr char kEmojiSelectionFailed[] = "Automatic emoji selection failed. ";
inline constexpr char kEmojiSelectionAdvice[] = " You can try Save again or choose an emoji manually.";

class FactEditorSheet final : public QObject {
public:
    // The emoji for a text, or the failure's sentence; CancelledError shows nothing.
    using SelectEmoji = std::function<Task<Result<std::string, std::string>>(std::string)>;
    // True once the fact is saved (the sheet then closes).
    using Save = std::function<Task<bool>(model::ClientFact)>;

    // Over `host` (the window); hidden until presented. `closed` runs once the sheet is gone.
    FactEditorSheet(QWidget& host, ui_kit::AnimationClock& clock, model::ClientFact fact, bool isNew,
                    std::vector<EmojiChoice> emojiChoices, SelectEmoji selectEmoji, Save save,
                    std::function<void()> closed);
    ~FactEditorSheet() override;

    // Shows the sheet with the keyboard in the text field.
    void present();
    // Stops what runs and closes at once.
    void cancel();
    void saveTapped();
    void setColorScheme(ui_kit::ColorScheme scheme);

    // The fact as edited so far.
    [[nodiscard]] model::ClientFact fact() const;
    [[nodiscard]] bool isBusy() const { return task_.isValid(); }
    [[nodiscard]] bool isPresented() const { return presented_; }
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] QPlainTextEdit& textField() const { return *text_; }
    [[nodiscard]] FactEmojiField& emojiField() const { return *well_; }
    [[nodiscard]] QAbstractButton& saveButton() const { return *save_; }
    [[nodiscard]] QAbstractButton& cancelButton() const { return *cancel_; }
    [[nodiscard]] QWidget& panel() const { return *panel_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] Task<void> plainSave(LifetimeWatch alive);
    [[nodiscard]] Task<void> autoSelectAndSave(LifetimeWatch alive);
    // Awaits the save to its end (it is not cancelled with the sheet); true when saved.
    [[nodiscard]] Task<bool> commitSave(LifetimeWatch alive);
    [[nodiscard]] Task<void> pause(double seconds);
    [[nodiscard]] Task<void> reveal(std::string glyph, CancellationToken token);
    void resetSelectionState();
    void setEmoji(const std::string& emoji);
    void showError(std::string message);
    void close();
    void updateControls();
    void fitTextField();

    ui_kit::AnimationClock& clock_;
    model::ClientFact fact_;
    SelectEmoji selectEmoji_;
    Save saveAction_;
    std::function<void()> closed_;
    QPointer<ui_kit::SheetOverlay> sheet_;  // owned by the host
    QWidget* panel_;
    FactEmojiField* well_;
    QPlainTextEdit* text_;
    QAbstractButton* cancel_;
    QAbstractButton* save_;
    QPointer<QMessageBox> alert_;
    TaskHandle<void> task_;
    std::optional<std::string> errorMessage_;
    std::optional<std::string> revealedEmoji_;
    ui_kit::AnimatedValue reveal_;
    bool presented_ = false;
    Lifetime lifetime_;
};

}  // namespace rizi::facts_board
