#pragma once

// What the workspace asks of on-device transcription: `LocalTranscriptionService` implements it
// and the workspace, above, is handed it. The run writes its lines into the session it was
// started for. Main executor only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/inference_chunk_stream.hpp"
#include "base/date.hpp"
#include "base/result.hpp"
#include "base/signal.hpp"
#include "base/task.hpp"
#include "model/transcript_values.hpp"
#include "transcription/speech_recognizer.hpp"

namespace rizi::model {
class TranscriptionSession;
}

namespace rizi::transcription {

struct LocalTranscriptionStatus {
    enum class Kind { failed, preparing, ready, processingBacklog, postSessionTranscription };
    Kind kind = Kind::preparing;
    std::string message;  // failed only: the sentence shown
    friend bool operator==(const LocalTranscriptionStatus&, const LocalTranscriptionStatus&) = default;
};

class TranscriptionServicing {
public:
    virtual ~TranscriptionServicing() = default;

    // Fires after the status, the published lines or the finalising flag changed.
    Signal<> changed;
    [[nodiscard]] virtual const LocalTranscriptionStatus& status() const = 0;
    // The therapist's name, which the speaker decision tells apart from the client's.
    virtual void setTherapistName(std::string name) = 0;
    // Readies the recognizer for the next session.
    [[nodiscard]] virtual Task<Result<void, SpeechRecognitionError>> prepareModel() = 0;
    // Opens a run over the recording's chunk stream for the session, whose lines it writes from
    // then on; false when none opened (the session is then marked for repair), so nothing
    // records into nothing.
    virtual bool startTranscription(audio::ChunkStreamPtr stream, std::shared_ptr<model::TranscriptionSession> session,
                                    std::optional<Date> recordingStartTime) = 0;
    // Ends the run at once; its lines stay, made final.
    virtual void stopTranscription() = 0;
    // Publishes the lines gathered so far at once.
    virtual void flushPublication() = 0;
    [[nodiscard]] virtual bool isFinalizingSpeakers() const = 0;
    // Consumes the rest of the capture, makes every line final, tells the speakers apart and
    // closes the run.
    [[nodiscard]] virtual Task<void> finishTranscription() = 0;
    // The lines of the current capture as last published.
    [[nodiscard]] virtual const std::vector<model::TranscriptItem>& transcripts() const = 0;
    virtual void clearTranscripts() = 0;
    // Assigns speakers to the live transcript so far (`restart`: a new pass after the running
    // one); the audio time in seconds they reach. Cancelled when that session does not record.
    [[nodiscard]] virtual Task<Result<double, std::string>> identifySpeakers(
        std::shared_ptr<model::TranscriptionSession> session, bool restart) = 0;
};

}  // namespace rizi::transcription
