#pragma once

// Interface sounds are heard only while the program is the active application.

#include "ui_kit/interface_sounds.hpp"

namespace rizi::ui_kit {

// Tells `sounds` the application's activation now and on every change, for as long as the
// application runs. Call once after the application object exists.
void followApplicationActivity(InterfaceSounds& sounds);

}  // namespace rizi::ui_kit
