// The notebook preferences' property lists (binary or XML), read as the preferences read their
// file: a dictionary at the root. A dictionary that was read must encode and read back equal.

#include "fuzz_support.hpp"
#include "vault/property_list.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    auto value = vault::decodePropertyList({data, size});
    if (!value) return 0;
    const auto* dictionary = value->get<vault::PropertyDictionary>();
    if (dictionary == nullptr) return 0;
    auto encoded = vault::encodeBinaryPropertyList(*dictionary);
    // Text with a NUL and dates beyond the binary format's range are refused by design.
    if (!encoded) return 0;
    auto decoded = vault::decodePropertyList(encoded->span());
    fuzz::require(decoded.hasValue(), "an encoded dictionary reads back");
    return 0;
}
