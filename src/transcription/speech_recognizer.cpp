/*
 * Gives the sentence for each kind of recognition error: fixed text for the recognizer's own
 * failures, the stored detail for engine and stream errors.
 */
#include "transcription/speech_recognizer.hpp"

namespace rizi::transcription {

std::string SpeechRecognitionError::description() const {
    switch (kind_) {
        case Kind::unavailable:
            return "On-device transcription is unavailable on this computer.";
        case Kind::unsupportedLocale:
            return "On-device English transcription is unavailable on this computer.";
        case Kind::missingAssets:
            return "The speech model is not installed. Install the program's English speech model and try starting "
                   "the session again.";
        case Kind::invalidFormat:
            return "Audio could not be converted for on-device transcription.";
        case Kind::notPrepared:
            return std::string(kTranscriptionNotReadyText);
        case Kind::engine:
        case Kind::stream:
            return detail_;
    }
    // Reached only if kind_ holds no listed value; without a default case, compilers can warn when
    // a new kind is left out.
    return detail_;
}

}  // namespace rizi::transcription
