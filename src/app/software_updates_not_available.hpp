#pragma once

// The stand-in for the software updates until they are built: nothing is ever found, interacted
// with or installed, and it says so. It goes when the service lands.

#include "app/workspace_services.hpp"

namespace rizi::app {

class SoftwareUpdatesNotAvailable : public SoftwareUpdateServicing {
public:
    [[nodiscard]] bool isAvailable() const override { return false; }
    void refreshAfterUnlock() override {}
    [[nodiscard]] bool isInteracting() const override { return false; }
    [[nodiscard]] bool isInstalling() const override { return false; }
    [[nodiscard]] bool showsReminder() const override { return false; }
    void configure(SafetyCheck, AsyncSave) override {}
    void pauseForSaveFailure(const std::string&) override {}
};

}  // namespace rizi::app
