#pragma once

// The account's insight card templates, kept in "insight-templates.json" in the account's
// folder (sealed there with the notebook key). The opening resets the store when it begins and
// loads it once the notebook's store is open; a failed load fails that opening.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/signal.hpp"
#include "base/task.hpp"
#include "model/insight_template.hpp"
#include "store/account_workspace_controller.hpp"
#include "store/store_failure.hpp"

namespace rizi::settings {

class InsightTemplateStore final : public store::NotebookTemplates {
public:
    InsightTemplateStore();
    [[nodiscard]] static InsightTemplateStore& shared();

    [[nodiscard]] const std::vector<model::InsightTemplate>& templates() const { return templates_; }
    [[nodiscard]] const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    [[nodiscard]] const std::optional<std::filesystem::path>& filePath() const { return filePath_; }

    // The three built-in templates, no file.
    void reset() override;
    // Reads, validates and rewrites the account's file on `worker`, then publishes its list,
    // unless a later load or a reset began meanwhile (its list then stays unpublished).
    [[nodiscard]] Task<Result<void, store::StoreFailure>> load(std::filesystem::path accountDirectory,
                                                               Executor& worker) override;

    [[nodiscard]] std::vector<model::InsightTemplate> defaultTemplates() const;
    [[nodiscard]] std::optional<model::InsightTemplate> templateWithID(const std::optional<Uuid>& id) const;

    // The file's work, without publishing (what `load` runs off the main thread).
    [[nodiscard]] static Result<std::vector<model::InsightTemplate>, store::StoreFailure> readAndRewrite(
        const std::filesystem::path& file);

    Signal<> changed;

private:
    std::vector<model::InsightTemplate> templates_;
    std::optional<std::string> errorMessage_;
    std::optional<std::filesystem::path> filePath_;
    std::uint64_t generation_ = 0;  // raised by every load and reset
};

}  // namespace rizi::settings
