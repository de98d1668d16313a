#pragma once

// What the facts board asks of the fact analysis, which lives in a higher layer and implements
// this (`fact_analysis::ClientFactAnalysisCoordinator`): its published state (the client being
// analysed, the last failed save of its results, whether it could take a "Find facts" request),
// the requests the board makes (review a client when its board opens, retry failed runs, find
// facts in the live transcript), the automatic emoji of a typed fact, and the analysis prompt's
// default and rules for the prompt editor. Main executor only.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "base/uuid.hpp"

namespace rizi::model {
class Folder;
}

namespace rizi::facts_board {

// One emoji the picker offers: its glyph and its name (what a search matches and a screen
// reader says).
struct EmojiChoice {
    std::string glyph;
    std::string name;
};

class FactsAnalysis {
public:
    virtual ~FactsAnalysis() = default;

    // Fires after each change of the published state below.
    [[nodiscard]] virtual Signal<>& changed() = 0;
    // The sentence of the last failed save of the analysis's results.
    [[nodiscard]] virtual const std::optional<std::string>& persistenceError() const = 0;
    // The client whose analysis is under way (a run, or a "Find facts" request that waits).
    [[nodiscard]] virtual const std::optional<Uuid>& activeClientID() const = 0;
    // A recording of this client is being transcribed, so "Find facts" is offered.
    [[nodiscard]] virtual bool isLiveAnalysisActive(const model::Folder& client) const = 0;
    // Work runs or waits (a queued session, a pending "Find facts"): a new request is not taken.
    [[nodiscard]] virtual bool isBusy() const = 0;
    [[nodiscard]] virtual bool belongsToCurrentAccount(const model::Folder& client) const = 0;

    // The board of `client` opened: its sessions that still need it are reviewed.
    virtual void reviewOnOpening(const std::shared_ptr<model::Folder>& client) = 0;
    // "Retry": the client's sessions, those whose last run failed included.
    virtual void retryFailedRuns(const std::shared_ptr<model::Folder>& client) = 0;
    virtual void findFacts(const std::shared_ptr<model::Folder>& client) = 0;
    // The board of the client went away: what its opening asked for is given up.
    virtual void cancelNavigationWork(const Uuid& clientID) = 0;
    // The emoji the service chooses for `text`, or the failure's sentence; CancelledError when
    // the client no longer belongs to the signed-in notebook (nothing is shown then).
    [[nodiscard]] virtual Task<Result<std::string, std::string>> chooseEmoji(std::string text,
                                                                             std::shared_ptr<model::Folder> client) = 0;
    // The emoji a fact may be given by hand: the catalogue the service chooses from.
    [[nodiscard]] virtual std::vector<EmojiChoice> emojiChoices() const = 0;
    // The account's default analysis prompt for `client`'s owner: what the prompt editor offers
    // a client without a prompt of its own.
    [[nodiscard]] virtual std::string defaultFactPrompt(const model::Folder& client) const = 0;
    // Nothing when `prompt` may be stored, else the sentence that says why not.
    [[nodiscard]] virtual std::optional<std::string> validateFactPrompt(std::string_view prompt) const = 0;
};

}  // namespace rizi::facts_board
