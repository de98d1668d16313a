#include "platform/analytics.hpp"

#include <array>

#include "base/unicode.hpp"
#include "platform/app_info.hpp"

namespace rizi::app {

std::string_view displayName(AnalyticsEvent event) {
    switch (event) {
        case AnalyticsEvent::signInStarted:
            return "Sign In Started";
        case AnalyticsEvent::signInCompleted:
            return "Sign In Completed";
        case AnalyticsEvent::signInFailed:
            return "Sign In Failed";
        case AnalyticsEvent::authenticatedSessionRestored:
            return "Authenticated Session Restored";
        case AnalyticsEvent::signOutCompleted:
            return "Sign Out Completed";
        case AnalyticsEvent::signOutFailed:
            return "Sign Out Failed";
        case AnalyticsEvent::screenViewed:
            return "Screen Viewed";
        case AnalyticsEvent::appearanceChanged:
            return "Appearance Changed";
        case AnalyticsEvent::audioInputChanged:
            return "Audio Input Changed";
        case AnalyticsEvent::audioDevicesRefreshed:
            return "Audio Devices Refreshed";
        case AnalyticsEvent::classCreated:
            return "Class Created";
        case AnalyticsEvent::classOpened:
            return "Class Opened";
        case AnalyticsEvent::classRenamed:
            return "Class Renamed";
        case AnalyticsEvent::classDeleted:
            return "Class Deleted";
        case AnalyticsEvent::classPhotoUpdated:
            return "Class Photo Updated";
        case AnalyticsEvent::sessionsAddedToClass:
            return "Sessions Added To Class";
        case AnalyticsEvent::sessionRemovedFromClass:
            return "Session Removed From Class";
        case AnalyticsEvent::sessionCreated:
            return "Session Created";
        case AnalyticsEvent::sessionOpened:
            return "Session Opened";
        case AnalyticsEvent::sessionRenamed:
            return "Session Renamed";
        case AnalyticsEvent::sessionDeleted:
            return "Session Deleted";
        case AnalyticsEvent::sessionShareOpened:
            return "Session Share Opened";
        case AnalyticsEvent::sessionShareCompleted:
            return "Session Share Completed";
        case AnalyticsEvent::sessionShareCancelled:
            return "Session Share Cancelled";
        case AnalyticsEvent::sessionShareFailed:
            return "Session Share Failed";
        case AnalyticsEvent::sessionShareLinkPreparationStarted:
            return "Session Share Link Preparation Started";
        case AnalyticsEvent::sessionShareLinkReserved:
            return "Session Share Link Reserved";
        case AnalyticsEvent::sessionShareLinkUploaded:
            return "Session Share Link Uploaded";
        case AnalyticsEvent::sessionShareLinkFinalized:
            return "Session Share Link Finalized";
        case AnalyticsEvent::sessionShareLinkCreated:
            return "Session Share Link Created";
        case AnalyticsEvent::sessionShareLinkOpened:
            return "Session Share Link Opened";
        case AnalyticsEvent::sessionShareLinkResolutionStarted:
            return "Session Share Link Resolution Started";
        case AnalyticsEvent::sessionShareLinkResolved:
            return "Session Share Link Resolved";
        case AnalyticsEvent::sessionShareLinkDecrypted:
            return "Session Share Link Decrypted";
        case AnalyticsEvent::sessionImportPreviewed:
            return "Session Import Previewed";
        case AnalyticsEvent::sessionImportSucceeded:
            return "Session Import Succeeded";
        case AnalyticsEvent::sessionImportCancelled:
            return "Session Import Cancelled";
        case AnalyticsEvent::sessionImportFailed:
            return "Session Import Failed";
        case AnalyticsEvent::recordingStarted:
            return "Recording Started";
        case AnalyticsEvent::recordingStartFailed:
            return "Recording Start Failed";
        case AnalyticsEvent::recordingCompleted:
            return "Recording Completed";
        case AnalyticsEvent::playbackStarted:
            return "Playback Started";
        case AnalyticsEvent::playbackPaused:
            return "Playback Paused";
        case AnalyticsEvent::playbackSeeked:
            return "Playback Seeked";
        case AnalyticsEvent::insightsGenerationRequested:
            return "Insights Generation Requested";
        case AnalyticsEvent::insightsGenerationCompleted:
            return "Insights Generation Completed";
        case AnalyticsEvent::insightsGenerationFailed:
            return "Insights Generation Failed";
        case AnalyticsEvent::insightViewed:
            return "Insight Viewed";
        case AnalyticsEvent::insightCardsPickerOpened:
            return "Insight Cards Picker Opened";
        case AnalyticsEvent::insightCardAdded:
            return "Insight Card Added";
        case AnalyticsEvent::insightCardRemoved:
            return "Insight Card Removed";
        case AnalyticsEvent::insightCardRetryRequested:
            return "Insight Card Retry Requested";
        case AnalyticsEvent::insightCopied:
            return "Insight Copied";
        case AnalyticsEvent::insightTemplateEditorOpened:
            return "Insight Template Editor Opened";
        case AnalyticsEvent::insightTemplateCreated:
            return "Insight Template Created";
        case AnalyticsEvent::insightTemplateUpdated:
            return "Insight Template Updated";
        case AnalyticsEvent::insightTemplateDeleted:
            return "Insight Template Deleted";
        case AnalyticsEvent::insightTemplateDuplicated:
            return "Insight Template Duplicated";
        case AnalyticsEvent::insightTemplateRestored:
            return "Insight Template Restored";
        case AnalyticsEvent::insightTemplateSaveFailed:
            return "Insight Template Save Failed";
        case AnalyticsEvent::checklistItemAdded:
            return "Checklist Item Added";
        case AnalyticsEvent::checklistItemEdited:
            return "Checklist Item Edited";
        case AnalyticsEvent::checklistItemCompletionChanged:
            return "Checklist Item Completion Changed";
        case AnalyticsEvent::checklistItemDueDateChanged:
            return "Checklist Item Due Date Changed";
        case AnalyticsEvent::checklistItemDeleted:
            return "Checklist Item Deleted";
        case AnalyticsEvent::checklistItemsCleared:
            return "Checklist Items Cleared";
        case AnalyticsEvent::highlightCreated:
            return "Highlight Created";
        case AnalyticsEvent::highlightSelected:
            return "Highlight Selected";
        case AnalyticsEvent::highlightColorSelected:
            return "Highlight Color Selected";
        case AnalyticsEvent::highlightColorChanged:
            return "Highlight Color Changed";
        case AnalyticsEvent::highlightRangeAdjusted:
            return "Highlight Range Adjusted";
        case AnalyticsEvent::highlightNoteSaved:
            return "Highlight Note Saved";
        case AnalyticsEvent::highlightAskedAbout:
            return "Highlight Asked About";
        case AnalyticsEvent::highlightDeleted:
            return "Highlight Deleted";
        case AnalyticsEvent::highlightEditUndone:
            return "Highlight Edit Undone";
        case AnalyticsEvent::highlightEditRedone:
            return "Highlight Edit Redone";
        case AnalyticsEvent::highlightShelfOpened:
            return "Highlight Shelf Opened";
        case AnalyticsEvent::drawingNoteOpened:
            return "Drawing Note Opened";
        case AnalyticsEvent::drawingNoteSaved:
            return "Drawing Note Saved";
        case AnalyticsEvent::drawingNoteViewed:
            return "Drawing Note Viewed";
        case AnalyticsEvent::sessionChatOpened:
            return "Session Chat Opened";
        case AnalyticsEvent::sessionChatContextRemoved:
            return "Session Chat Context Removed";
        case AnalyticsEvent::sessionChatMessageSent:
            return "Session Chat Message Sent";
        case AnalyticsEvent::sessionChatResponseCompleted:
            return "Session Chat Response Completed";
        case AnalyticsEvent::sessionChatResponseFailed:
            return "Session Chat Response Failed";
        case AnalyticsEvent::sessionChatRetryRequested:
            return "Session Chat Retry Requested";
        case AnalyticsEvent::appChatCreated:
            return "App Chat Created";
        case AnalyticsEvent::appChatSelected:
            return "App Chat Selected";
        case AnalyticsEvent::appChatRenamed:
            return "App Chat Renamed";
        case AnalyticsEvent::appChatDeleted:
            return "App Chat Deleted";
        case AnalyticsEvent::appChatMessageSent:
            return "App Chat Message Sent";
        case AnalyticsEvent::appChatResponseCompleted:
            return "App Chat Response Completed";
        case AnalyticsEvent::appChatResponseFailed:
            return "App Chat Response Failed";
        case AnalyticsEvent::appChatRetryRequested:
            return "App Chat Retry Requested";
    }
    return {};
}

Analytics& Analytics::shared() {
    static Analytics analytics;
    return analytics;
}

void Analytics::setClient(std::shared_ptr<AnalyticsClient> client) {
    std::lock_guard lock(mutex_);
    client_ = std::move(client);
}

std::shared_ptr<AnalyticsClient> Analytics::client() const {
    std::lock_guard lock(mutex_);
    return client_;
}

AnalyticsProperties Analytics::commonProperties(std::string_view screen) {
    return {{"environment", std::string("production")},
            {"app_version", AppInfo::version()},
            {"build_number", AppInfo::build()},
            {"platform", std::string("linux")},
            {"screen", std::string(screen)}};
}

bool Analytics::containsOnlySafeProperties(const AnalyticsProperties& properties) {
    static constexpr std::array<std::string_view, 27> kPersonal = {
        "$email", "$name", "$avatar", "$created", "email", "name", "avatar", "account_age_days", "text",
        "transcript", "question", "answer", "excerpt", "note_content", "session_name", "class_name", "filename",
        "token", "raw_error", "message_content", "transcript_excerpt", "prompt", "title", "template_title",
        "card_title", "item_title", "output"};
    static constexpr std::array<std::string_view, 4> kPersonalEndings = {"_text", "_content", "_filename", "_token"};
    for (const auto& [name, value] : properties) {
        const auto lower = unicode::lowercased(name);
        for (const auto personal : kPersonal) {
            if (lower == personal) return false;
        }
        for (const auto ending : kPersonalEndings) {
            if (lower.size() >= ending.size() && lower.compare(lower.size() - ending.size(), ending.size(), ending) == 0) {
                return false;
            }
        }
    }
    return true;
}

void Analytics::track(AnalyticsEvent event, std::string_view screen, const AnalyticsProperties& properties) {
    if (!containsOnlySafeProperties(properties)) return;
    auto merged = commonProperties(screen);
    for (const auto& [name, value] : properties) merged[name] = value;
    client()->track(event, merged);
}

void Analytics::trackSignIn(const std::string& userID, const std::optional<std::string>& authProvider,
                            bool restored) {
    client()->identify(userID);
    track(restored ? AnalyticsEvent::authenticatedSessionRestored : AnalyticsEvent::signInCompleted, "authentication",
          {{"provider", authProvider.value_or("google")}});
}

}  // namespace rizi::app
