#pragma once

// The detail area of a sessions page: one session's page, which can slide sideways to the
// preparation of the next session with that session's client. A capsule at the top-trailing
// corner switches between the two (it shows while the preparation can be offered or is shown).
// While the preparation shows, the pager has the workspace bring the client's up-next record
// up to date and shows the record, a failure with "Try again", or "Loading preparation…".
// Pages slide on a spring, or cross-fade with motion reduced.

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "model/record_watch.hpp"
#include "model/up_next_record.hpp"
#include "sessions/sessions_workspace.hpp"
#include "ui_kit/animation.hpp"
#include "ui_kit/color.hpp"

class QVBoxLayout;

namespace rizi::sessions {

class PreparationToggleButton;
class SessionDetail;

struct PreparationPagerStyle {
    static constexpr double kToggleTrailingPadding = 24.0;
    static constexpr double kToggleTopPadding = 8.0;
    static constexpr double kPageHorizontalPadding = 24.0;
    static constexpr double kPageTopPadding = 8.0;
    static constexpr double kPageSpacing = 16.0;
    static constexpr double kToggleClearance = 38.0;  // the band that keeps the content clear of the toggle
    static constexpr double kErrorSpacing = 12.0;
    static constexpr double kSpringResponse = 0.42;
    static constexpr double kSpringDamping = 1.0;
    static constexpr double kReducedFade = 0.15;
};

class SessionPreparationPager final : public QWidget {
    Q_OBJECT
public:
    // On a client's page: `clientRecord`, the client's newest listed session and
    // `showsPreparation` true exactly when nothing is selected. On the all-sessions page: no
    // client, no latest session, false, and a `preparationVisibilityChanged` that does nothing.
    // `preparationVisibilityChanged` hears the shown page now and after every change. The host
    // gives a pager per identity (the client, or the session on the all-sessions page).
    SessionPreparationPager(SessionsWorkspace& workspace, ui_kit::AnimationClock& animations,
                            std::shared_ptr<model::TranscriptionSession> session,
                            std::shared_ptr<model::Folder> clientRecord, std::optional<Uuid> latestSessionID,
                            bool showsPreparation, std::function<void(bool)> preparationVisibilityChanged,
                            QWidget* parent = nullptr);
    ~SessionPreparationPager() override;

    // The session of the session page; another session gets a fresh page.
    void setSession(std::shared_ptr<model::TranscriptionSession> session);
    void setLatestSessionID(std::optional<Uuid> id);
    // The page's counter of picks in the client's list: every change returns to the session.
    void setSelectionRequest(int request);
    void setColorScheme(ui_kit::ColorScheme scheme);

    void togglePreparation();
    void retryPreparation();

    [[nodiscard]] bool showsPreparation() const { return showsPreparation_; }
    [[nodiscard]] bool canShowPreparation() const;
    [[nodiscard]] QString forwardTitle() const;
    [[nodiscard]] const std::optional<Uuid>& preparationReturnSessionID() const { return returnSessionID_; }
    [[nodiscard]] const std::optional<std::string>& preparationError() const { return error_; }
    [[nodiscard]] const std::shared_ptr<model::TranscriptionSession>& session() const { return session_; }

    // The session page while it is on screen (also while sliding away), else null.
    [[nodiscard]] SessionDetail* sessionPage() const { return sessionPage_; }
    [[nodiscard]] PreparationToggleButton& toggleButton() const { return *toggle_; }
    [[nodiscard]] QWidget& preparationPage() const { return *preparationPage_; }
    [[nodiscard]] QLabel& preparationLoadingLabel() const { return *loading_; }
    [[nodiscard]] QLabel& preparationErrorLabel() const { return *errorLabel_; }
    [[nodiscard]] QAbstractButton& retryButton() const { return *retry_; }
    // The client's current record while it is shown, else null: an UpNextBoardView while the
    // notebook's preferences are open.
    [[nodiscard]] QWidget* preparationBoard() const { return board_; }
    // The session page's least height while it is on screen (0 without it).
    [[nodiscard]] int leastHeight() const;
    // 0: the session page in place, 1: the preparation in place.
    [[nodiscard]] double slideProgress() const { return slide_.value(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    [[nodiscard]] std::shared_ptr<model::Folder> client() const;
    void setShowsPreparation(bool shows);
    void workspaceChanged();
    void refresh();
    void refreshPreparationPage();
    void ensureSessionPage();
    // The client's preparation as a tile board; without the notebook's preferences, the cards'
    // texts as a list.
    [[nodiscard]] QWidget* makeUpNextBoard(const std::shared_ptr<model::Folder>& folder,
                                           const model::UpNextRecord& record,
                                           const std::shared_ptr<model::TranscriptionSession>& source);
    void startLoad();
    Task<void> loadPreparation();
    void placePages();
    void placeToggle();

    SessionsWorkspace& workspace_;
    ui_kit::AnimationClock& animations_;
    std::shared_ptr<model::TranscriptionSession> session_;
    std::shared_ptr<model::Folder> clientRecord_;
    std::optional<Uuid> latestSessionID_;
    std::function<void(bool)> visibilityChanged_;
    ui_kit::ColorScheme scheme_ = ui_kit::ColorScheme::light;

    bool showsPreparation_;
    std::optional<Uuid> returnSessionID_;
    std::optional<std::string> error_;
    Uuid attempt_ = Uuid::random();
    TaskHandle<void> load_;
    int selectionRequest_ = 0;
    std::int64_t seenNavigationRequest_;
    std::optional<Uuid> seenSelection_;
    std::optional<model::UpNextRecord> shownRecord_;

    ui_kit::AnimatedValue slide_;
    bool fades_ = false;  // the move under way cross-fades (motion reduced when it began)

    SessionDetail* sessionPage_ = nullptr;   // owned by this widget
    QWidget* preparationPage_;               // owned by this widget
    QVBoxLayout* boardSlot_;                 // owned by preparationPage_
    QWidget* board_ = nullptr;               // owned by preparationPage_
    QWidget* errorBox_;                      // owned by preparationPage_
    QLabel* errorLabel_;                     // owned by errorBox_
    QAbstractButton* retry_;                 // owned by errorBox_
    QLabel* loading_;                        // owned by preparationPage_
    PreparationToggleButton* toggle_;        // owned by this widget
    QGraphicsOpacityEffect* sessionFade_{};  // owned by sessionPage_
    QGraphicsOpacityEffect* preparationFade_;
    Connection sessionsWatch_;
    // The client's record: its preparation cards and sessions, aimed again at every refresh.
    std::unique_ptr<model::RecordWatch> clientWatch_;
};

}  // namespace rizi::sessions
