/*
 * Turns a fact analysis request into JSON and the model's answer into suggestions. An answer
 * passes through decode, which settles its size and shape, and then validated, which resolves its
 * ids against the request that was sent. Both answer a failure with the same error. The current
 * date is written here in the fixed-width form that validated relies on when it compares an expiry
 * date with it as plain text.
 */
#include "fact_analysis/fact_analysis_request.hpp"

#include <cstdio>
#include <map>
#include <set>
#include <unordered_set>

#include "base/json_fields.hpp"
#include "base/local_calendar.hpp"
#include "base/unicode.hpp"

namespace rizi::json {
namespace {
using Output = fact_analysis::ClientFactAnalysisOutput;
}  // namespace

// An explicit specialisation must be declared before the first use that would instantiate it, so
// the codecs of the nested types stand ahead of the output's own field table.
template <>
struct Codec<Output::Addition> {
    static constexpr auto kFields = fields<Output::Addition>(
        required("text", &Output::Addition::text), required("emojiID", &Output::Addition::emojiID),
        required("reason", &Output::Addition::reason), required("sourceSegmentID", &Output::Addition::sourceSegmentID));
    static Json encode(const Output::Addition& value) { return kFields.encode(value); }
    static Output::Addition decode(const Json& node, DecodeContext& context) { return kFields.decode(node, context); }
};

template <>
struct Codec<Output::Update> {
    static constexpr auto kFields = fields<Output::Update>(
        required("factID", &Output::Update::factID), required("text", &Output::Update::text),
        required("emojiID", &Output::Update::emojiID), required("reason", &Output::Update::reason),
        required("sourceSegmentID", &Output::Update::sourceSegmentID));
    static Json encode(const Output::Update& value) { return kFields.encode(value); }
    static Output::Update decode(const Json& node, DecodeContext& context) { return kFields.decode(node, context); }
};

// Decoding lets both the segment and the expiry date be absent; validated enforces that exactly
// one of them is given.
template <>
struct Codec<Output::Removal> {
    static constexpr auto kFields = fields<Output::Removal>(
        required("factID", &Output::Removal::factID), required("reason", &Output::Removal::reason),
        optional("sourceSegmentID", &Output::Removal::sourceSegmentID),
        optional("expiredOn", &Output::Removal::expiredOn));
    static Json encode(const Output::Removal& value) { return kFields.encode(value); }
    static Output::Removal decode(const Json& node, DecodeContext& context) { return kFields.decode(node, context); }
};

namespace {

// An answer that proposes nothing must still carry its additions and removals; only the cost and
// the updates may be left out.
constexpr auto kOutputFields =
    fields<Output>(optional("billedCostMicros", &Output::billedCostMicros), optional("updates", &Output::updates),
                   required("additions", &Output::additions), required("removals", &Output::removals));

}  // namespace

Json Codec<Output>::encode(const Output& output) {
    return kOutputFields.encode(output);
}

Output Codec<Output>::decode(const Json& node, DecodeContext& context) {
    return kOutputFields.decode(node, context);
}

}  // namespace rizi::json

