// The share resolution function's answer, as the backend sends it. Whatever decodes writes back,
// in the field names' spelling, to an answer that reads as the same result.

#include "base/json.hpp"
#include "fuzz_support.hpp"
#include "sharing/share_link_service.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto reply = sharing::decodeResolveReply(fuzz::asText(data, size));
    if (!reply) return 0;
    json::Json result = json::Json::object();
    result["downloadUrl"] = reply->downloadUrl;
    result["documentVersion"] = reply->documentVersion;
    result["encryptionVersion"] = reply->encryptionVersion;
    result["encryptedSizeBytes"] = reply->encryptedSizeBytes;
    json::Json answer = json::Json::object();
    answer["result"] = std::move(result);
    const auto text = json::dumpCompact(answer);
    fuzz::require(text.hasValue(), "a decoded answer writes back");
    const auto again = sharing::decodeResolveReply(*text);
    fuzz::require(again && *again == *reply, "a written answer reads as the same result");
    return 0;
}
