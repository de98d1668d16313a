// What backup keeps on this computer: the input is read as the local state file
// (".notebook-backup.json"), the keyring's checkpoint, a capture's "pending.json" and an envelope
// text. Whatever reads writes back and reads the same.

#include "backup/local_state.hpp"
#include "backup/recovery_keys.hpp"
#include "fuzz_support.hpp"

namespace {

template <class T>
void writesBack(std::string_view text, const char* promise) {
    auto read = rizi::json::decodeText<T>(text);
    if (!read) return;
    auto written = rizi::json::encodeText(*read);
    rizi::fuzz::require(written.hasValue(), promise);
    auto again = rizi::json::decodeText<T>(*written);
    rizi::fuzz::require(again && *again == *read, promise);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    writesBack<backup::NotebookLocalState>(text, "a local state writes back unchanged");
    writesBack<backup::Checkpoint>(text, "a checkpoint writes back unchanged");
    writesBack<backup::Pending>(text, "a pending upload writes back unchanged");
    if (auto envelope = backup::envelopeFromText(text)) {
        auto written = backup::envelopeText(*envelope);
        fuzz::require(written.hasValue(), "an envelope read from its text can be written");
        auto again = backup::envelopeFromText(*written);
        fuzz::require(again && *again == *envelope, "an envelope text reads back unchanged");
    }
    return 0;
}
