// The diarizer's call into the speaker separation library, the checks on what it answers, and
// the run's audio kept for it.

#include "transcription/speaker_diarization.hpp"

#include <tavi_tessaphon.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <system_error>

#include "base/json_fields.hpp"

#ifndef RIZI_DIARIZATION_MODELS_RELATIVE_DIR
#error \
    "RIZI_DIARIZATION_MODELS_RELATIVE_DIR (the model folder relative to the executable's folder) comes from src/CMakeLists.txt"
#endif

namespace rizi::transcription {

namespace {

constexpr double kDiarizationSampleRate = 16'000;
// Sample positions at or beyond this do not fit a signed 64-bit count.
constexpr double kDiarizationSampleLimit = 0x1p63;

// The library's answer as far as it is read; members not listed are ignored.
struct DiarizationOutputTime {
    double start = 0;
    double end = 0;
};
struct DiarizationOutputTurn {
    std::int64_t speaker = 0;
    DiarizationOutputTime time;
};
struct DiarizationOutput {
    std::vector<DiarizationOutputTurn> turns;
};

// One text the library handed out, released exactly once whichever way the call ends.
class DiarizationLibraryText final {
public:
    DiarizationLibraryText() = default;
    ~DiarizationLibraryText() {
        if (text_ != nullptr) dedo_tessaphon_free_string(text_);
    }
    DiarizationLibraryText(const DiarizationLibraryText&) = delete;
    DiarizationLibraryText& operator=(const DiarizationLibraryText&) = delete;

    char** slot() { return &text_; }
    [[nodiscard]] const char* get() const { return text_; }

private:
    char* text_ = nullptr;
};

// The sample just past a chunk, from its file position, rounded half away from zero; absent
// when it is no finite number below 2^63.
std::optional<double> diarizationEndSample(double filePosition) {
    const double end = std::round(filePosition * kDiarizationSampleRate);
    if (!std::isfinite(end) || end >= kDiarizationSampleLimit) return std::nullopt;
    return end;
}

// Runs on the diarizer's queue. A cancellation noticed after the call leaves the answer unread;
// the awaiting task then ends with the cancellation error.
Result<std::vector<DiarizationTurn>, LocalDiarizationError> callDiarizationLibrary(const std::string& modelDirectory,
                                                                                   const std::vector<float>& samples,
                                                                                   const CancellationToken& token) {
    DiarizationLibraryText text;
    std::int64_t length = 0;
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int32_t status =
        dedo_tessaphon_diarize(modelDirectory.c_str(), samples.data(), count, text.slot(), &length);
    if (status != 0) return fail(LocalDiarizationError::nativeFailure(status));
    if (token.isCancelled()) return std::vector<DiarizationTurn>{};
    if (text.get() == nullptr || length < 1) return fail(LocalDiarizationError::invalidOutput());
    return TessaphonDiarizer::turnsFromOutput(std::string_view(text.get(), static_cast<std::size_t>(length)), count);
}

}  // namespace

}  // namespace rizi::transcription

namespace rizi::json {

template <>
struct Codec<transcription::DiarizationOutputTime> {
    static transcription::DiarizationOutputTime decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        return {reader.required<double>("start"), reader.required<double>("end")};
    }
};

template <>
struct Codec<transcription::DiarizationOutputTurn> {
    static transcription::DiarizationOutputTurn decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        const auto speaker = reader.required<std::int64_t>("speaker");
        return {speaker, reader.required<transcription::DiarizationOutputTime>("time")};
    }
};

template <>
struct Codec<transcription::DiarizationOutput> {
    static transcription::DiarizationOutput decode(const Json& node, DecodeContext& context) {
        ObjectReader reader(node, context);
        return {reader.required<std::vector<transcription::DiarizationOutputTurn>>("turns")};
    }
};

}  // namespace rizi::json

