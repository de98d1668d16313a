#pragma once

// The stand-in for the import of shared sessions until it is built: it refuses every address with
// its sentence, holds no work and says so. It goes when the service lands.

#include "app/workspace_services.hpp"

namespace rizi::app {

inline constexpr std::string_view kImportNotAvailableText = "Importing shared sessions is not available yet.";

class SessionImportNotAvailable : public SessionImportServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] std::optional<std::string> handleIncomingURL(const std::string&) override {
        return std::string(kImportNotAvailableText);
    }
    void cancelPendingImport() override {}
    void resumeAfterSignIn() override {}
    [[nodiscard]] bool isResolvingShare() const override { return false; }
    [[nodiscard]] bool hasPendingImport() const override { return false; }
    [[nodiscard]] std::set<std::filesystem::path> stagedFiles() const override { return {}; }
};

}  // namespace rizi::app
