#include "study/photo_question_service.hpp"

#include <utility>

namespace rizi::study {

PhotoQuestionService::PhotoQuestionService(LanguageModelLink link, std::optional<std::string> baseURL,
                                           http::ClientOptions sessionOptions)
    : link_(std::move(link)),
      session_(std::make_unique<http::Client>(std::move(sessionOptions))),
      baseURL_(std::move(baseURL)) {}

PhotoQuestionService::~PhotoQuestionService() {
    // A transfer in flight keeps the client's network engine alive past the client itself, so
    // letting the client go would not stop it: stop them first.
    session_->cancelAll();
}

}  // namespace rizi::study
