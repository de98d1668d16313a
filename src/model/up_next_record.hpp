#pragma once

// A client's next-session preparation: a small board of cards made from the client's latest
// session. The client folder keeps its records as one JSON array. Until the preparation itself
// works on the records, each one is kept whole as its JSON object, so nothing stored is lost,
// and only the session it was prepared after is read from it.

#include <cstdint>
#include <optional>
#include <vector>

#include "base/json.hpp"
#include "base/result.hpp"
#include "base/uuid.hpp"

namespace rizi::sessions {

class UpNextRecord final {
public:
    // Checks the object's shape ("id", "createdAt", "cards" and "generated" required, the
    // cards in their own form) and keeps it as it is.
    [[nodiscard]] static Result<UpNextRecord, json::JsonError> fromJson(const json::Json& object);

    // The session after which the record was prepared; absent for one made without a session.
    [[nodiscard]] std::optional<Uuid> afterSessionID() const { return afterSessionID_; }
    [[nodiscard]] const json::Json& json() const { return object_; }

    // Same stored object.
    friend bool operator==(const UpNextRecord& a, const UpNextRecord& b) { return a.object_ == b.object_; }

private:
    friend struct json::Codec<UpNextRecord>;
    UpNextRecord(json::Json object, std::optional<Uuid> afterSessionID)
        : object_(std::move(object)), afterSessionID_(afterSessionID) {}

    json::Json object_;
    std::optional<Uuid> afterSessionID_;
};

// Absent data is an empty list; data that is not a JSON array of records is nothing, so the
// caller can tell "no records" from "unreadable records".
[[nodiscard]] std::optional<std::vector<UpNextRecord>> decodeUpNextRecords(
    const std::optional<std::vector<std::uint8_t>>& data);

// The list as one compact JSON array; nothing when it cannot be encoded.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encodeUpNextRecords(const std::vector<UpNextRecord>& records);

}  // namespace rizi::sessions

namespace rizi::json {

template <>
struct Codec<sessions::UpNextRecord> {
    static Json encode(const sessions::UpNextRecord& record) { return record.object_; }
    static sessions::UpNextRecord decode(const Json& node, DecodeContext& context);
};

}  // namespace rizi::json
