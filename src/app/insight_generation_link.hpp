/*
 * Passes the workspace's card requests on to the coordinator, which holds all the state. A board
 * card is the one request that is routed here: its tile ID and the force flag choose between three
 * coordinator calls. Preparing a transcript is not a card request but an action appended for the
 * session.
 */
#pragma once

// The workspace's card generation over the one coordinator of the process.

#include "app/workspace_services.hpp"
#include "insights/insight_generation_coordinator.hpp"

namespace rizi::app {

class InsightGenerationLink final : public InsightGenerationServicing {
public:
    // Kept by reference: the coordinator must outlive this link.
    explicit InsightGenerationLink(insights::InsightGenerationCoordinator& coordinator) : coordinator_(coordinator) {}

    void cancelAll() override { coordinator_.cancelAll(); }
    [[nodiscard]] bool hasPendingWork() const override { return coordinator_.hasPendingWork(); }
    [[nodiscard]] Task<Result<bool, std::string>> refreshUpNext(std::shared_ptr<model::Folder> client,
                                                                model::ModelContext& context) override {
        return coordinator_.refreshUpNext(std::move(client), context);
    }
    void generateUpNextCards(const std::shared_ptr<model::Folder>& client, const Uuid& recordID,
                             const std::shared_ptr<model::TranscriptionSession>& session,
                             model::ModelContext& context) override {
        coordinator_.generateUpNextCard(client, recordID, session, context);
    }
    void ensureBuiltinCards(const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                            const std::vector<std::string>& tileIDs) override {
        coordinator_.ensureBuiltinCards(session, context, tileIDs);
    }
    void generateCard(const insights::InsightTemplate& insightTemplate,
                      const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                      bool force) override {
        coordinator_.generateCard(insightTemplate, session, context, force);
    }
    void generateBoardCard(const insights::InsightTemplate& insightTemplate,
                           const std::shared_ptr<model::TranscriptionSession>& session, model::ModelContext& context,
                           bool force) override {
        // A tile ID that names a built-in kind is generated as that kind, whatever the force flag.
        // The template goes along only when forced: with force true the call gets the template and
        // true, with force false it gets no template and false.
        if (const auto kind = insights::sessionInsightKindFromRaw(insights::insightTileID(insightTemplate))) {
            coordinator_.generateBuiltinCard(*kind, session, context,
                                             force ? std::optional(insightTemplate) : std::nullopt, force);
        } else if (force) {
            // A template outside the built-in kinds, forced: this goes to the same call as
            // generateCard above, with the flag fixed to true.
            coordinator_.generateCard(insightTemplate, session, context, true);
        } else {
            // The same template unforced goes to requestCard, which takes no force flag, so the
            // two cases cannot be merged by passing the flag through.
            coordinator_.requestCard(insightTemplate, session, context);
        }
    }
    void prepareTranscript(const std::shared_ptr<model::TranscriptionSession>& session,
                           model::ModelContext& context) override {
        coordinator_.appendAction(session, context, insights::InsightGenerationCoordinator::prepareOnlyAction());
    }

private:
    insights::InsightGenerationCoordinator& coordinator_;
};

}  // namespace rizi::app
