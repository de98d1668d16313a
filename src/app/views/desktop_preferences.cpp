/*
 * Reads two desktop settings from the portal over D-Bus, once at construction and again whenever
 * the portal signals a change. Both roads pass through `unwrapped` and end in `apply`, which alone
 * writes the stored values. `changed` is emitted for signalled changes only; the first values are
 * already there when the constructor returns.
 */
#include "app/views/desktop_preferences.hpp"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusVariant>

namespace rizi::app {
namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");
const QString kInterfaceGroup = QStringLiteral("org.gnome.desktop.interface");
const QString kAnimationsKey = QStringLiteral("enable-animations");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");

// The portal answers a variant, which older portals wrap in a second one.
QVariant unwrapped(QVariant value) {
    // The bound ends the loop however deep the nesting goes. A variant holding a variant of `true`
    // becomes `true` after two rounds, and the third round breaks out.
    for (int depth = 0; depth < 3; ++depth) {
        if (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>()) {
            value = value.value<QDBusVariant>().variant();
        } else if (value.userType() == qMetaTypeId<QDBusArgument>()) {
            QDBusVariant inner;
            value.value<QDBusArgument>() >> inner;
            value = inner.variant();
        } else {
            break;
        }
    }
    return value;
}

}  // namespace

DesktopPreferences::DesktopPreferences(QDBusConnection session, QObject* parent)
    : QObject(parent), session_(std::move(session)) {
    if (!session_.isConnected()) return;
    // Subscribed before the first reads, so a change made between them and the subscription is not
    // lost. The slot is looked up by its text at run time and must keep this exact signature.
    session_.connect(kPortal, kPortalPath, kSettings, QStringLiteral("SettingChanged"), this,
                     SLOT(settingChanged(QDBusMessage)));
    if (auto animations = read(kInterfaceGroup, kAnimationsKey)) apply(kInterfaceGroup, kAnimationsKey, *animations);
    if (auto scheme = read(kAppearanceGroup, kColorSchemeKey)) apply(kAppearanceGroup, kColorSchemeKey, *scheme);
}

// Blocks the caller. An error, a timeout or an empty reply gives none, and the constructor's two
// reads can together wait about two seconds.
std::optional<QVariant> DesktopPreferences::read(const QString& group, const QString& key) {
    QDBusMessage message = QDBusMessage::createMethodCall(kPortal, kPortalPath, kSettings, QStringLiteral("Read"));
    message.setArguments({group, key});
    // A missing portal answers at once; a slow one must not hold up the start for long.
    const QDBusMessage reply = session_.call(message, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return std::nullopt;
    return unwrapped(reply.arguments().first());
}

// Returns whether the setting is one of the two followed and its value has a usable type, not
// whether the stored value differs.
bool DesktopPreferences::apply(const QString& group, const QString& key, const QVariant& value) {
    if (group == kInterfaceGroup && key == kAnimationsKey && value.canConvert<bool>()) {
        // The portal's sense is reversed: animations enabled means motion is not reduced.
        reduceMotion_ = !value.toBool();
        return true;
    }
    if (group == kAppearanceGroup && key == kColorSchemeKey && value.canConvert<uint>()) {
        // 1: prefers dark, 2: prefers light, anything else: no preference.
        switch (value.toUInt()) {
            case 1:
                colorScheme_ = ui_kit::ColorScheme::dark;
                break;
            case 2:
                colorScheme_ = ui_kit::ColorScheme::light;
                break;
            default:
                // Clears an earlier preference too, so going from 1 to 0 leaves none instead of
                // dark.
                colorScheme_.reset();
        }
        return true;
    }
    return false;
}

void DesktopPreferences::settingChanged(const QDBusMessage& message) {
    const auto arguments = message.arguments();
    // The signal carries group, key and value; a message of another shape is ignored.
    if (arguments.size() != 3) return;
    if (apply(arguments.at(0).toString(), arguments.at(1).toString(), unwrapped(arguments.at(2)))) Q_EMIT changed();
}

}  // namespace rizi::app
