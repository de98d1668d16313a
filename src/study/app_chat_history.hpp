#pragma once

// The assistant chat's history: its conversations, their messages and the photographed pages a
// message carries. The whole history is one JSON document, the account's "app-chat.json"
// (store::AccountStoragePaths::appChatHistoryPath); nothing in the program reads or writes that
// file yet. Keys are the field names; dates are seconds since 2001 like every record of the
// notebook; an absent optional is left out, a present empty list is written as [].
//
// Reading is all or nothing: the first missing or null required key, value of another type,
// identifier that is no UUID, role, photo state or page answer outside its table rejects the
// whole document, with the path of the failing key. Unknown keys are ignored and not kept, and
// "version" is any 64-bit integer.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/date.hpp"
#include "base/uuid.hpp"
#include "model/session_chat_message.hpp"
#include "study/photo_question_records.hpp"
#include "study/record_codecs.hpp"

namespace rizi::study {

// One photographed page of a message, identified by its id.
struct AppChatPhoto {
    enum class State { queued, processing, answered, failed };

    Uuid id;
    std::int64_t number = 0;
    State state = State::queued;
    std::optional<PhotoQuestionResult> result;
    std::vector<std::string> reviewQuestionIDs;
    std::string extractedText;
    std::optional<std::string> failure;
    std::optional<std::map<std::string, std::string>> printedLabels;

    friend bool operator==(const AppChatPhoto&, const AppChatPhoto&) = default;
};

// One message, identified by its id.
struct AppChatMessage {
    Uuid id;
    model::SessionChatRole role = model::SessionChatRole::user;
    std::string text;
    std::optional<std::vector<AppChatPhoto>> photos;  // none differs from an empty list
    std::optional<Uuid> photoBatchID;
    std::vector<Uuid> sourceSessionIDs;
    Date createdAt;

    friend bool operator==(const AppChatMessage&, const AppChatMessage&) = default;
};

// One conversation, identified by its id.
struct AppChatConversation {
    Uuid id;
    std::string title;
    std::vector<AppChatMessage> messages;
    Date createdAt;
    Date updatedAt;

    friend bool operator==(const AppChatConversation&, const AppChatConversation&) = default;
};

// The whole history. The selection names a conversation by id; reading does not check that
// the list holds it.
struct AppChatHistory {
    std::int64_t version = 1;
    std::vector<AppChatConversation> conversations;
    std::optional<Uuid> selectedConversationID;

    friend bool operator==(const AppChatHistory&, const AppChatHistory&) = default;
};

template <>
struct RawValues<AppChatPhoto::State> {
    static constexpr auto table = enumTable<AppChatPhoto::State>({
        {AppChatPhoto::State::queued, "queued"},
        {AppChatPhoto::State::processing, "processing"},
        {AppChatPhoto::State::answered, "answered"},
        {AppChatPhoto::State::failed, "failed"},
    });
    static constexpr std::string_view unknown = "not a photo state";
};

template <>
struct RecordFields<AppChatPhoto> {
    static constexpr auto table = json::fields<AppChatPhoto>(
        json::required("id", &AppChatPhoto::id), json::required("number", &AppChatPhoto::number),
        json::required("state", &AppChatPhoto::state), json::optional("result", &AppChatPhoto::result),
        json::required("reviewQuestionIDs", &AppChatPhoto::reviewQuestionIDs),
        json::required("extractedText", &AppChatPhoto::extractedText),
        json::optional("failure", &AppChatPhoto::failure),
        json::optional("printedLabels", &AppChatPhoto::printedLabels));
};

template <>
struct RecordFields<AppChatMessage> {
    static constexpr auto table = json::fields<AppChatMessage>(
        json::required("id", &AppChatMessage::id), json::required("role", &AppChatMessage::role),
        json::required("text", &AppChatMessage::text), json::optional("photos", &AppChatMessage::photos),
        json::optional("photoBatchID", &AppChatMessage::photoBatchID),
        json::required("sourceSessionIDs", &AppChatMessage::sourceSessionIDs),
        json::required("createdAt", &AppChatMessage::createdAt));
};

template <>
struct RecordFields<AppChatConversation> {
    static constexpr auto table = json::fields<AppChatConversation>(
        json::required("id", &AppChatConversation::id), json::required("title", &AppChatConversation::title),
        json::required("messages", &AppChatConversation::messages),
        json::required("createdAt", &AppChatConversation::createdAt),
        json::required("updatedAt", &AppChatConversation::updatedAt));
};

template <>
struct RecordFields<AppChatHistory> {
    static constexpr auto table =
        json::fields<AppChatHistory>(json::required("version", &AppChatHistory::version),
                                     json::required("conversations", &AppChatHistory::conversations),
                                     json::optional("selectedConversationID", &AppChatHistory::selectedConversationID));
};

}  // namespace rizi::study
