#include "transcription/pocketsphinx_recognizer.hpp"

#include <pocketsphinx.h>
#include <sphinxbase/err.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "base/c_handle.hpp"

namespace rizi::transcription {

namespace {

using SphinxDecoding = Result<std::vector<SessionSpeechResult>, SpeechRecognitionError>;

constexpr double kSphinxSampleRate = 16'000.0;
// The bare recognizer reads 2048 samples at a time and looks at the decoder's speech state after
// each read; looking at the same points cuts utterances exactly where it cuts them.
constexpr std::size_t kSphinxReadSamples = 2'048;
// The search's width (see Decoder::load).
constexpr const char* kSphinxMostActiveHmms = "3500";
constexpr const char* kSphinxMostWordExitsPerFrame = "5";

using SphinxConfig = CHandle<cmd_ln_t, cmd_ln_free_r>;
using SphinxDecoder = CHandle<ps_decoder_t, ps_free>;

struct SphinxModelFiles {
    std::filesystem::path acousticModel;
    std::filesystem::path languageModel;
    std::filesystem::path dictionary;
};

SphinxModelFiles sphinxModelFiles(const std::filesystem::path& folder) {
    return {folder / "en-us", folder / "en-us.lm.bin", folder / "cmudict-en-us.dict"};
}

// What the decoder cannot do without. A missing file would otherwise end the process inside the
// library, which treats some of them as fatal.
bool sphinxModelIsComplete(const SphinxModelFiles& files) {
    std::error_code error;
    const auto isFile = [&error](const std::filesystem::path& path) {
        return std::filesystem::is_regular_file(path, error);
    };
    if (!isFile(files.languageModel) || !isFile(files.dictionary)) return false;
    return std::ranges::all_of(
        std::initializer_list<const char*>{"mdef", "means", "variances", "transition_matrices", "noisedict"},
        [&](const char* name) { return isFile(files.acousticModel / name); });
}

// The library writes its progress to standard error unless told otherwise; the program keeps
// its own log.
void silenceSphinxLog() {
    static std::once_flag once;
    std::call_once(once, [] { err_set_logfp(nullptr); });
}

// <s>, </s>, <sil> and fillers such as [NOISE] are no words of the transcript.
bool isSphinxSpokenWord(std::string_view word) {
    return !word.empty() && word.front() != '<' && word.front() != '[' && !word.starts_with("++");
}

// "word(2)" names the second pronunciation of "word".
std::string_view withoutSphinxPronunciation(std::string_view word) {
    if (!word.ends_with(')')) return word;
    const auto open = word.rfind('(');
    if (open == std::string_view::npos || open == 0) return word;
    const auto digits = word.substr(open + 1, word.size() - open - 2);
    if (digits.empty() || !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; })) return word;
    return word.substr(0, open);
}