namespace rizi::transcription {

std::string LocalDiarizationError::description() const {
    switch (kind_) {
        case Kind::nativeFailure:
            return "Speaker identification could not finish. Speaker identities remain unknown.";
        case Kind::missingModels:
            return "The bundled speaker identification models are unavailable.";
        case Kind::invalidAudio:
            return "The session audio could not be aligned for speaker identification.";
        case Kind::invalidOutput:
            return "Speaker identification returned invalid timestamps.";
        case Kind::decoding:
            return detail_;
    }
    return "Speaker identification could not finish. Speaker identities remain unknown.";
}

// --- Diarizer ----------------------------------------------------------------------------

TessaphonDiarizer::TessaphonDiarizer(std::optional<std::filesystem::path> modelDirectory)
    : modelDirectory_(std::move(modelDirectory)),
      queue_(std::make_unique<SerialQueue>("com.varnel.zudovadudod.speaker-diarization")) {}

TessaphonDiarizer::~TessaphonDiarizer() = default;

Task<Result<std::vector<DiarizationTurn>, LocalDiarizationError>> TessaphonDiarizer::diarize(
    std::vector<float> samples) {
    co_await checkCancellation();
    if (samples.empty()) co_return std::vector<DiarizationTurn>{};
    if (!modelDirectory_) co_return fail(LocalDiarizationError::missingModels());
    const auto context = co_await currentTaskContext();
    // A named callable: GCC 12 destroys a capturing temporary in a co_await operand twice.
    auto call = [directory = modelDirectory_->string(), &samples, token = context.token] {
        return callDiarizationLibrary(directory, samples, token);
    };
    // Resuming checks cancellation again: a call that ended after cancellation fails with it.
    auto turns = co_await runOn(*queue_, std::move(call));
    co_return turns;
}

Result<std::vector<DiarizationTurn>, LocalDiarizationError> TessaphonDiarizer::turnsFromOutput(
    std::string_view document, std::int64_t sampleCount) {
    auto output = json::decodeText<DiarizationOutput>(document);
    if (!output) return fail(LocalDiarizationError::decoding(output.error().description()));
    const double duration = static_cast<double>(sampleCount) / kDiarizationSampleRate;
    std::vector<DiarizationTurn> turns;
    turns.reserve(output->turns.size());
    for (const auto& turn : output->turns) {
        const double start = turn.time.start;
        const double end = turn.time.end;
        if (turn.speaker < 0 || !std::isfinite(start) || !std::isfinite(end) || start < 0 || !(start < end) ||
            !(start < duration)) {
            return fail(LocalDiarizationError::invalidOutput());
        }
        turns.push_back(DiarizationTurn{start, std::min(end, duration), turn.speaker});
    }
    std::stable_sort(turns.begin(), turns.end(),
                     [](const DiarizationTurn& a, const DiarizationTurn& b) { return a.start < b.start; });
    return turns;
}

std::optional<std::filesystem::path> bundledDiarizationModels() {
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::nullopt;
    auto directory = (executable.parent_path() / RIZI_DIARIZATION_MODELS_RELATIVE_DIR).lexically_normal();
    if (!std::filesystem::is_directory(directory, error)) return std::nullopt;
    return directory;
}

// --- The run's audio ---------------------------------------------------------------------

double SessionSpeakerAudio::append(const audio::AudioChunk& chunk) {
    std::lock_guard lock(mutex_);
    backlog_ = std::max(0.0, clock_.now().secondsSince(chunk.timestamp));
    if (failure_) return backlog_;
    const auto end = diarizationEndSample(chunk.filePosition);
    const double previousEnd = std::round(end_ * kDiarizationSampleRate);
    if (end && previousEnd <= *end - static_cast<double>(chunk.samples.size())) {
        chunks_.push_back(std::make_shared<const audio::AudioChunk>(chunk));
        end_ = chunk.filePosition;
    } else {
        // Audio out of order cannot be laid out; what the run kept is released at once.
        failure_ = LocalDiarizationError::invalidAudio();
        std::vector<SharedAudioChunk>().swap(chunks_);
    }
    return backlog_;
}

SpeakerAudioProgress SessionSpeakerAudio::progress() const {
    std::lock_guard lock(mutex_);
    return SpeakerAudioProgress{end_, backlog_, static_cast<std::int64_t>(chunks_.size())};
}

Result<SessionSpeakerAudio::Snapshot, LocalDiarizationError> SessionSpeakerAudio::snapshot() const {
    std::lock_guard lock(mutex_);
    if (failure_) return fail(*failure_);
    return Snapshot{chunks_, end_};
}

Result<std::vector<float>, LocalDiarizationError> speakerSamples(std::span<const SharedAudioChunk> chunks) {
    // Where each chunk starts, checked first, so the array is made once at its final length.
    std::vector<std::size_t> starts;
    starts.reserve(chunks.size());
    std::size_t length = 0;
    for (const auto& shared : chunks) {
        const auto& chunk = *shared;
        const auto end = diarizationEndSample(chunk.filePosition);
        const auto count = static_cast<double>(chunk.samples.size());
        if (!end || *end < count) return fail(LocalDiarizationError::invalidAudio());
        const auto start = static_cast<std::size_t>(*end - count);
        if (start < length) return fail(LocalDiarizationError::invalidAudio());  // overlaps earlier audio
        starts.push_back(start);
        length = start + chunk.samples.size();
    }
    // Gaps (chunks that never reached the buffer) stay silent.
    std::vector<float> samples(length, 0.0F);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        std::copy(chunks[i]->samples.begin(), chunks[i]->samples.end(),
                  samples.begin() + static_cast<std::ptrdiff_t>(starts[i]));
    }
    return samples;
}

}  // namespace rizi::transcription
