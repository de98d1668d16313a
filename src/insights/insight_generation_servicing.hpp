#pragma once

// What the layers above ask of card generation; `InsightGenerationCoordinator` implements both.
// The session views ask for cards (`CardRequests`); the workspace also stops the work and, after
// a recording, queues the cards of the session's board (`InsightGenerationServicing`). Main
// executor only.

#include <memory>
#include <string>

#include "base/result.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"

namespace rizi::model {
class Folder;
struct InsightTemplate;
class ModelContext;
class TranscriptionSession;
}  // namespace rizi::model

namespace rizi::insights {

class CardRequests {
public:
    virtual ~CardRequests() = default;
    // Brings the client's next-session preparation up to date: true when it is ready to show,
    // false when there is nothing to prepare. Fails with the reason's sentence.
    [[nodiscard]] virtual Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                                        model::ModelContext& context) = 0;
    // Generates the unanswered cards of the client's up-next record again; nothing unless the
    // record is still the client's current one.
    virtual void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                                     const std::shared_ptr<model::TranscriptionSession>& session,
                                     model::ModelContext& context) = 0;
    // A card a session's board asks for: a session kind's through its own path, any other
    // template's as a library card. `force` queues a stale or failed card again with
    // `insightTemplate` as its template from now on (a retry, an edited component).
    virtual void generateBoardCard(const model::InsightTemplate& insightTemplate,
                                   const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context, bool force) = 0;
    // A card shown on the session's board, a session kind's or a library card: generated when it
    // has no card or its card needs work, never forced (a stale or failed card waits for a retry).
    virtual void refreshBoardCard(const model::InsightTemplate& insightTemplate,
                                  const std::shared_ptr<model::TranscriptionSession>& session,
                                  model::ModelContext& context) = 0;
    // Prepares the session's analysis input, and with it the transcript as shown once finished
    // (its prepared presentation), through the session's chain of card work.
    virtual void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                                   model::ModelContext& context) = 0;
};

class InsightGenerationServicing : public CardRequests {
public:
    // The notebook locked or the account changed: every piece of work ends.
    virtual void cancelAll() = 0;
    [[nodiscard]] virtual bool hasPendingWork() const = 0;
    // After a recording's stop: the cards of the session's board, which is stored first when the
    // session has none of its own (seeded from the account's default): the session kinds' cards
    // on it, then the library's templates whose tiles are on it.
    virtual void queueBoardCards(const std::shared_ptr<model::TranscriptionSession>& session,
                                 model::ModelContext& context) = 0;
};

}  // namespace rizi::insights
