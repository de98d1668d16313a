#pragma once

// The two sources of a session and what can go wrong while their samples are converted. These
// cases and their sentences are the capture's own error values; the converter, the pipeline and
// the format rule reach them through this header alone.

#include <string>
#include <utility>

namespace rizi::audio {

enum class SessionAudioSource { microphone, system };

struct ConverterError {
    enum class Kind { invalidInputFormat, couldNotCreateConverter, couldNotCreateFormat, platform };

    Kind kind = Kind::invalidInputFormat;
    // The purpose ("session") of a converter or format that could not be made, or the
    // resampler's own message for a platform error.
    std::string detail;

    [[nodiscard]] static ConverterError invalidInputFormat() { return {Kind::invalidInputFormat, {}}; }
    [[nodiscard]] static ConverterError couldNotCreateConverter(std::string purpose) {
        return {Kind::couldNotCreateConverter, std::move(purpose)};
    }
    [[nodiscard]] static ConverterError couldNotCreateFormat(std::string purpose) {
        return {Kind::couldNotCreateFormat, std::move(purpose)};
    }
    [[nodiscard]] static ConverterError platform(std::string message) { return {Kind::platform, std::move(message)}; }

    [[nodiscard]] std::string description() const {
        switch (kind) {
            case Kind::invalidInputFormat:
                return "The selected microphone did not provide a valid audio format.";
            case Kind::couldNotCreateConverter:
                return "Could not create the " + detail + " audio converter.";
            case Kind::couldNotCreateFormat:
                return "Could not create the " + detail + " audio format.";
            case Kind::platform:
                return detail;
        }
        return detail;
    }

    friend bool operator==(const ConverterError&, const ConverterError&) = default;
};

}  // namespace rizi::audio
