/*
 * Stores room values as dynamic properties on a container and finds them by walking up the parent
 * chain from the widget that asks. Each setter reads the value in effect before it writes, and
 * sends the change event only if the new value differs. The events are sent synchronously after
 * the write, so a handler already reads the new value.
 */
#include "ui_kit/views/client_detail_room_values.hpp"

#include <QCoreApplication>
#include <QVariant>
#include <QVariantList>

namespace rizi::ui_kit {
namespace {

// The values live as dynamic properties of the container that set them. The footer's centre is
// a list, so that a written "absent" (empty) differs from nothing written at all.
constexpr const char* kPlantProperty = "rizi.hasClientDetailPlant";
constexpr const char* kFooterProperty = "rizi.transcriptFooterCenterY";
constexpr const char* kReduceProperty = "rizi.roomReducesTransparency";

// An invalid QVariant means the property was never set at that level, so the walk goes on. A
// stored false or empty list is valid and ends it, hiding an ancestor's value.
QVariant nearest(const QWidget& widget, const char* name) {
    for (const QWidget* at = &widget; at != nullptr; at = at->parentWidget()) {
        QVariant value = at->property(name);
        if (value.isValid()) return value;
    }
    return {};
}

// Tells the container and everything inside it, once the value has changed for them.
void announce(QWidget& container) {
    QEvent event(clientDetailRoomValuesChange());
    QCoreApplication::sendEvent(&container, &event);
    // The search is recursive, so a widget below a nested container with its own value gets the
    // event too, even if what it reads is unchanged.
    for (QWidget* child : container.findChildren<QWidget*>()) {
        QEvent copy(clientDetailRoomValuesChange());
        QCoreApplication::sendEvent(child, &copy);
    }
}

bool flag(const QWidget& widget, const char* name) {
    const QVariant value = nearest(widget, name);
    return value.isValid() && value.toBool();
}

void setFlag(QWidget& container, const char* name, bool value) {
    // This may be an inherited value. If an ancestor holds true, setting true here stores it
    // without an event, while setting false announces the change.
    const bool before = flag(container, name);
    container.setProperty(name, value);
    if (before != value) announce(container);
}

}  // namespace

QEvent::Type clientDetailRoomValuesChange() {
    // Registered once and kept, since another registration would return a different number and
    // receivers comparing types would miss the event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

void setHasClientDetailPlant(QWidget& container, bool hasPlant) {
    setFlag(container, kPlantProperty, hasPlant);
}

bool hasClientDetailPlant(const QWidget& widget) {
    return flag(widget, kPlantProperty);
}

void setRoomReducesTransparency(QWidget& container, bool reduce) {
    setFlag(container, kReduceProperty, reduce);
}

bool roomReducesTransparency(const QWidget& widget) {
    return flag(widget, kReduceProperty);
}

void setTranscriptFooterCenterY(QWidget& container, std::optional<double> centerY) {
    const auto before = transcriptFooterCenterY(container);
    QVariantList stored;
    if (centerY) stored.append(*centerY);
    // Written even when `stored` is empty: an empty list is still a valid value, so lookups stop
    // here.
    container.setProperty(kFooterProperty, stored);
    if (before != centerY) announce(container);
}

std::optional<double> transcriptFooterCenterY(const QWidget& widget) {
    // A missing property also converts to an empty list, so unset and "absent" both read as no
    // value.
    const QVariantList stored = nearest(widget, kFooterProperty).toList();
    if (stored.isEmpty()) return std::nullopt;
    return stored.front().toDouble();
}

}  // namespace rizi::ui_kit
