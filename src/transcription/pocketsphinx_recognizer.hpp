#pragma once

// The on-device recognizer: pocketsphinx with its US-English model. The decoder lives on the
// recognizer's own serial queue and is touched nowhere else; a run feeds it chunk by chunk from
// the caller's task, cuts utterances where the decoder's voice activity detection ends speech
// (as the bare `pocketsphinx_continuous` does), reports the changing partial hypothesis as a
// volatile result and each finished utterance as a final result with word times.

#include <filesystem>
#include <memory>
#include <string>

#include "base/executor.hpp"
#include "transcription/speech_recognizer.hpp"

namespace rizi::transcription {

// Where Debian's pocketsphinx-en-us puts the model: the acoustic model folder "en-us", the
// language model "en-us.lm.bin" and the dictionary "cmudict-en-us.dict".
inline constexpr const char* kDefaultSpeechModelDirectory = "/usr/share/pocketsphinx/model/en-us";

class PocketsphinxRecognizer final : public SessionSpeechRecognizing {
public:
    explicit PocketsphinxRecognizer(std::filesystem::path modelDirectory = kDefaultSpeechModelDirectory);
    ~PocketsphinxRecognizer() override;
    PocketsphinxRecognizer(const PocketsphinxRecognizer&) = delete;
    PocketsphinxRecognizer& operator=(const PocketsphinxRecognizer&) = delete;

    // missingAssets when a model file is absent, engine when the decoder refuses the model.
    [[nodiscard]] Task<Result<void, SpeechRecognitionError>> prepare() override;
    // Times count the samples fed in this run from 0 (n samples advance n/16000 s), whatever
    // the chunks' positions say.
    [[nodiscard]] Task<Result<void, SpeechRecognitionError>> transcribe(audio::ChunkStreamPtr stream,
                                                                        AudioHandler onAudio,
                                                                        ResultHandler onResult) override;
    [[nodiscard]] Task<void> stop() override;
    [[nodiscard]] std::string engineRawValue() const override { return "pocketsphinx"; }

private:
    class Decoder;

    std::filesystem::path modelDirectory_;
    std::unique_ptr<Decoder> decoder_;  // on queue_ only; declared first so the queue ends before it
    SerialQueue queue_;
};

}  // namespace rizi::transcription
