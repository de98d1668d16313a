// The assistant chat's history document ("app-chat.json"): a history that reads writes back,
// reads the same, and writes the same bytes again.

#include "fuzz_support.hpp"
#include "study/app_chat_history.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    using study::AppChatHistory;

    const auto history = json::decodeText<AppChatHistory>(fuzz::asText(data, size));
    if (!history) return 0;
    const auto written = json::encodeText(*history);
    fuzz::require(written.hasValue(), "a read history can be written");
    const auto again = json::decodeText<AppChatHistory>(*written);
    fuzz::require(again.hasValue() && *again == *history, "a written history reads back the same");
    const auto rewritten = json::encodeText(*again);
    fuzz::require(rewritten.hasValue() && *rewritten == *written, "a history is written the same way twice");
    return 0;
}
