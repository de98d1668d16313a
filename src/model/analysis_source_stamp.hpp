#pragma once

// The identity of the transcript state that a background result was computed from. A result
// is kept only while the stamp taken from the session now equals the one it carries.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/date.hpp"
#include "base/unicode.hpp"
#include "base/uuid.hpp"
#include "model/transcript_values.hpp"

namespace rizi::model {

struct AnalysisSourceStamp {
    Uuid sessionID;
    std::int64_t revision = 0;
    std::optional<std::vector<std::uint8_t>> speakerData;
    std::string speakerState;
    std::string processingState;  // one of the five processing states, see normalizedProcessingState
    bool active = false;
    std::optional<Date> shredded;
    std::string title;
    Date created;

    // Field by field in declaration order; texts by canonical equivalence, as record texts compare.
    friend bool operator==(const AnalysisSourceStamp& a, const AnalysisSourceStamp& b) {
        return a.matchesUpToTitle(b) && model::canonicallyEquivalent(a.title, b.title) && a.created == b.created;
    }

    // Equal in everything but the title: a rename does not make derived results stale.
    [[nodiscard]] bool matchesIgnoringTitle(const AnalysisSourceStamp& other) const {
        return matchesUpToTitle(other) && created == other.created;
    }

    // The stored processing state as a stamp holds it: one of "idle", "processing",
    // "postSession", "completed", "repairRequired"; anything else (unknown or damaged) is "idle".
    [[nodiscard]] static std::string normalizedProcessingState(std::string_view stored) {
        for (std::string_view known : {"idle", "processing", "postSession", "completed", "repairRequired"}) {
            if (stored == known) {
                return std::string(known);
            }
        }
        return "idle";
    }

private:
    [[nodiscard]] bool matchesUpToTitle(const AnalysisSourceStamp& other) const {
        return sessionID == other.sessionID && revision == other.revision && speakerData == other.speakerData &&
               model::canonicallyEquivalent(speakerState, other.speakerState) &&
               model::canonicallyEquivalent(processingState, other.processingState) && active == other.active &&
               shredded == other.shredded;
    }
};

}  // namespace rizi::model

// Every field but the speaker data, which may be large; equal stamps still hash equally (texts
// by their composed form, since canonically equivalent texts are equal).
template <>
struct std::hash<rizi::model::AnalysisSourceStamp> {
    std::size_t operator()(const rizi::model::AnalysisSourceStamp& stamp) const noexcept {
        std::size_t seed = std::hash<rizi::Uuid>{}(stamp.sessionID);
        const auto mix = [&seed](std::size_t value) {
            seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
        };
        const auto text = [](const std::string& value) {
            const bool ascii =
                std::all_of(value.begin(), value.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
            return std::hash<std::string>{}(ascii ? value : rizi::unicode::nfc(value));
        };
        mix(std::hash<std::int64_t>{}(stamp.revision));
        mix(text(stamp.speakerState));
        mix(text(stamp.processingState));
        mix(std::hash<bool>{}(stamp.active));
        mix(stamp.shredded ? std::hash<double>{}(stamp.shredded->secondsSinceReferenceDate()) : 0x5bd1e995U);
        mix(text(stamp.title));
        mix(std::hash<double>{}(stamp.created.secondsSinceReferenceDate()));
        return seed;
    }
};
