/*
 * Turns analytics events into named, filtered reports and forwards them to a replaceable client.
 * track drops an event if one of its property names is on a refused list, otherwise lays the
 * caller's properties over a common set and hands the result to the current client; trackSignIn
 * identifies the user first and then goes through track. The client pointer is state shared
 * between threads: a mutex guards it, and callers work on their own shared_ptr copy, so the client
 * itself runs outside the lock. A client has to be in place before the first event.
 */
#include "platform/analytics.hpp"

#include <array>

#include "base/enum_table.hpp"
#include "base/unicode.hpp"
#include "platform/app_info.hpp"

namespace rizi::platform {
namespace {

// The names the analytics service receives.
constexpr auto kEventNames = enumTable<AnalyticsEvent>({
    {AnalyticsEvent::signInStarted, "Sign In Started"},
    {AnalyticsEvent::signInCompleted, "Sign In Completed"},
    {AnalyticsEvent::signInFailed, "Sign In Failed"},
    {AnalyticsEvent::authenticatedSessionRestored, "Authenticated Session Restored"},
    {AnalyticsEvent::signOutCompleted, "Sign Out Completed"},
    {AnalyticsEvent::signOutFailed, "Sign Out Failed"},
    {AnalyticsEvent::screenViewed, "Screen Viewed"},
    {AnalyticsEvent::appearanceChanged, "Appearance Changed"},
    {AnalyticsEvent::audioInputChanged, "Audio Input Changed"},
    {AnalyticsEvent::audioDevicesRefreshed, "Audio Devices Refreshed"},
    {AnalyticsEvent::classCreated, "Class Created"},
    {AnalyticsEvent::classOpened, "Class Opened"},
    {AnalyticsEvent::classRenamed, "Class Renamed"},
    {AnalyticsEvent::classDeleted, "Class Deleted"},
    {AnalyticsEvent::classPhotoUpdated, "Class Photo Updated"},
    {AnalyticsEvent::sessionsAddedToClass, "Sessions Added To Class"},
    {AnalyticsEvent::sessionRemovedFromClass, "Session Removed From Class"},
    {AnalyticsEvent::sessionCreated, "Session Created"},
    {AnalyticsEvent::sessionOpened, "Session Opened"},
    {AnalyticsEvent::sessionRenamed, "Session Renamed"},
    {AnalyticsEvent::sessionDeleted, "Session Deleted"},
    {AnalyticsEvent::sessionShareOpened, "Session Share Opened"},
    {AnalyticsEvent::sessionShareCompleted, "Session Share Completed"},
    {AnalyticsEvent::sessionShareCancelled, "Session Share Cancelled"},
    {AnalyticsEvent::sessionShareFailed, "Session Share Failed"},
    {AnalyticsEvent::sessionShareLinkPreparationStarted, "Session Share Link Preparation Started"},
    {AnalyticsEvent::sessionShareLinkReserved, "Session Share Link Reserved"},
    {AnalyticsEvent::sessionShareLinkUploaded, "Session Share Link Uploaded"},
    {AnalyticsEvent::sessionShareLinkFinalized, "Session Share Link Finalized"},
    {AnalyticsEvent::sessionShareLinkCreated, "Session Share Link Created"},
    {AnalyticsEvent::sessionShareLinkOpened, "Session Share Link Opened"},
    {AnalyticsEvent::sessionShareLinkResolutionStarted, "Session Share Link Resolution Started"},
    {AnalyticsEvent::sessionShareLinkResolved, "Session Share Link Resolved"},
    {AnalyticsEvent::sessionShareLinkDecrypted, "Session Share Link Decrypted"},
    {AnalyticsEvent::sessionImportPreviewed, "Session Import Previewed"},
    {AnalyticsEvent::sessionImportSucceeded, "Session Import Succeeded"},
    {AnalyticsEvent::sessionImportCancelled, "Session Import Cancelled"},
    {AnalyticsEvent::sessionImportFailed, "Session Import Failed"},
    {AnalyticsEvent::recordingStarted, "Recording Started"},
    {AnalyticsEvent::recordingStartFailed, "Recording Start Failed"},
    {AnalyticsEvent::recordingCompleted, "Recording Completed"},
    {AnalyticsEvent::playbackStarted, "Playback Started"},
    {AnalyticsEvent::playbackPaused, "Playback Paused"},
    {AnalyticsEvent::playbackSeeked, "Playback Seeked"},
    {AnalyticsEvent::insightsGenerationRequested, "Insights Generation Requested"},
    {AnalyticsEvent::insightsGenerationCompleted, "Insights Generation Completed"},
    {AnalyticsEvent::insightsGenerationFailed, "Insights Generation Failed"},
    {AnalyticsEvent::insightViewed, "Insight Viewed"},
    {AnalyticsEvent::insightCardsPickerOpened, "Insight Cards Picker Opened"},
    {AnalyticsEvent::insightCardAdded, "Insight Card Added"},
    {AnalyticsEvent::insightCardRemoved, "Insight Card Removed"},
    {AnalyticsEvent::insightCardRetryRequested, "Insight Card Retry Requested"},
    {AnalyticsEvent::insightCopied, "Insight Copied"},
    {AnalyticsEvent::insightTemplateEditorOpened, "Insight Template Editor Opened"},
    {AnalyticsEvent::insightTemplateCreated, "Insight Template Created"},
    {AnalyticsEvent::insightTemplateUpdated, "Insight Template Updated"},
    {AnalyticsEvent::insightTemplateDeleted, "Insight Template Deleted"},
    {AnalyticsEvent::insightTemplateDuplicated, "Insight Template Duplicated"},
    {AnalyticsEvent::insightTemplateRestored, "Insight Template Restored"},
    {AnalyticsEvent::insightTemplateSaveFailed, "Insight Template Save Failed"},
    {AnalyticsEvent::checklistItemAdded, "Checklist Item Added"},
    {AnalyticsEvent::checklistItemEdited, "Checklist Item Edited"},
    {AnalyticsEvent::checklistItemCompletionChanged, "Checklist Item Completion Changed"},
    {AnalyticsEvent::checklistItemDueDateChanged, "Checklist Item Due Date Changed"},
    {AnalyticsEvent::checklistItemDeleted, "Checklist Item Deleted"},
    {AnalyticsEvent::checklistItemsCleared, "Checklist Items Cleared"},
    {AnalyticsEvent::highlightCreated, "Highlight Created"},
    {AnalyticsEvent::highlightSelected, "Highlight Selected"},
    {AnalyticsEvent::highlightColorSelected, "Highlight Color Selected"},
    {AnalyticsEvent::highlightColorChanged, "Highlight Color Changed"},
    {AnalyticsEvent::highlightRangeAdjusted, "Highlight Range Adjusted"},
    {AnalyticsEvent::highlightNoteSaved, "Highlight Note Saved"},
    {AnalyticsEvent::highlightAskedAbout, "Highlight Asked About"},
    {AnalyticsEvent::highlightDeleted, "Highlight Deleted"},
    {AnalyticsEvent::highlightEditUndone, "Highlight Edit Undone"},
    {AnalyticsEvent::highlightEditRedone, "Highlight Edit Redone"},
    {AnalyticsEvent::highlightShelfOpened, "Highlight Shelf Opened"},
    {AnalyticsEvent::drawingNoteOpened, "Drawing Note Opened"},
    {AnalyticsEvent::drawingNoteSaved, "Drawing Note Saved"},
    {AnalyticsEvent::drawingNoteViewed, "Drawing Note Viewed"},
    {AnalyticsEvent::sessionChatOpened, "Session Chat Opened"},
    {AnalyticsEvent::sessionChatContextRemoved, "Session Chat Context Removed"},
    {AnalyticsEvent::sessionChatMessageSent, "Session Chat Message Sent"},
    {AnalyticsEvent::sessionChatResponseCompleted, "Session Chat Response Completed"},
    {AnalyticsEvent::sessionChatResponseFailed, "Session Chat Response Failed"},
    {AnalyticsEvent::sessionChatRetryRequested, "Session Chat Retry Requested"},
    {AnalyticsEvent::appChatCreated, "App Chat Created"},
    {AnalyticsEvent::appChatSelected, "App Chat Selected"},
    {AnalyticsEvent::appChatRenamed, "App Chat Renamed"},
    {AnalyticsEvent::appChatDeleted, "App Chat Deleted"},
    {AnalyticsEvent::appChatMessageSent, "App Chat Message Sent"},
    {AnalyticsEvent::appChatResponseCompleted, "App Chat Response Completed"},
    {AnalyticsEvent::appChatResponseFailed, "App Chat Response Failed"},
    {AnalyticsEvent::appChatRetryRequested, "App Chat Retry Requested"},
});

}  // namespace

// A plain table lookup, so a new AnalyticsEvent needs its own row in kEventNames. The service
// receives this text, so rewording a row makes later events arrive under a different name from
// earlier ones.
std::string_view displayName(AnalyticsEvent event) {
    return kEventNames.toRaw(event);
}

// Created on the first call, with thread-safe initialisation, and destroyed at normal program
// exit. Destructors of static objects that were built before it run later than its own, so they
// must not track events.
Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

// Calls already under way hold their own reference and finish on the previous client. If this
// object held the last reference, the previous client is destroyed inside the assignment, while
// the mutex is still held. track and trackSignIn use the pointer without testing it, so the new
// client must not be null.
void Analytics::setClient(std::shared_ptr<AnalyticsClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

// Returns a copy rather than a reference, because the lock ends with this method; a reference to
// client_ could be read while setClient is writing it.
std::shared_ptr<AnalyticsClient> Analytics::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}

// Properties sent with each tracked event. They do not pass through containsOnlySafeProperties,
// since track checks only what its caller supplied, so a key added here goes out without that
// check.
AnalyticsProperties Analytics::commonProperties(std::string_view screen) {
    return {{"environment", std::string("production")},
            {"app_version", AppInfo::version()},
            {"build_number", AppInfo::build()},
            {"platform", std::string("linux")},
            {"screen", std::string(screen)}};
}

// Judges property names and does not look at the values, so a caller must pick a name that tells
// what the value holds. An empty set of properties passes.
bool Analytics::containsOnlySafeProperties(const AnalyticsProperties& properties) {
    // These are matched as whole names, so title is refused while title_length passes. Entries
    // must be in lower case, because the name is lowered before the comparison and an entry with a
    // capital would match nothing.
    static constexpr std::array<std::string_view, 27> kPersonal = {"$email",
                                                                   "$name",
                                                                   "$avatar",
                                                                   "$created",
                                                                   "email",
                                                                   "name",
                                                                   "avatar",
                                                                   "account_age_days",
                                                                   "text",
                                                                   "transcript",
                                                                   "question",
                                                                   "answer",
                                                                   "excerpt",
                                                                   "note_content",
                                                                   "session_name",
                                                                   "class_name",
                                                                   "filename",
                                                                   "token",
                                                                   "raw_error",
                                                                   "message_content",
                                                                   "transcript_excerpt",
                                                                   "prompt",
                                                                   "title",
                                                                   "template_title",
                                                                   "card_title",
                                                                   "item_title",
                                                                   "output"};
    // The underscore limits the match to a separate last word: chat_text is refused but context
    // passes, and the bare words text, filename and token are caught by the list above. The size 4
    // must equal the number of entries. A larger one would add an empty ending, which matches
    // every name, and each event with properties would then be dropped.
    static constexpr std::array<std::string_view, 4> kPersonalEndings = {"_text", "_content", "_filename", "_token"};
    for (const auto& [name, value] : properties) {
        // Lowering the name makes both tests ignore case: Card_Title becomes card_title and is
        // refused.
        const auto lower = unicode::lowercased(name);
        for (const auto personal : kPersonal) {
            if (lower == personal) return false;
        }
        for (const auto ending : kPersonalEndings) {
            // The size test must come first. For the name id and the ending _text, 2 - 5 would
            // wrap round to a huge unsigned position and compare would throw std::out_of_range.
            // For message_text, 12 - 5 gives position 7, where _text begins.
            if (lower.size() >= ending.size() &&
                lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
                return false;
            }
        }
    }
    return true;
}

void Analytics::track(AnalyticsEvent event, std::string_view screen, const AnalyticsProperties& properties) {
    // One refused name costs the whole event; the property is not cut out and the rest sent.
    // Nothing is logged or returned, so when an event does not arrive, its property names are
    // worth checking first.
    if (!containsOnlySafeProperties(properties)) return;
    auto merged = commonProperties(screen);
    // The caller's values are written last and so win: a property called screen replaces the
    // `screen` argument in the merged set.
    for (const auto& [name, value] : properties) merged[name] = value;
    // The temporary shared_ptr lives until the end of this statement, which keeps the client alive
    // during the call even if setClient replaces it on another thread. The mutex is already
    // released by then, so a slow client does not block other callers.
    client()->track(event, merged);
}

// identify comes before the event so that the client already knows the user when the event reaches
// it. The user id goes straight to the client and is not among the event's properties. The client
// is fetched once here and again in track, so a setClient in between would split the two calls
// across clients.
void Analytics::trackSignIn(const std::string& userID, const std::optional<std::string>& authProvider, bool restored) {
    client()->identify(userID);
    // value_or fills in google only when the provider is absent; an empty string is sent as it
    // stands. The name provider is on neither refused list, so the filter in track lets this event
    // through.
    track(restored ? AnalyticsEvent::authenticatedSessionRestored : AnalyticsEvent::signInCompleted, "authentication",
          {{"provider", authProvider.value_or("google")}});
}

}  // namespace rizi::platform
