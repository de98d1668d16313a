/*
 * Converts the facts document between stored bytes and values. Reading parses the bytes as JSON,
 * then tries the full review shape and after it a bare array of facts; writing produces only the
 * full shape. The field tables drive both directions for suggestions, runs and the review itself.
 * One enum table serves the raw-value functions and the kind codec alike, so the kind is spelled
 * the same in the JSON and in decision keys.
 */
#include "model/client_fact_review.hpp"

#include "base/json_fields.hpp"

namespace rizi::model {
namespace {

// Borrows the bytes without copying them, so the view must not outlive `data`.
std::string_view storedText(const std::vector<std::uint8_t>& data) {
    return {reinterpret_cast<const char*>(data.data()), data.size()};
}

using Kind = ClientFactSuggestion::Kind;
// These texts are stored in documents and also begin each decision key; changing one would stop
// recorded decisions from matching.
constexpr auto kKinds = enumTable<Kind>({{Kind::add, "add"}, {Kind::remove, "remove"}, {Kind::update, "update"}});

}  // namespace

std::string_view rawValue(ClientFactSuggestion::Kind kind) {
    return kKinds.toRaw(kind);
}

std::optional<ClientFactSuggestion::Kind> suggestionKindFromRaw(std::string_view raw) {
    return kKinds.fromRaw(raw);
}

// The result does not tell an unreadable document from an empty one, so code that writes the
// document back needs `read` instead.
ClientFactReview ClientFactReview::decode(const std::optional<std::vector<std::uint8_t>>& data) {
    return read(data).value_or(ClientFactReview{});
}

std::optional<ClientFactReview> ClientFactReview::read(const std::optional<std::vector<std::uint8_t>>& data) {
    // Only a missing value counts as an empty review here; zero-length bytes are present data and
    // go through the parser.
    if (!data) {
        return ClientFactReview{};
    }
    const auto text = storedText(*data);
    auto node = json::parse(text);
    if (!node) {
        return std::nullopt;
    }
    // The full shape is tried first. A bare array has none of its required keys, so it fails here
    // and falls through to the older form.
    if (auto review = json::decode<ClientFactReview>(*node)) {
        return std::move(review).value();
    }
    // An array of two facts becomes a review with those facts, version 1 and no suggestions,
    // decisions or runs; encoding it afterwards writes the full shape.
    if (auto facts = json::decode<std::vector<model::ClientFact>>(*node)) {
        ClientFactReview review;
        review.facts = std::move(facts).value();
        return review;
    }
    return std::nullopt;
}

Result<std::vector<std::uint8_t>, json::JsonError> ClientFactReview::encode() const {
    auto text = json::encodeText(*this);
    if (!text) {
        return fail(std::move(text).error());
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace rizi::model

namespace rizi::json {

using model::ClientFactReview;
using model::ClientFactRun;
using model::ClientFactSuggestion;

namespace {

// The last three keys may be absent, but an update read without `originalFact` counts as obsolete
// and goes at the next pruning.
constexpr auto kSuggestionFields = fields<ClientFactSuggestion>(
    required("id", &ClientFactSuggestion::id), required("kind", &ClientFactSuggestion::kind),
    required("fact", &ClientFactSuggestion::fact), required("sessionID", &ClientFactSuggestion::sessionID),
    required("transcriptHash", &ClientFactSuggestion::transcriptHash),
    required("reason", &ClientFactSuggestion::reason),
    optional("sourceSegmentID", &ClientFactSuggestion::sourceSegmentID),
    optional("originalDecisionKey", &ClientFactSuggestion::originalDecisionKey),
    optional("originalFact", &ClientFactSuggestion::originalFact));

// A run without `analysisVersion` still reads, and `needsRerun` then treats it as older than
// version 2.
constexpr auto kFactRunFields = fields<ClientFactRun>(
    required("transcriptHash", &ClientFactRun::transcriptHash), required("prompt", &ClientFactRun::prompt),
    required("completed", &ClientFactRun::completed), optional("error", &ClientFactRun::error),
    optional("analysisVersion", &ClientFactRun::analysisVersion), optional("isFinal", &ClientFactRun::isFinal),
    optional("includesLiveReviews", &ClientFactRun::includesLiveReviews),
    optional("sourceUpdatedAt", &ClientFactRun::sourceUpdatedAt),
    optional("sourceSpeakerHash", &ClientFactRun::sourceSpeakerHash),
    optional("sourceSpeakerState", &ClientFactRun::sourceSpeakerState));

// The decisions are a set, written as an array whose order carries no meaning.
constexpr auto kReviewFields = fields<ClientFactReview>(
    required("version", &ClientFactReview::version), required("facts", &ClientFactReview::facts),
    required("suggestions", &ClientFactReview::suggestions), required("decisions", &ClientFactReview::decisions),
    required("runs", &ClientFactReview::runs), optional("prompt", &ClientFactReview::prompt));

}  // namespace

Json Codec<ClientFactSuggestion::Kind>::encode(ClientFactSuggestion::Kind kind) {
    return encodeEnum(model::kKinds, kind);
}

ClientFactSuggestion::Kind Codec<ClientFactSuggestion::Kind>::decode(const Json& node, DecodeContext& context) {
    return decodeEnum(model::kKinds, node, context, "unknown suggestion kind");
}

Json Codec<ClientFactSuggestion>::encode(const ClientFactSuggestion& suggestion) {
    return kSuggestionFields.encode(suggestion);
}

ClientFactSuggestion Codec<ClientFactSuggestion>::decode(const Json& node, DecodeContext& context) {
    return kSuggestionFields.decode(node, context);
}

Json Codec<ClientFactRun>::encode(const ClientFactRun& run) {
    return kFactRunFields.encode(run);
}

ClientFactRun Codec<ClientFactRun>::decode(const Json& node, DecodeContext& context) {
    return kFactRunFields.decode(node, context);
}

Json Codec<ClientFactReview>::encode(const ClientFactReview& review) {
    return kReviewFields.encode(review);
}

// `version` is read as plain data and selects nothing here; the keys alone decide whether the
// document fits.
ClientFactReview Codec<ClientFactReview>::decode(const Json& node, DecodeContext& context) {
    return kReviewFields.decode(node, context);
}

}  // namespace rizi::json
