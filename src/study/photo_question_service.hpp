#pragma once

// The client of the photo-question service and a page photo made ready for it. The questions
// view model holds one service, through PhotoQuestionServicing, and one prepared photo. The
// service's requests and what they carry belong to the study mode's screen, which the program
// does not have; here is what every request would work with: the language-model client's token
// provider and transport, an HTTP session of the service's own, and its base address.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/http_client.hpp"
#include "base/result.hpp"
#include "base/task.hpp"
#include "study/photo_image.hpp"
#include "study/photo_question_inventory.hpp"
#include "study/photo_question_records.hpp"

namespace rizi::study {

// What the service is handed of the language-model client. That client lives in a layer above
// this one and is never included from here; completion::photoQuestionLink fills these from it.
// Both may be called from any thread.
struct LanguageModelLink {
    // The bearer token for the next request, or the sentence saying why there is none.
    using TokenProvider = std::function<Task<Result<std::string, std::string>>()>;
    // One HTTP exchange through the notebook's transport. A stopped transfer ends as
    // http::ErrorKind::cancelled; a locked notebook fails it with its sentence, as the language-
    // model client reports it (a network failure).
    using Transport = std::function<Task<Result<http::Response, http::Error>>(http::Request)>;

    TokenProvider tokenProvider;
    Transport transport;
};

// The questions view model's way to the service.
class PhotoQuestionServicing {
public:
    virtual ~PhotoQuestionServicing() = default;
};

class PhotoQuestionService final : public PhotoQuestionServicing {
public:
    // The session is the service's own HTTP client, made with `sessionOptions`. No base address
    // means the service is not configured.
    PhotoQuestionService(LanguageModelLink link, std::optional<std::string> baseURL,
                         http::ClientOptions sessionOptions = http::processClientOptions());
    // Stops every request still running in the session (their tasks end with the cancelled
    // error) and lets the session go.
    ~PhotoQuestionService() override;
    PhotoQuestionService(const PhotoQuestionService&) = delete;
    PhotoQuestionService& operator=(const PhotoQuestionService&) = delete;

    [[nodiscard]] const LanguageModelLink::TokenProvider& tokenProvider() const { return link_.tokenProvider; }
    [[nodiscard]] const LanguageModelLink::Transport& transport() const { return link_.transport; }
    [[nodiscard]] http::Client& session() { return *session_; }
    [[nodiscard]] const std::optional<std::string>& baseURL() const { return baseURL_; }

private:
    LanguageModelLink link_;
    std::unique_ptr<http::Client> session_;
    std::optional<std::string> baseURL_;
};

// A page photo made ready for the service: the photo as taken, the request made from it (the
// encoded page, its text anchors, perhaps a selected question and the conversation's context)
// and the gridded image of the page. No equality and no form of its own.
struct PreparedQuestionPhoto {
    RaraRodoz original;
    PhotoQuestionPayload payload;
    PhotoGridReference grid;
};

}  // namespace rizi::study
