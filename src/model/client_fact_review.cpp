#include "model/client_fact_review.hpp"

namespace rizi::fact_analysis {
namespace {

std::string_view asText(const std::vector<std::uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

}  // namespace

std::string_view rawValue(ClientFactSuggestion::Kind kind) {
    switch (kind) {
        case ClientFactSuggestion::Kind::add:
            return "add";
        case ClientFactSuggestion::Kind::remove:
            return "remove";
        case ClientFactSuggestion::Kind::update:
            return "update";
    }
    RIZI_EXPECTS(false);
    return {};
}

std::optional<ClientFactSuggestion::Kind> suggestionKindFromRaw(std::string_view raw) {
    for (auto kind :
         {ClientFactSuggestion::Kind::add, ClientFactSuggestion::Kind::remove, ClientFactSuggestion::Kind::update}) {
        if (rawValue(kind) == raw) {
            return kind;
        }
    }
    return std::nullopt;
}

ClientFactReview ClientFactReview::decode(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data) {
        return {};
    }
    const auto text = asText(*data);
    auto node = json::parse(text);
    if (!node) {
        return {};
    }
    if (auto review = json::decode<ClientFactReview>(*node)) {
        return std::move(review).value();
    }
    if (auto facts = json::decode<std::vector<model::ClientFact>>(*node)) {
        ClientFactReview review;
        review.facts = std::move(facts).value();
        return review;
    }
    return {};
}

Result<std::vector<std::uint8_t>, json::JsonError> ClientFactReview::encode() const {
    auto text = json::encodeText(*this);
    if (!text) {
        return fail(std::move(text).error());
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace rizi::fact_analysis

namespace rizi::json {

using fact_analysis::ClientFactReview;
using fact_analysis::ClientFactRun;
using fact_analysis::ClientFactSuggestion;

Json Codec<ClientFactSuggestion>::encode(const ClientFactSuggestion& suggestion) {
    return ObjectWriter()
        .write("id", suggestion.id)
        .write("kind", std::string(fact_analysis::rawValue(suggestion.kind)))
        .write("fact", suggestion.fact)
        .write("sessionID", suggestion.sessionID)
        .write("transcriptHash", suggestion.transcriptHash)
        .write("reason", suggestion.reason)
        .writeIfPresent("sourceSegmentID", suggestion.sourceSegmentID)
        .writeIfPresent("originalDecisionKey", suggestion.originalDecisionKey)
        .writeIfPresent("originalFact", suggestion.originalFact)
        .finish();
}

ClientFactSuggestion Codec<ClientFactSuggestion>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    ClientFactSuggestion suggestion;
    suggestion.id = reader.required<Uuid>("id");
    {
        const auto raw = reader.required<std::string>("kind");
        const auto kind = fact_analysis::suggestionKindFromRaw(raw);
        if (!kind) {
            auto scope = context.key("kind");
            context.fail("unknown suggestion kind");
        }
        suggestion.kind = *kind;
    }
    suggestion.fact = reader.required<model::ClientFact>("fact");
    suggestion.sessionID = reader.required<Uuid>("sessionID");
    suggestion.transcriptHash = reader.required<std::string>("transcriptHash");
    suggestion.reason = reader.required<std::string>("reason");
    suggestion.sourceSegmentID = reader.optional<std::string>("sourceSegmentID");
    suggestion.originalDecisionKey = reader.optional<std::string>("originalDecisionKey");
    suggestion.originalFact = reader.optional<model::ClientFact>("originalFact");
    return suggestion;
}

Json Codec<ClientFactRun>::encode(const ClientFactRun& run) {
    return ObjectWriter()
        .write("transcriptHash", run.transcriptHash)
        .write("prompt", run.prompt)
        .write("completed", run.completed)
        .writeIfPresent("error", run.error)
        .writeIfPresent("analysisVersion", run.analysisVersion)
        .writeIfPresent("isFinal", run.isFinal)
        .writeIfPresent("includesLiveReviews", run.includesLiveReviews)
        .writeIfPresent("sourceUpdatedAt", run.sourceUpdatedAt)
        .writeIfPresent("sourceSpeakerHash", run.sourceSpeakerHash)
        .writeIfPresent("sourceSpeakerState", run.sourceSpeakerState)
        .finish();
}

ClientFactRun Codec<ClientFactRun>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    ClientFactRun run;
    run.transcriptHash = reader.required<std::string>("transcriptHash");
    run.prompt = reader.required<std::string>("prompt");
    run.completed = reader.required<bool>("completed");
    run.error = reader.optional<std::string>("error");
    run.analysisVersion = reader.optional<std::int64_t>("analysisVersion");
    run.isFinal = reader.optional<bool>("isFinal");
    run.includesLiveReviews = reader.optional<bool>("includesLiveReviews");
    run.sourceUpdatedAt = reader.optional<Date>("sourceUpdatedAt");
    run.sourceSpeakerHash = reader.optional<std::string>("sourceSpeakerHash");
    run.sourceSpeakerState = reader.optional<std::string>("sourceSpeakerState");
    return run;
}

Json Codec<ClientFactReview>::encode(const ClientFactReview& review) {
    // The set is written as an array; its order carries no meaning.
    const std::vector<std::string> decisions(review.decisions.begin(), review.decisions.end());
    return ObjectWriter()
        .write("version", review.version)
        .write("facts", review.facts)
        .write("suggestions", review.suggestions)
        .write("decisions", decisions)
        .write("runs", review.runs)
        .writeIfPresent("prompt", review.prompt)
        .finish();
}

ClientFactReview Codec<ClientFactReview>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    ClientFactReview review;
    review.version = reader.required<std::int64_t>("version");
    review.facts = reader.required<std::vector<model::ClientFact>>("facts");
    review.suggestions = reader.required<std::vector<ClientFactSuggestion>>("suggestions");
    auto decisions = reader.required<std::vector<std::string>>("decisions");
    review.decisions =
        std::set<std::string>(std::make_move_iterator(decisions.begin()), std::make_move_iterator(decisions.end()));
    review.runs = reader.required<std::map<std::string, ClientFactRun>>("runs");
    review.prompt = reader.optional<std::string>("prompt");
    return review;
}

}  // namespace rizi::json
