#pragma once

// The desktop's own preferences that the window follows, read through the desktop portal's
// settings: whether animations are off (reduce motion) and whether the desktop prefers a dark
// or light appearance. Without a portal nothing is known and the program keeps its defaults.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <optional>

#include "ui_kit/color.hpp"

namespace rizi::app {

class DesktopPreferences final : public QObject {
    Q_OBJECT
public:
    explicit DesktopPreferences(QDBusConnection session = QDBusConnection::sessionBus(), QObject* parent = nullptr);

    // True when the desktop has animations turned off.
    [[nodiscard]] std::optional<bool> reduceMotion() const { return reduceMotion_; }
    // The appearance the desktop prefers; none when it states no preference.
    [[nodiscard]] std::optional<ui_kit::ColorScheme> colorScheme() const { return colorScheme_; }

Q_SIGNALS:
    void changed();

private Q_SLOTS:
    void settingChanged(const QDBusMessage& message);

private:
    [[nodiscard]] std::optional<QVariant> read(const QString& group, const QString& key);
    bool apply(const QString& group, const QString& key, const QVariant& value);

    QDBusConnection session_;
    std::optional<bool> reduceMotion_;
    std::optional<ui_kit::ColorScheme> colorScheme_;
};

}  // namespace rizi::app