std::int16_t sphinxSample(float sample) {
    if (!std::isfinite(sample)) return 0;
    const float scaled = std::clamp(sample, -1.0F, 1.0F) * 32'768.0F;
    return static_cast<std::int16_t>(std::min(std::lrintf(scaled), 32'767L));
}

}  // namespace

// The decoder and the state of the run it is in. Every member runs on the recognizer's queue.
class PocketsphinxRecognizer::Decoder final {
public:
    static Result<std::unique_ptr<Decoder>, SpeechRecognitionError> load(const std::filesystem::path& folder) {
        const auto files = sphinxModelFiles(folder);
        if (!sphinxModelIsComplete(files)) return fail(SpeechRecognitionError::missingAssets());
        silenceSphinxLog();
        const auto hmm = files.acousticModel.string();
        const auto lm = files.languageModel.string();
        const auto dict = files.dictionary.string();
        // A live recording is decoded as it is captured, so the search's width is most of what
        // recording costs. At most 3500 active HMMs and 5 word exits a frame (the decoder's
        // defaults are 30000 and unbounded) take about a third off recognition's processor time
        // against its defaults and a fifth against 5000 HMMs alone, and the word error rate stays
        // the same or falls: on three flite dialogues, and on five minutes of a session clean
        // and with noise 20 dB under the speech, each lifted as a recording lifts it.
        SphinxConfig config(cmd_ln_init(nullptr, ps_args(), TRUE, "-hmm", hmm.c_str(), "-lm", lm.c_str(), "-dict",
                                        dict.c_str(), "-maxhmmpf", kSphinxMostActiveHmms, "-maxwpf",
                                        kSphinxMostWordExitsPerFrame, nullptr));
        if (!config) return fail(SpeechRecognitionError::engine("The speech recognizer's settings were refused."));
        SphinxDecoder decoder(ps_init(config.get()));
        if (!decoder) return fail(SpeechRecognitionError::engine("The speech model could not be loaded."));
        // The model's own settings (feat.params) are merged into the decoder's configuration.
        const auto framesPerSecond = static_cast<int>(cmd_ln_int32_r(ps_get_config(decoder.get()), "-frate"));
        if (framesPerSecond <= 0) return fail(SpeechRecognitionError::engine("The speech model has no frame rate."));
        return std::make_unique<Decoder>(std::move(decoder), framesPerSecond);
    }

    Decoder(SphinxDecoder decoder, int framesPerSecond)
        : decoder_(std::move(decoder)), framesPerSecond_(framesPerSecond) {
        pieceBuffer_.reserve(kSphinxReadSamples);
    }

    // A new timeline from 0; an utterance a cancelled run left open is dropped.
    Result<void, SpeechRecognitionError> beginRun() {
        if (inUtterance_) ps_end_utt(decoder_.get());
        inUtterance_ = false;
        samplesFed_ = 0;
        lastLook_ = 0;
        if (ps_start_stream(decoder_.get()) < 0) return engineFailure();
        return startUtterance();
    }

    SphinxDecoding feed(std::span<const float> samples) {
        std::vector<SessionSpeechResult> results;
        for (std::size_t offset = 0; offset < samples.size();) {
            // Pieces end on the bare recognizer's read boundaries, counted from the run's start.
            const auto untilBoundary = kSphinxReadSamples - static_cast<std::size_t>(samplesFed_ % kSphinxReadSamples);
            const auto piece = samples.subspan(offset, std::min(untilBoundary, samples.size() - offset));
            offset += piece.size();
            pieceBuffer_.resize(piece.size());
            std::ranges::transform(piece, pieceBuffer_.begin(), sphinxSample);
            if (ps_process_raw(decoder_.get(), pieceBuffer_.data(), pieceBuffer_.size(), FALSE, FALSE) < 0) {
                return engineFailure();
            }
            samplesFed_ += static_cast<std::int64_t>(piece.size());
            if (samplesFed_ % kSphinxReadSamples != 0) continue;
            if (auto checked = followSpeech(results); !checked) return fail(std::move(checked).error());
        }
        // Once per chunk: the partial hypothesis walks the decoder's back-pointers.
        if (speechStarted_) {
            const char* hypothesis = ps_get_hyp(decoder_.get(), nullptr);
            std::string text = hypothesis == nullptr ? std::string() : std::string(hypothesis);
            if (text != partialText_) {
                partialText_ = text;
                volatileShown_ = true;
                results.push_back({.text = std::move(text), .start = utteranceStart_, .end = seconds(samplesFed_)});
            }
        }
        return results;
    }

    // The end of the stream: the open utterance's final result, when it had speech.
    SphinxDecoding finishRun() {
        std::vector<SessionSpeechResult> results;
        // The bare recognizer's last, shorter read is looked at like every other.
        if (samplesFed_ % kSphinxReadSamples != 0) {
            if (auto checked = followSpeech(results); !checked) return fail(std::move(checked).error());
        }
        if (inUtterance_) {
            auto ended = endUtterance(results);
            if (!ended) return fail(std::move(ended).error());
        }
        return results;
    }

private:
    static Failure<SpeechRecognitionError> engineFailure() {
        return fail(SpeechRecognitionError::engine("The speech recognizer stopped working on the audio."));
    }

    [[nodiscard]] static double seconds(std::int64_t samples) {
        return static_cast<double>(samples) / kSphinxSampleRate;
    }

    // After a read: speech that begins opens the utterance's results, speech that ended closes
    // the utterance with its final result and starts the next.
    Result<void, SpeechRecognitionError> followSpeech(std::vector<SessionSpeechResult>& results) {
        const bool inSpeech = ps_get_in_speech(decoder_.get()) != 0;
        const auto previousLook = std::exchange(lastLook_, samplesFed_);
        if (inSpeech && !speechStarted_) {
            speechStarted_ = true;
            utteranceStart_ = seconds(previousLook);
        } else if (!inSpeech && speechStarted_) {
            if (auto ended = endUtterance(results); !ended) return ended;
            return startUtterance();
        }
        return {};
    }

    Result<void, SpeechRecognitionError> startUtterance() {
        if (ps_start_utt(decoder_.get()) < 0) return engineFailure();
        inUtterance_ = true;
        speechStarted_ = false;
        partialText_.clear();
        volatileShown_ = false;
        return {};
    }

    // Closes the utterance and adds its final result: the words with their times, or, when the
    // decoder heard no word, an empty result over the utterance that clears its volatile one.
    Result<void, SpeechRecognitionError> endUtterance(std::vector<SessionSpeechResult>& results) {
        inUtterance_ = false;
        if (ps_end_utt(decoder_.get()) < 0) return engineFailure();
        if (!speechStarted_) return {};
        SessionSpeechResult result{.isFinal = true};
        for (ps_seg_t* segment = ps_seg_iter(decoder_.get()); segment != nullptr; segment = ps_seg_next(segment)) {
            const char* raw = ps_seg_word(segment);
            const std::string_view word = raw == nullptr ? std::string_view() : std::string_view(raw);
            if (!isSphinxSpokenWord(word)) continue;
            int firstFrame = 0;
            int lastFrame = 0;
            ps_seg_frames(segment, &firstFrame, &lastFrame);
            // Frames count from the start of the stream, silence removed by the decoder included.
            result.words.push_back({.text = std::string(withoutSphinxPronunciation(word)),
                                    .start = static_cast<double>(firstFrame) / framesPerSecond_,
                                    .end = static_cast<double>(lastFrame + 1) / framesPerSecond_});
        }
        if (result.words.empty()) {
            if (!volatileShown_) return {};
            result.start = utteranceStart_;
            result.end = seconds(samplesFed_);
        } else {
            result.start = result.words.front().start;
            result.end = result.words.back().end;
            for (const auto& word : result.words) {
                if (!result.text.empty()) result.text += ' ';
                result.text += word.text;
            }
        }
        results.push_back(std::move(result));
        return {};
    }

    SphinxDecoder decoder_;
    int framesPerSecond_;
    std::vector<std::int16_t> pieceBuffer_;
    std::int64_t samplesFed_ = 0;
    std::int64_t lastLook_ = 0;  // samples fed when the speech state was last looked at
    bool inUtterance_ = false;
    bool speechStarted_ = false;  // the open utterance has had speech
    double utteranceStart_ = 0;   // where that speech was first heard
    std::string partialText_;     // the last volatile result's text
    bool volatileShown_ = false;
};

PocketsphinxRecognizer::PocketsphinxRecognizer(std::filesystem::path modelDirectory)
    : modelDirectory_(std::move(modelDirectory)), queue_("rizi-speech-recognizer") {}

// The queue finishes its work and joins before the decoder goes, so nothing else touches it.
PocketsphinxRecognizer::~PocketsphinxRecognizer() = default;

Task<Result<void, SpeechRecognitionError>> PocketsphinxRecognizer::prepare() {
    co_await checkCancellation();
    auto load = [this]() -> Result<void, SpeechRecognitionError> {
        if (decoder_) return {};
        auto loaded = Decoder::load(modelDirectory_);
        if (!loaded) return fail(std::move(loaded).error());
        decoder_ = std::move(loaded).value();
        return {};
    };
    // A preparation cancelled while the model loaded leaves nothing loaded.
    std::optional<Result<void, SpeechRecognitionError>> loaded;
    try {
        loaded.emplace(co_await runOn(queue_, load));
    } catch (const CancelledError&) {
    }
    if (!loaded) {
        co_await uncancellable(stop());
        throw CancelledError();
    }
    co_return std::move(*loaded);
}

Task<Result<void, SpeechRecognitionError>> PocketsphinxRecognizer::transcribe(audio::ChunkStreamPtr stream,
                                                                              AudioHandler onAudio,
                                                                              ResultHandler onResult) {
    auto begin = [this]() -> Result<void, SpeechRecognitionError> {
        if (!decoder_) return fail(SpeechRecognitionError::notPrepared());
        return decoder_->beginRun();
    };
    if (auto begun = co_await runOn(queue_, begin); !begun) co_return begun;

    std::optional<std::string> streamFailure;
    while (true) {
        auto next = co_await stream->next();
        if (!next) {
            // The audio before the failure is still recognised; the failure is reported after it.
            streamFailure = next.error().description();
            break;
        }
        if (!next->has_value()) break;
        const audio::AudioChunk chunk = std::move(**next);
        if (chunk.samples.empty()) co_return fail(SpeechRecognitionError::invalidFormat());
        auto step = [this, &chunk, &onAudio]() -> SphinxDecoding {
            if (!decoder_) return fail(SpeechRecognitionError::notPrepared());
            if (onAudio) onAudio(chunk);
            return decoder_->feed(chunk.samples);
        };
        auto results = co_await runOn(queue_, step);
        if (!results) co_return fail(std::move(results).error());
        for (auto& result : *results) onResult(std::move(result));
    }

    auto finish = [this]() -> SphinxDecoding {
        if (!decoder_) return fail(SpeechRecognitionError::notPrepared());
        return decoder_->finishRun();
    };
    auto last = co_await runOn(queue_, finish);
    if (!last) co_return fail(std::move(last).error());
    for (auto& result : *last) onResult(std::move(result));
    if (streamFailure) co_return fail(SpeechRecognitionError::stream(std::move(*streamFailure)));
    co_return Result<void, SpeechRecognitionError>{};
}

Task<void> PocketsphinxRecognizer::stop() {
    auto release = [this] { decoder_.reset(); };
    co_await uncancellable(runOn(queue_, release));
}

}  // namespace rizi::transcription
