// The notebook's stored record values, as the store hands them to the model: a record snapshot,
// the whole-store archive of the older notebook file, the up-next list, a persistent
// identifier, a transcript item's word timings, and a list of transcript lines (the form the
// notebook tool takes from a file). A snapshot that was read must write back out
// and read again to the same text (not compared as values: NaN is a stored value).

#include "fuzz_support.hpp"
#include "model/persistent_identifier.hpp"
#include "model/snapshot.hpp"
#include "model/transcript_values.hpp"
#include "model/up_next_record.hpp"
#include "store/whole_store_archive.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace rizi;
    const auto text = fuzz::asText(data, size);
    const std::vector<std::uint8_t> bytes(data, data + size);

    // The single-pass reader accepts exactly what the tree reader accepts, and reading only the
    // identifier gives the identifier of the whole read.
    const auto snapshot = model::decodeSnapshot(text);
    const auto viaTree = json::decodeText<model::Snapshot>(text);
    fuzz::require(snapshot.hasValue() == viaTree.hasValue(), "both readers accept the same snapshots");
    if (snapshot) {
        const auto identifier = model::decodeSnapshotIdentifier(text);
        fuzz::require(identifier && *identifier == snapshot->identifier, "the identifier alone reads the same");
    }
    if (snapshot) {
        auto encoded = model::encodeSnapshot(*snapshot);
        fuzz::require(encoded.hasValue(), "a read snapshot can be written");
        auto again = model::decodeSnapshot(*encoded);
        fuzz::require(again.hasValue(), "a written snapshot reads back");
        auto reencoded = model::encodeSnapshot(*again);
        fuzz::require(reencoded && *reencoded == *encoded, "a written snapshot reads back the same");
    }
    if (const auto archive = store::decodeArchive(text)) {
        fuzz::require(store::encodeArchive(*archive).hasValue(), "a read archive can be written");
    }
    // Unreadable elements are written back as they were read, beside the same records.
    if (const auto list = model::decodeStoredUpNextRecords(bytes)) {
        const auto encoded = model::encodeUpNextRecords(list->records, list->unreadable);
        fuzz::require(encoded && model::decodeStoredUpNextRecords(*encoded) == list,
                      "a written up-next list reads back the same");
    }
    static_cast<void>(model::decodeIdentifier(text));
    static_cast<void>(model::decodeWordTimings(bytes));
    static_cast<void>(json::decodeText<std::vector<model::TranscriptItem>>(text));
    return 0;
}
