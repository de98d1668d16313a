#pragma once

// What a container tells everything inside it about the client detail room it stands in: whether
// the room's plant stands behind its cards (their surfaces turn to glass), whether that glass is
// to be solid (Reduce Transparency) and where, in window
// coordinates, the centre of the floor band at the bottom of the room lies. A container sets a
// value on itself; a widget reads the value of its nearest ancestor (itself included) that set
// it, or the default where none did. Setting a value that differs tells the container and every
// widget inside it with a `ClientDetailRoomValuesChange` event, so readers can repaint; a widget
// moved to another parent should read again on `QEvent::ParentChange`.

#include <QEvent>
#include <QWidget>

#include <optional>

namespace rizi::ui_kit {

// The event type sent to the container and its descendants when one of its values changes.
[[nodiscard]] QEvent::Type clientDetailRoomValuesChange();

// Default false.
void setHasClientDetailPlant(QWidget& container, bool hasPlant);
[[nodiscard]] bool hasClientDetailPlant(const QWidget& widget);

// Default false: whether Reduce Transparency is on where the container shows the room, so its
// glass turns solid.
void setRoomReducesTransparency(QWidget& container, bool reduce);
[[nodiscard]] bool roomReducesTransparency(const QWidget& widget);

// Default absent. Setting none says "absent" for the container's content, over any ancestor's.
void setTranscriptFooterCenterY(QWidget& container, std::optional<double> centerY);
[[nodiscard]] std::optional<double> transcriptFooterCenterY(const QWidget& widget);

}  // namespace rizi::ui_kit
