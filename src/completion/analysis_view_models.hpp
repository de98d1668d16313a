#pragma once

// State holders for a conversation about one session, the program-wide assistant chat and the
// analysis of one session. Nothing in the program makes one yet: no chat service exists, and
// the workspace's chat member stays empty. The only behaviour is the chat's cancelWork, which
// the workspace calls when the signed-in account changes.
//
// The published members of each holder sit in its `Published` value; `publish` replaces them
// and fires `changed` when anything differs. Everything here lives on the main thread.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.hpp"
#include "base/task_handle.hpp"
#include "base/uuid.hpp"
#include "model/session_analysis_records.hpp"
#include "model/session_chat_message.hpp"
#include "study/app_chat_history.hpp"
#include "study/app_chat_stores.hpp"
#include "study/photo_questions_view_model.hpp"

namespace rizi::model {
class TranscriptionSession;
class SessionManager;
}  // namespace rizi::model

namespace rizi::completion {

// Answers messages about one session. Nothing implements it: the program sends no session chat.
class SessionChatServicing {
public:
    virtual ~SessionChatServicing() = default;
};

// The session analysis service.
class SessionAnalysisServicing;

// Holds its published value and tells observers when it changes.
template <class Value>
class PublishedState {
public:
    [[nodiscard]] const Value& published() const { return published_; }
    void publish(Value next) {
        if (next == published_) return;
        published_ = std::move(next);
        changed.emit();
    }
    Signal<> changed;

private:
    Value published_;
};

struct SessionChatPublished {
    std::vector<model::SessionChatMessage> messages;
    std::string draft;
    std::optional<std::string> pendingExcerpt;
    std::optional<std::string> pendingExcerptColorHex;
    bool isSending = false;
    std::optional<std::string> errorMessage;
    std::int64_t composerRevision = 0;
    friend bool operator==(const SessionChatPublished&, const SessionChatPublished&) = default;
};

class SessionChatViewModel final : public PublishedState<SessionChatPublished> {
public:
    std::shared_ptr<model::TranscriptionSession> session;
    std::shared_ptr<model::SessionManager> sessionManager;
    std::shared_ptr<SessionChatServicing> service;
    TaskHandle<> generationTask;  // none while not valid
    std::optional<Uuid> failedMessageID;
};

// Answers the assistant chat. Nothing implements it: the program has no study mode.
class AppChatServicing {
public:
    virtual ~AppChatServicing() = default;
};

// The assistant chat of the study mode: its conversations (the records of its history) and a
// photographed-question model per photo, by UUID.
struct AppChatPublished {
    std::vector<study::AppChatConversation> conversations;
    std::optional<Uuid> selectedConversationID;
    std::string draft;
    bool isSending = false;
    std::optional<std::string> errorMessage;
    std::int64_t composerRevision = 0;
    std::int64_t composerFocusRequest = 0;
    std::map<Uuid, std::shared_ptr<study::PhotoQuestionsViewModel>> photoModels;  // equal when the same models
    bool isPreparingPhotos = false;
    std::optional<Uuid> processingPhotoConversationID;
    std::optional<std::string> photoError;
    friend bool operator==(const AppChatPublished&, const AppChatPublished&) = default;
};

class AppChatViewModel final : public PublishedState<AppChatPublished> {
public:
    // Stops all background work: a new photo work generation (work of the old one drops its
    // result), then the photo and answer tasks are cancelled and every photo model is reset.
    void cancelWork();

    TaskHandle<> photoTask;  // none while not valid
    Uuid photoWorkGeneration = Uuid::random();
    study::AppChatPhotoStore photoStore;
    std::shared_ptr<AppChatServicing> service;
    std::shared_ptr<study::AppChatHistoryStoring> historyStore;
    TaskHandle<> generationTask;
    std::optional<Uuid> sendingConversationID;
    std::optional<Uuid> failedMessageID;
    std::optional<Uuid> failedConversationID;
};

struct SessionAnalysisPublished {
    model::SessionAnalysisState state = model::SessionAnalysisState::notGenerated;
    std::optional<model::SessionAnalysisResponse> response;
    std::optional<std::string> errorMessage;
    friend bool operator==(const SessionAnalysisPublished&, const SessionAnalysisPublished&) = default;
};

class SessionAnalysisViewModel final : public PublishedState<SessionAnalysisPublished> {
public:
    std::shared_ptr<model::TranscriptionSession> session;
    std::shared_ptr<SessionAnalysisServicing> service;
    TaskHandle<> generationTask;  // none while not valid
    TaskHandle<> persistenceTask;
};

}  // namespace rizi::completion
