// The C boundary: arguments checked, every exception caught and turned into a status, the
// answer handed over in memory that dedo_tessaphon_free_string releases.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "diarization.hpp"
#include "tavi_tessaphon.h"
#include "thresholds.hpp"

namespace {

// A sample array longer than this cannot exist in the address space.
constexpr std::int64_t kMaximumSampleCount =
    static_cast<std::int64_t>(std::numeric_limits<std::ptrdiff_t>::max() / sizeof(float));

// Expects arguments the caller has already checked, and may throw. The output pointers are written
// only after the copy is complete, so an early return leaves the null and zero that
// dedo_tessaphon_diarize stored in them.
std::int32_t diarizeChecked(const char* modelDirectory, const float* samples, std::int64_t count, char** outJson,
                            std::int64_t* outLength) {
    const auto thresholds = tessaphon::loadThresholds(modelDirectory);
    if (!thresholds) return TAVI_TESSAPHON_BROKEN_MODELS;
    // Zero samples skip diarize, so samples may be null here. The thresholds are loaded first, so
    // a broken model folder is reported even for an empty recording.
    const auto turns = count == 0 ? std::vector<tessaphon::SpeakerTurn>{}
                                  : tessaphon::diarize(samples, static_cast<std::size_t>(count), *thresholds);
    const std::string document = tessaphon::turnsDocument(turns);
    // Must come from malloc, because dedo_tessaphon_free_string hands it to std::free.
    auto* text = static_cast<char*>(std::malloc(document.size() + 1));
    if (text == nullptr) return TAVI_TESSAPHON_OUT_OF_MEMORY;
    // The terminating NUL is copied too: a document of 20 bytes takes 21, and the reported length
    // is 20.
    std::memcpy(text, document.c_str(), document.size() + 1);
    *outJson = text;
    *outLength = static_cast<std::int64_t>(document.size());
    return TAVI_TESSAPHON_OK;
}

}  // namespace

extern "C" int32_t dedo_tessaphon_diarize(const char* model_directory, const float* samples, int64_t count,
                                          char** out_json, int64_t* out_length) {
    // Cleared before the checks, each pointer tested by itself, so a refused call leaves no stale
    // answer behind.
    if (out_json != nullptr) *out_json = nullptr;
    if (out_length != nullptr) *out_length = 0;
    if (model_directory == nullptr || out_json == nullptr || out_length == nullptr || count < 0 ||
        count > kMaximumSampleCount || (count > 0 && samples == nullptr)) {
        return TAVI_TESSAPHON_BAD_ARGUMENTS;
    }
    try {
        return diarizeChecked(model_directory, samples, count, out_json, out_length);
    } catch (const std::bad_alloc&) {
        return TAVI_TESSAPHON_OUT_OF_MEMORY;
    } catch (...) {
        return TAVI_TESSAPHON_INTERNAL_FAILURE;
    }
}

extern "C" void dedo_tessaphon_free_string(char* text) {
    std::free(text);
}
