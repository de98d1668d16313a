#pragma once

// A client's next-session preparation: a small board of cards made from the client's latest
// completed session (agreed homework, what is coming up, topics to return to, the client's
// requests). The client folder keeps its records as one JSON array in `upNextData`; the
// operations that read and change that list are members of `Folder` (folder.hpp).

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/date.hpp"
#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"
#include "model/insight_envelope.hpp"
#include "model/insight_template.hpp"
#include "model/model_clock.hpp"

namespace rizi::model {

// The four kinds of up-next card, in board order; numbered 1 to 4 in this order.
enum class UpNextTemplateKind { homework, whatsAhead, circleBack, clientRequests };

inline constexpr std::array kUpNextTemplateKinds = {UpNextTemplateKind::homework, UpNextTemplateKind::whatsAhead,
                                                    UpNextTemplateKind::circleBack, UpNextTemplateKind::clientRequests};

struct UpNextRecord {
    Uuid id = Uuid::random();
    // The session after which the preparation applies; absent for one made without a session.
    std::optional<Uuid> afterSessionID;
    // That session's creation date, or the client's for a record made without a session.
    Date createdAt = model::modelNow();
    // Board order; each card carries a snapshot of its template.
    std::vector<model::SessionInsightCard> cards = defaultCards();
    // True once every card carries a generation time; the generation coordinator sets it.
    bool generated = false;

    // The defaults: a new id, no session, created now, the default cards, not generated.
    UpNextRecord() = default;
    // Every field given (nothing default is made, no fresh ids spent).
    UpNextRecord(Uuid id, std::optional<Uuid> afterSessionID, Date createdAt,
                 std::vector<model::SessionInsightCard> cards, bool generated)
        : id(id), afterSessionID(afterSessionID), createdAt(createdAt), cards(std::move(cards)), generated(generated) {}

    // The up-next template of a kind: id CA160000-0000-0000-0000-00000000000N (N the kind's
    // number), "<title> <emoji>", base prompt + current suffix, checklist, green, not run by
    // default, not a built-in session card.
    [[nodiscard]] static model::InsightTemplate templateFor(UpNextTemplateKind kind);
    [[nodiscard]] static Uuid templateID(UpNextTemplateKind kind);
    [[nodiscard]] static std::string_view basePrompt(UpNextTemplateKind kind);
    // What follows every base prompt today, and what followed it in earlier versions (card
    // snapshots stored then may still carry it). Both begin with one space.
    [[nodiscard]] static std::string_view promptSuffix();
    [[nodiscard]] static std::string_view earlierPromptSuffix();

    // Four fresh queued cards, one per kind in kind order, new ids on every call.
    [[nodiscard]] static std::vector<model::SessionInsightCard> defaultCards();

    // A snapshot of an up-next template whose prompt is still the earlier wording (base prompt +
    // earlier suffix) gets the current prompt, everything else kept; any other template (an
    // unknown id, the current wording, a prompt the clinician changed) comes back unchanged.
    [[nodiscard]] static model::InsightTemplate migratedTemplate(const model::InsightTemplate& from);

    friend bool operator==(const UpNextRecord&, const UpNextRecord&) = default;
};

// One element of a client's stored list that this version cannot read (perhaps a record a newer
// version wrote). It is kept as its JSON text exactly as stored, so that writing the list puts it
// back untouched, together with the id of the readable record stored before it (none: no
// readable record precedes it), which tells a write where it goes.
struct UnreadableUpNextElement {
    std::string text;
    std::optional<Uuid> follows;

    friend bool operator==(const UnreadableUpNextElement&, const UnreadableUpNextElement&) = default;
};

// A client's stored list, element by element.
struct StoredUpNextRecords {
    std::vector<UpNextRecord> records;                // the readable elements, in stored order
    std::vector<UnreadableUpNextElement> unreadable;  // in stored order

    friend bool operator==(const StoredUpNextRecords&, const StoredUpNextRecords&) = default;
};

// Absent data is an empty list; data that is not a JSON array is nothing, so the caller can tell
// "no records" from "unreadable data". Each element is read on its own: one that cannot be read
// is kept as its text and costs no other record.
[[nodiscard]] std::optional<StoredUpNextRecords> decodeStoredUpNextRecords(
    const std::optional<std::vector<std::uint8_t>>& data);
// The readable records of decodeStoredUpNextRecords.
[[nodiscard]] std::optional<std::vector<UpNextRecord>> decodeUpNextRecords(
    const std::optional<std::vector<std::uint8_t>>& data);

// The list as one compact JSON array, with the `kept` elements written back as they are: each
// right after the first record with the id it followed, at the start when it followed none, and
// at the end (in their order) when that record is no longer in the list. Nothing when a record
// cannot be encoded (a date that is not a finite number).
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeUpNextRecords(
    const std::vector<UpNextRecord>& records, const std::vector<UnreadableUpNextElement>& kept = {});

}  // namespace rizi::model

namespace rizi::json {

// "id", "afterSessionID" (left out when absent; missing or null reads as absent), "createdAt",
// "cards", "generated". All but "afterSessionID" are required; other keys are ignored.
template <>
struct Codec<model::UpNextRecord> {
    static Json encode(const model::UpNextRecord& record);
    static model::UpNextRecord decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
