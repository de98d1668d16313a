#include "model/up_next_record.hpp"

#include "model/insight_envelope.hpp"

namespace rizi::sessions {

Result<UpNextRecord, json::JsonError> UpNextRecord::fromJson(const json::Json& object) {
    return json::decode<UpNextRecord>(object);
}

std::optional<std::vector<UpNextRecord>> decodeUpNextRecords(const std::optional<std::vector<std::uint8_t>>& data) {
    if (!data) {
        return std::vector<UpNextRecord>{};
    }
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    auto records = json::decodeText<std::vector<UpNextRecord>>(text);
    if (!records) {
        return std::nullopt;
    }
    return std::move(records).value();
}

std::optional<std::vector<std::uint8_t>> encodeUpNextRecords(const std::vector<UpNextRecord>& records) {
    auto text = json::encodeText(records);
    if (!text) {
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace rizi::sessions

namespace rizi::json {

sessions::UpNextRecord Codec<sessions::UpNextRecord>::decode(const Json& node, DecodeContext& context) {
    ObjectReader reader(node, context);
    (void)reader.required<Uuid>("id");
    auto afterSessionID = reader.optional<Uuid>("afterSessionID");
    (void)reader.required<Date>("createdAt");
    (void)reader.required<std::vector<insights::SessionInsightCard>>("cards");
    (void)reader.required<bool>("generated");
    return sessions::UpNextRecord(node, afterSessionID);
}

}  // namespace rizi::json
