#pragma once

// The decisions of a session's page and of the pager that slides between it and the client's
// next-session preparation, free of the toolkit: which lines the find bar searches, the page's
// bottom padding, whether the preparation can be offered, the toggle's titles, where going back
// lands and what a finished preparation load shows. The widgets in views/ only apply them.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {
class Folder;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::sessions {

struct SessionPageMeasures {
    static constexpr double kLoadingPause = 0.06;       // seconds "Loading session…" shows at least
    static constexpr double kSpacing = 16.0;            // between the header, the search row and the content
    static constexpr double kHorizontalPadding = 24.0;  // leading and trailing
    static constexpr double kTopPadding = 8.0;
    static constexpr double kRecordingBottomPadding = 24.0;  // while this session records
    static constexpr double kSearchBarWidth = 360.0;
    static constexpr double kSearchBarTrailingPadding = 12.0;  // beside the title
    static constexpr double kHeaderMinimumSpacer = 16.0;
    static constexpr double kHeaderMinimumHeight = 38.0;  // while the host draws a control over the header
    static constexpr double kTitleFontSize = 17.0;        // the second title style
    static constexpr double kTitleSpacing = 8.0;          // between the title and the pencil
    static constexpr double kPencilFontSize = 17.0;
    static constexpr double kRecordingBandHeight = 56.0;         // kept clear for the recording controls
    static constexpr double kRecordingBandBottomPadding = 20.0;  // under that band
    // The header's room for the pager's toggle button while the pager offers it.
    static constexpr double kToggleHeaderInset = 250.0;
    // Less room than this beside the toggle, and the title row goes under the toggle instead.
    static constexpr double kTitleMinimumWidth = 160.0;
};

// The lines the find bar searches and the transcript shows: the live transcript while the
// session records, else the prepared (speaker-attributed) presentation while it is current and
// the transcript retained, else none.
[[nodiscard]] std::vector<model::TranscriptItem> sessionSearchItems(model::TranscriptionSession& session);

// 24 points while the session records, its recording is not being finished and it is not in
// post-session processing; 0 otherwise.
[[nodiscard]] double sessionPageBottomPadding(const model::TranscriptionSession& session, bool isFinishingRecording);

// The preparation's client: the client of the page when the pager sits on one, else the
// session's own client (none for a session without one).
[[nodiscard]] std::shared_ptr<model::Folder> preparationClient(const model::TranscriptionSession& session,
                                                               const std::shared_ptr<model::Folder>& clientRecord);

// Whether the pager offers the preparation at `now`. On a client's page: the client has
// preparation. Elsewhere also only for a session that neither records nor is in post-session
// processing.
[[nodiscard]] bool canShowPreparation(const model::TranscriptionSession& session, const model::Folder* client,
                                      bool onClientPage, Date now);

// The toggle's title towards the preparation: "View Session Prep" when the recording's client is
// the pager's client or neither exists, else "Prepare Next Session".
[[nodiscard]] std::string_view preparationForwardTitle(const std::optional<Uuid>& recordingClientID,
                                                       const std::optional<Uuid>& clientID);
inline constexpr std::string_view kPreparationBackTitle = "Back to Session";

// The session to select when going back from the preparation on a client's page: the one that
// was selected when it opened while it still belongs to the client, else the latest session.
[[nodiscard]] std::optional<Uuid> preparationReturnTarget(const std::optional<Uuid>& remembered,
                                                          const model::Folder& client,
                                                          const std::optional<Uuid>& latestSessionID);

// What a finished (not cancelled) preparation load leaves to show: nothing for a preparation,
// else the sentence for a missing preparation or a failure.
[[nodiscard]] std::optional<std::string> preparationLoadError(const Result<bool, std::string>& outcome);
inline constexpr std::string_view kPreparationUnavailableMessage =
    "Preparation isn’t available for the latest completed session.";
[[nodiscard]] std::string preparationFailureMessage(std::string_view cause);

}  // namespace rizi::sessions
