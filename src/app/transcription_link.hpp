/*
 * Lets the workspace drive local transcription through an interface of its own. The adapter holds
 * no state besides a reference to the service, so what it reports is what the service holds at
 * that moment. Most calls are forwarded inline; the status and the model preparation are
 * translated in the source file.
 */
#pragma once

// The workspace's `TranscriptionServicing` over the transcription service, which lives in
// `transcription` below the workspace's layer: each call goes to the service as it is, and its
// status and errors become the workspace's plain values and sentences.

#include "app/workspace_services.hpp"
#include "transcription/local_transcription_service.hpp"

namespace rizi::app {

class TranscriptionLink final : public TranscriptionServicing {
public:
    // The service is borrowed, not owned, so it must outlive this link.
    explicit TranscriptionLink(transcription::LocalTranscriptionService& service) : service_(service) {}

    [[nodiscard]] TranscriptionStatus status() const override;
    // This is the service's own signal, so listeners connect straight to it and nothing has to be
    // emitted again here.
    [[nodiscard]] Signal<>& changed() override { return service_.changed; }
    // Assigning replaces the handler set before.
    void setRevisionHandler(RevisionHandler handler) override { service_.onTranscriptRevision = std::move(handler); }
    void setTherapistName(std::string name) override { service_.setTherapistName(std::move(name)); }
    [[nodiscard]] Task<Result<void, std::string>> prepareModel() override;
    // The stream and the session are moved on to the service, and its answer is returned
    // unchanged.
    bool startTranscription(audio::ChunkStreamPtr stream, std::shared_ptr<model::TranscriptionSession> session,
                            std::optional<Date> recordingStartTime) override {
        return service_.startTranscription(std::move(stream), std::move(session), recordingStartTime);
    }
    void stopTranscription() override { service_.stopTranscription(); }
    void flushPublication() override { service_.flushPublication(); }
    [[nodiscard]] bool isFinalizingSpeakers() const override { return service_.isFinalizingSpeakers(); }
    [[nodiscard]] Task<void> finishTranscription() override { return service_.finishTranscription(); }
    [[nodiscard]] std::vector<model::TranscriptItem> transcripts() const override { return service_.transcripts(); }
    void clearTranscripts() override { service_.clearTranscripts(); }
    // The error is already a sentence here, so the service's task is passed on without the
    // conversion that prepareModel needs.
    [[nodiscard]] Task<Result<double, std::string>> identifySpeakers(
        std::shared_ptr<model::TranscriptionSession> session, bool restart) override {
        return service_.identifySpeakers(std::move(session), restart);
    }

private:
    transcription::LocalTranscriptionService& service_;
};

}  // namespace rizi::app
