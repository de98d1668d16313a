/*
 * Passes the application's active state to the sounds, first directly and then through Qt's change
 * signal.
 */
#include "ui_kit/views/application_activity.hpp"

#include <QGuiApplication>

namespace rizi::ui_kit {

void followApplicationActivity(InterfaceSounds& sounds) {
    auto* application = qGuiApp;
    RIZI_EXPECTS(application != nullptr);
    sounds.setApplicationActive(QGuiApplication::applicationState() == Qt::ApplicationActive);
    // The lambda holds `sounds` by reference, so `sounds` must outlive the application object.
    QObject::connect(
        application, &QGuiApplication::applicationStateChanged, application,
        [&sounds](Qt::ApplicationState state) { sounds.setApplicationActive(state == Qt::ApplicationActive); });
}

}  // namespace rizi::ui_kit