namespace rizi::fact_analysis {

using completion::CompletionErrorKind;
using completion::CompletionOutcome;
using completion::CompletionServiceError;
using Kind = model::ClientFactSuggestion::Kind;

namespace {

// Every refusal in decode and validated gives this one error, so a caller cannot tell from it
// which rule was broken.
CompletionServiceError rejected() {
    return CompletionServiceError::of(CompletionErrorKind::decodingFailed);
}

// Blankness is judged on the trimmed text but length on the text as given, so surrounding spaces
// count: with a limit of 180, 178 letters and 3 trailing spaces are refused. The limit itself is
// allowed.
bool isValidWithin(std::string_view text, std::size_t limit) {
    return !unicode::trimmingWhitespaceAndNewlines(text).empty() && unicode::scalarCount(text) <= limit;
}

struct CivilDay {
    std::int64_t year;
    int month;
    int day;
};

// Days since 1970-01-01 to the Gregorian calendar's year, month and day.
CivilDay civilFromDays(std::int64_t days) {
    // Moves day zero from 1970-01-01 to 0000-03-01. With years that begin in March the leap day
    // comes last, so it never shifts the months before it.
    days += 719468;
    // An era is 400 years, or 146097 days. Division truncates toward zero, so negative days are
    // lowered first: -1 gives -146097 / 146097 = -1, where plain division would give 0 and leave
    // dayOfEra negative.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t dayOfEra = days - era * 146097;
    // Takes out the leap days before dividing by 365, which keeps the result within 0 to 399. On
    // the era's last day, 146096 - 100 + 4 - 1 = 145999, and that still gives 399.
    const std::int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    // Months count from March as 0, and each run of five from there has 153 days. For 1970-01-01
    // dayOfEra is 135080, yearOfEra 369 and dayOfYear 306, so this is 1532 / 153 = 10; the day is
    // then 306 - 306 + 1 = 1 and the month 10 - 9 = 1.
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    const int month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the March-based year, so they belong to the next calendar year:
    // 369 + 4 * 400 + 1 = 1970.
    return {yearOfEra + era * 400 + (month <= 2 ? 1 : 0), month, day};
}

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

CompletionOutcome<ClientFactAnalysisOutput> ClientFactAnalysisOutput::decode(std::string_view output) {
    // The size is tested before parsing, so an oversized answer costs no parsing work.
    if (output.size() > kFactAnswerByteLimit) return fail(rejected());
    auto node = json::parse(output);
    if (!node) return fail(rejected());
    auto decoded = json::decode<ClientFactAnalysisOutput>(*node);
    if (!decoded) return fail(rejected());
    return std::move(decoded).value();
}

bool ClientFactAnalysisOutput::isValidExpiry(std::string_view text) {
    // The length test comes first because the fixed positions read below exist only in a text of
    // ten bytes.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
    for (const std::size_t index : {0, 1, 2, 3, 5, 6, 8, 9}) {
        if (text[index] < '0' || text[index] > '9') return false;
    }
    // Reads digits without checking them, so it may run only after the loop above: for
    // "2024-02-29", number(5, 2) goes 0, then 0 * 10 + 2 = 2.
    const auto number = [&](std::size_t from, std::size_t count) {
        int value = 0;
        for (std::size_t index = from; index < from + count; ++index) value = value * 10 + (text[index] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    // The month must be known to lie within 1 to 12 before it indexes the table below.
    if (year < 1 || month < 1 || month > 12 || day < 1) return false;
    constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // February gains a day in leap years: "2024-02-29" passes with last = 29, while "2023-02-29"
    // fails with last = 28.
    const int last = kDaysInMonth[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= last;
}

// Builds its lookup tables from the request, then walks additions, removals and updates in that
// order. The first broken rule returns at once and drops the suggestions made so far. Removals and
// updates share one set of fact ids, so an answer that both removes and updates a fact is refused.
CompletionOutcome<std::vector<model::ClientFactSuggestion>> ClientFactAnalysisOutput::validated(
    const ClientFactAnalysisRequest& request) const {
    const std::size_t updateCount = updates ? updates->size() : 0;
    // Additions and updates share one allowance of 8: five and three pass, five and four do not.
    if (additions.size() + updateCount > kFactAdditionsAndUpdatesLimit) return fail(rejected());
    if (removals.size() > kFactRemovalsLimit) return fail(rejected());
    const auto sessionID = Uuid::parse(request.session.sessionId);
    if (!sessionID) return fail(rejected());

    std::unordered_set<std::string> segments;
    for (const auto& row : request.session.transcript) segments.insert(row.segmentId);
    std::map<std::string, std::string, std::less<>> glyphs;
    // emplace keeps the first entry when an id occurs twice in the catalogue.
    for (const auto& entry : request.emojiCatalog) glyphs.emplace(entry.id, entry.emoji);
    const auto hash = completion::SessionAnalysisRequest::transcriptHash(request.session.transcript);
    // Looks among the accepted facts only, so an id found just among the pending ones is refused.
    // The pointer leads into request.facts and holds only as long as the request does.
    const auto factWithID = [&](const Uuid& id) -> const model::ClientFact* {
        for (const auto& fact : request.facts) {
            if (fact.id == id) return &fact;
        }
        return nullptr;
    };
    // Gives each suggestion a fresh random id, so validating the same answer twice yields
    // different ids. The session id and transcript hash are the same for the whole answer.
    const auto suggestion = [&](Kind kind, model::ClientFact fact, const std::string& reason,
                                std::optional<std::string> segment) {
        return model::ClientFactSuggestion{.id = Uuid::random(),
                                           .kind = kind,
                                           .fact = std::move(fact),
                                           .sessionID = *sessionID,
                                           .transcriptHash = hash,
                                           .reason = reason,
                                           .sourceSegmentID = std::move(segment),
                                           .originalDecisionKey = std::nullopt,
                                           .originalFact = std::nullopt};
    };

    std::vector<model::ClientFactSuggestion> result;
    for (const auto& addition : additions) {
        if (!isValidWithin(addition.text, kFactTextScalarLimit) ||
            !isValidWithin(addition.reason, kFactReasonScalarLimit) || !segments.contains(addition.sourceSegmentID)) {
            return fail(rejected());
        }
        const auto glyph = glyphs.find(addition.emojiID);
        if (glyph == glyphs.end()) return fail(rejected());
        // An added fact gets its own new id and stores the catalogue's glyph, not the id the model
        // named. Its text is trimmed, while the reason stays as written.
        result.push_back(suggestion(
            Kind::add, {Uuid::random(), glyph->second, unicode::trimmingWhitespaceAndNewlines(addition.text)},
            addition.reason, addition.sourceSegmentID));
    }
    std::set<Uuid> seen;
    for (const auto& removal : removals) {
        const auto* fact = factWithID(removal.factID);
        // insert reports false for an id already seen, which refuses a second removal of the same
        // fact.
        if (fact == nullptr || !seen.insert(removal.factID).second ||
            !isValidWithin(removal.reason, kFactReasonScalarLimit)) {
            return fail(rejected());
        }
        if (!removal.sourceSegmentID) {
            // Without a transcript segment, a removal must rest on a date that has passed. Both
            // dates are fixed-width with the year first, so text order is date order: "2024-05-09"
            // is before "2024-05-10". Today's own date does not count as passed.
            if (!removal.expiredOn || !isValidExpiry(*removal.expiredOn) ||
                !(*removal.expiredOn < request.currentDate)) {
                return fail(rejected());
            }
        } else if (!segments.contains(*removal.sourceSegmentID) || removal.expiredOn) {
            // A removal that names a segment must name a known one and may not give an expiry date
            // as well.
            return fail(rejected());
        }
        result.push_back(suggestion(Kind::remove, *fact, removal.reason, removal.sourceSegmentID));
    }
    for (const auto& update : updates.value_or(std::vector<Update>{})) {
        // Tested inside the loop, so an empty list of updates is accepted even when the request
        // does not support them.
        if (!request.supportsUpdates) return fail(rejected());
        const auto* fact = factWithID(update.factID);
        if (fact == nullptr || !seen.insert(update.factID).second ||
            !isValidWithin(update.text, kFactTextScalarLimit) ||
            !isValidWithin(update.reason, kFactReasonScalarLimit) || !segments.contains(update.sourceSegmentID)) {
            return fail(rejected());
        }
        const auto glyph = glyphs.find(update.emojiID);
        if (glyph == glyphs.end()) return fail(rejected());
        // An update has to change the wording: one that alters only the emoji, or only what
        // normalisation evens out, is refused.
        if (model::normalizedFactText(update.text) == model::normalizedFactText(fact->text)) return fail(rejected());
        auto made =
            suggestion(Kind::update, {fact->id, glyph->second, unicode::trimmingWhitespaceAndNewlines(update.text)},
                       update.reason, update.sourceSegmentID);
        // The suggested fact keeps the id of the old one, and the old text and emoji travel beside
        // it here.
        made.originalFact = *fact;
        result.push_back(std::move(made));
    }
    return result;
}

std::string factAnalysisCurrentDate(Date now, std::string_view timeZone) {
    auto calendar = LocalCalendar::inZone(timeZone);
    // dayKey supplies the day count that civilFromDays expects, taken in the named zone or,
    // failing that, the computer's.
    const auto day = civilFromDays(calendar ? calendar->dayKey(now) : LocalCalendar::current().dayKey(now));
    char text[32];
    // Zero padding keeps the width fixed, which the text comparison with expiry dates in validated
    // depends on.
    std::snprintf(text, sizeof text, "%04lld-%02d-%02d", static_cast<long long>(day.year), day.month, day.day);
    return text;
}

json::Json encodeFactAnalysisRequest(const ClientFactAnalysisRequest& request) {
    json::ObjectWriter writer;
    writer.write("prompt", request.prompt)
        .write("session", request.session)
        .write("currentDate", request.currentDate)
        .write("facts", request.facts)
        .write("pending", request.pending)
        .write("emojiCatalog", request.emojiCatalog);
    // Without a window the key is left out altogether.
    if (request.window) {
        const auto& window = *request.window;
        json::ObjectWriter windowWriter;
        windowWriter.write("isFinal", window.isFinal)
            .write("throughSeconds", window.throughSeconds)
            .write("newSegmentIDs", window.newSegmentIDs)
            .writeIfPresent("requestedAt", window.requestedAt)
            .writeIfPresent("recentSegmentIDs", window.recentSegmentIDs);
        writer.write("window", windowWriter.finish());
    }
    writer.writeIfPresent("emojiSelection", request.emojiSelection).write("supportsUpdates", request.supportsUpdates);
    return writer.finish();
}

}  // namespace rizi::fact_analysis
