#pragma once

// The floating recording capsule over the library, placed at the clear band that the recorded
// session's page keeps at its bottom edge (the page says where through its anchor).

#include <QRectF>
#include <QWidget>

#include <optional>

#include "app/views/recording_controls.hpp"

namespace rizi::app {

// The band of the recorded session's page shown in `host`, in `host`'s coordinates; the last
// one found wins. None when no shown page keeps one.
[[nodiscard]] std::optional<QRectF> recordedSessionAnchor(QWidget& host);

// Lays the capsule over `host` and keeps it at the anchor as session pages come, go, move and
// publish their bands.
FloatingRecordingControls* installFloatingRecordingControls(QWidget& host, RecordingControlsSource& source,
                                                            ui_kit::AnimationClock& clock);

}  // namespace rizi::app
