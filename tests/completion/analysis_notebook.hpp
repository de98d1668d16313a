#pragma once

// A real notebook for the analysis tests: an encrypted store in a temporary folder whose access
// runs on the test's fake clock, its main context, builders of transcript lines and of finished
// sessions, and what a lock does to it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/clock.hpp"
#include "base/crypto.hpp"
#include "model/model_context.hpp"
#include "model/transcription_session.hpp"
#include "store/encrypted_data_store.hpp"
#include "support/temp_dir.hpp"

namespace rizi::completion::testing {

// A line; with `words`, one word timing per word of its text, each (start, end).
inline model::TranscriptItem analysisLine(std::string text, double timestamp,
                                          std::optional<std::vector<std::pair<double, double>>> words = std::nullopt,
                                          std::string speaker = "Speaker 1", bool partial = false) {
    model::TranscriptItem item;
    item.id = Uuid::random();
    item.speaker = std::move(speaker);
    item.timestamp = timestamp;
    item.isPartial = partial;
    item.segmentId = "recognizer-" + item.id.toString();
    if (words) {
        std::vector<model::WordTiming> timings;
        std::size_t from = 0;
        for (const auto& [start, end] : *words) {
            const auto space = std::min(text.find(' ', from), text.size());
            timings.push_back({Uuid::random(), text.substr(from, space - from), start, end,
                               Date::fromReferenceSeconds(start), Date::fromReferenceSeconds(end)});
            from = space + 1;
        }
        item.wordTimings = std::move(timings);
    }
    item.text = std::move(text);
    return item;
}

class AnalysisNotebook final {
public:
    explicit AnalysisNotebook(const Clock& clock)
        : access(std::make_shared<sealing::VaultAccess>("account-1",
                                                        *crypto::SymmetricKey::fromBytes(crypto::randomBytes(32)),
                                                        clock.now().addingSeconds(604'800), clock)),
          clock_(clock) {
        auto configuration =
            store::EncryptedStoreConfiguration::make(model::appSchemaV1(), folder / "clinical.vault", access, true);
        auto made = store::makeContainer(configuration);
        EXPECT_TRUE(made) << (made ? "" : made.error().description());
        if (made) container = made.value();
        if (container) context = std::make_unique<model::ModelContext>(container);
    }

    // A finished session of the account holding `items`, not yet saved.
    std::shared_ptr<model::TranscriptionSession> addSession(const std::vector<model::TranscriptItem>& items,
                                                            const std::string& title = "Intake") {
        auto session = std::make_shared<model::TranscriptionSession>();
        session->setId(Uuid::random());
        session->setOwnerUserID("account-1");
        session->setCreatedDate(clock_.now());
        session->setCustomName(title);
        session->setIsActive(false);
        session->setTranscriptionProcessingStateRawValue("completed");
        session->setAudioDurationSeconds(600);
        context->insert(session);
        session->applyTranscriptItems(items);
        return session;
    }

    void save() {
        const auto saved = context->save();
        EXPECT_TRUE(saved) << (saved ? "" : saved.error().description);
    }

    // As the lock sequence leaves it: the access ended, the main context and the container gone.
    void lock() {
        access->invalidate();
        context.reset();
        container.reset();
    }

    rizi::testing::TempDir folder;
    std::shared_ptr<sealing::VaultAccess> access;
    std::shared_ptr<model::ModelContainer> container;
    std::unique_ptr<model::ModelContext> context;

private:
    const Clock& clock_;
};

}  // namespace rizi::completion::testing
