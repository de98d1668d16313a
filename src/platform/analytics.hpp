/*
 * Sets out the vocabulary of product events, the interface a client implements and the facade that
 * callers use. An event travels as an enumerator with a map of typed values, and the product
 * client turns both into JSON when it queues them. The facade holds its client by shared pointer
 * next to a mutex, starting with one that does nothing instead of a null pointer. Identity is kept
 * in the client, not in the event, so the order of identify, track and reset decides which user an
 * event belongs to.
 */
#pragma once

// Product analytics: one process-wide facade that adds the common properties, refuses any
// event whose property names could carry clinical or personal content, and hands the rest to a
// replaceable client. Until the workspace installs a real client every event is dropped.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/date.hpp"

namespace rizi::platform {

using AnalyticsValue = std::variant<std::string, std::int64_t, double, bool, Date>;
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

// The product client sends the text from displayName, not the enumerator's number, so a new
// enumerator needs a name there as well.
enum class AnalyticsEvent {
    signInStarted,
    signInCompleted,
    signInFailed,
    authenticatedSessionRestored,
    signOutCompleted,
    signOutFailed,
    screenViewed,
    appearanceChanged,
    audioInputChanged,
    audioDevicesRefreshed,
    classCreated,
    classOpened,
    classRenamed,
    classDeleted,
    classPhotoUpdated,
    sessionsAddedToClass,
    sessionRemovedFromClass,
    sessionCreated,
    sessionOpened,
    sessionRenamed,
    sessionDeleted,
    sessionShareOpened,
    sessionShareCompleted,
    sessionShareCancelled,
    sessionShareFailed,
    sessionShareLinkPreparationStarted,
    sessionShareLinkReserved,
    sessionShareLinkUploaded,
    sessionShareLinkFinalized,
    sessionShareLinkCreated,
    sessionShareLinkOpened,
    sessionShareLinkResolutionStarted,
    sessionShareLinkResolved,
    sessionShareLinkDecrypted,
    sessionImportPreviewed,
    sessionImportSucceeded,
    sessionImportCancelled,
    sessionImportFailed,
    recordingStarted,
    recordingStartFailed,
    recordingCompleted,
    playbackStarted,
    playbackPaused,
    playbackSeeked,
    insightsGenerationRequested,
    insightsGenerationCompleted,
    insightsGenerationFailed,
    insightViewed,
    insightCardsPickerOpened,
    insightCardAdded,
    insightCardRemoved,
    insightCardRetryRequested,
    insightCopied,
    insightTemplateEditorOpened,
    insightTemplateCreated,
    insightTemplateUpdated,
    insightTemplateDeleted,
    insightTemplateDuplicated,
    insightTemplateRestored,
    insightTemplateSaveFailed,
    checklistItemAdded,
    checklistItemEdited,
    checklistItemCompletionChanged,
    checklistItemDueDateChanged,
    checklistItemDeleted,
    checklistItemsCleared,
    highlightCreated,
    highlightSelected,
    highlightColorSelected,
    highlightColorChanged,
    highlightRangeAdjusted,
    highlightNoteSaved,
    highlightAskedAbout,
    highlightDeleted,
    highlightEditUndone,
    highlightEditRedone,
    highlightShelfOpened,
    drawingNoteOpened,
    drawingNoteSaved,
    drawingNoteViewed,
    sessionChatOpened,
    sessionChatContextRemoved,
    sessionChatMessageSent,
    sessionChatResponseCompleted,
    sessionChatResponseFailed,
    sessionChatRetryRequested,
    appChatCreated,
    appChatSelected,
    appChatRenamed,
    appChatDeleted,
    appChatMessageSent,
    appChatResponseCompleted,
    appChatResponseFailed,
    appChatRetryRequested,
};

// Returns a view, so the text behind it has to outlive the call.
[[nodiscard]] std::string_view displayName(AnalyticsEvent event);

// Clients are owned through shared pointers to this base and may be called from several threads;
// the product client locks its own state for that reason.
class AnalyticsClient {
public:
    virtual ~AnalyticsClient() = default;
    // Returns nothing, so a caller can't learn that an event was dropped, for example because the
    // product client's queue was full.
    virtual void track(AnalyticsEvent event, const AnalyticsProperties& properties) = 0;
    // Affects events tracked afterwards: the product client stamps the ID when it queues an event,
    // so call this before the event that should carry it.
    virtual void identify(const std::string& userID) = 0;
    // In the product client this switches to a fresh random ID and leaves events already queued
    // under the old one.
    virtual void reset() = 0;
};

// Also what makeAnalyticsClient returns when the token is unusable, so callers track in the same
// way whether analytics is on or off.
class DisabledAnalyticsClient final : public AnalyticsClient {
public:
    void track(AnalyticsEvent, const AnalyticsProperties&) override {}
    void identify(const std::string&) override {}
    void reset() override {}
};

class Analytics final {
public:
    [[nodiscard]] static Analytics& shared();

    // Events tracked before a real client is installed are not replayed, since the disabled client
    // stores nothing.
    void setClient(std::shared_ptr<AnalyticsClient> client);
    // Hands out shared ownership, so a client obtained here stays alive even if setClient replaces
    // it meanwhile.
    [[nodiscard]] std::shared_ptr<AnalyticsClient> client() const;

    // Never fails and never blocks; an event with an unsafe property name is dropped whole.
    void track(AnalyticsEvent event, std::string_view screen, const AnalyticsProperties& properties = {});
    // Identifies the account, then sends "Sign In Completed" or, for a restored session,
    // "Authenticated Session Restored", with the provider ("google" when none is known).
    void trackSignIn(const std::string& userID, const std::optional<std::string>& authProvider, bool restored);

    [[nodiscard]] static AnalyticsProperties commonProperties(std::string_view screen);
    [[nodiscard]] static bool containsOnlySafeProperties(const AnalyticsProperties& properties);

private:
    // Mutable so that the const client() can lock it.
    mutable std::mutex mutex_;
    std::shared_ptr<AnalyticsClient> client_ = std::make_shared<DisabledAnalyticsClient>();
};

}  // namespace rizi::platform
