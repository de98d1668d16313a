#pragma once

// Where the library is: its section, the selected client and session, the way back from a client
// record opened from a session (and the page transition it plays), the way to the recorded
// session, and whether the settings are shown over the locked notebook. Each setter runs its
// rule; what the rule needs of the rest of the workspace comes in as callbacks.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/recording_route.hpp"
#include "base/uuid.hpp"
#include "clients/library_workspace.hpp"

namespace rizi::app {

inline constexpr std::string_view kClientsSection = "clients";
inline constexpr std::string_view kSessionsSection = "sessions";
inline constexpr std::string_view kSettingsSection = "settings";

enum class RecordPageTransition { openClient, returnToSession };

// The navigation's published value.
struct NavigationState {
    std::string section = std::string(kClientsSection);
    std::optional<Uuid> selectedClassID;
    std::optional<Uuid> selectedSessionID;
    std::optional<RecordPageTransition> recordPageTransition;
    // Raised by each request to show the recorded session, so that observers scroll to it even
    // when it was already selected.
    std::int64_t recordingNavigationRequest = 0;
    bool operator==(const NavigationState&) const = default;
};

// The library's screens read the selection from here (`clients::LibrarySelection`).
class Navigation final : public clients::LibrarySelection {
public:
    struct Hooks {
        std::function<void()> changed;
        // A session was opened: a transcript whose retention ended is shredded then.
        std::function<void(const Uuid&)> sessionOpened;
        // Whether the open notebook holds the session (the way back needs it).
        std::function<bool(const Uuid&)> hasSession;
        std::function<std::optional<audio::RecordingRoute>()> recordingRoute;
    };

    explicit Navigation(Hooks hooks) : hooks_(std::move(hooks)) {}

    [[nodiscard]] const NavigationState& state() const { return state_; }
    [[nodiscard]] const std::string& section() const { return state_.section; }
    [[nodiscard]] bool isClientsSection() const override { return state_.section == kClientsSection; }
    [[nodiscard]] bool isSessionsSection() const override { return state_.section == kSessionsSection; }
    [[nodiscard]] const std::optional<Uuid>& selectedClassID() const override { return state_.selectedClassID; }
    [[nodiscard]] const std::optional<Uuid>& selectedSessionID() const override { return state_.selectedSessionID; }
    [[nodiscard]] std::int64_t recordingNavigationRequest() const override { return state_.recordingNavigationRequest; }
    void setSection(std::string section);
    void setSelectedClassID(std::optional<Uuid> id) override;
    void setSelectedSessionID(std::optional<Uuid> id) override;
    void openClientRecord(const Uuid& clientID, const Uuid& sessionID) override;
    void returnFromClientRecord() override;
    // Shows the recorded session and raises the navigation request.
    void openRecordingRoute();
    [[nodiscard]] bool isShowingRecordingRoute() const;
    // Back to the clients list with nothing selected (the notebook closed).
    void reset();

    [[nodiscard]] bool showsLockedSettings() const { return showsLockedSettings_; }
    void setShowsLockedSettings(bool shows);

private:
    void publish();

    Hooks hooks_;
    NavigationState state_;
    std::optional<std::pair<Uuid, Uuid>> clientRecordReturnTarget_;  // client, session
    bool showsLockedSettings_ = false;
};

}  // namespace rizi::app
