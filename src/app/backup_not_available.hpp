#pragma once

// The stand-in for the notebook's backup until it is built: no setup is ever due, there is no
// stored notebook to find, and it says so. It goes when the service lands.

#include "app/workspace_services.hpp"

namespace rizi::app {

class NotebookBackupNotAvailable : public NotebookBackupServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    [[nodiscard]] BackupSetupFlags setupFlags() const override { return {}; }
    [[nodiscard]] bool recoveryReminderStart() const override { return false; }
    void setNeedsSetup(bool) override {}
    void setShowsSetup(bool) override {}
    [[nodiscard]] Task<Result<vault::NotebookRemoteStatus, std::string>> fetchStatus() override {
        co_return vault::NotebookRemoteStatus{};
    }
    void reset() override {}
    void refreshLocalState() override {}
    [[nodiscard]] bool isBusy() const override { return false; }
    [[nodiscard]] Task<void> stopAndWait() override { co_return; }
    void requestBackup() override {}
};

}  // namespace rizi::app
