#pragma once

// Puts right what an interrupted run left behind, every time a notebook opens and before
// anything else sees its records: speaker identification that was under way ends as failed,
// sessions still marked as recording are closed, and records without an owner get the
// account's. The passes change fields only; they create and delete nothing and never fail.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "model/model_context.hpp"

namespace rizi::store {

// Where a session's recording file would be (nothing for a name that resolves to no file).
using RecordingLocator = std::function<std::optional<std::filesystem::path>(const std::optional<std::string>& name)>;

struct NotebookRepair {
    static void markInterruptedDiarization(model::ModelContext& context);
    static void closeInterruptedSessions(model::ModelContext& context, const RecordingLocator& recordingPath);
    static void assignMissingOwners(model::ModelContext& context, const std::optional<std::string>& owner);
};

}  // namespace rizi::store
