#pragma once

// Development builds only (RIZI_DEVELOPMENT_SERVICES; other builds leave this file out): what
// end-to-end runs read of the program and need of it. The window's published state (the screen,
// the section, the vault's phase, the recording, the quit's question, the error, and the centre
// of each named control) is written to RIZI_DEV_STATE_FILE after every change and once more when
// the layout has settled. Each named control comes with its centre and the value it gives a screen
// reader, if any.

#include <QObject>

#include <memory>

#include "base/signal.hpp"

class QWidget;

namespace rizi::vault {
class VaultController;
}

namespace rizi::app {

class RootState;
class Workspace;
class QuitFlow;

struct DevelopmentStateSources {
    Workspace& workspace;
    RootState& rootState;
    vault::VaultController& vault;
    QWidget& window;
    QuitFlow& quitFlow;
    // A screen's own state changed (a sheet opened), which the workspace does not publish.
    Signal<>& screenChanged;
};

// Follows the sources while it lives; nothing when the environment asks for neither.
[[nodiscard]] std::unique_ptr<QObject> followForDevelopment(const DevelopmentStateSources& sources);

}  // namespace rizi::app
