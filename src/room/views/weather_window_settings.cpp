/*
 * Builds a settings block and keeps it matched to the shared weather source. Input travels one way
 * through the switch, which calls the source, and state travels back through the source's change
 * signal, which runs follow(). Because follow() rereads everything from the source, the widgets
 * hold no setting of their own. The attribution is built once from the provider, and later changes
 * only show or hide it.
 */
#include "room/views/weather_window_settings.hpp"

#include <QDesktopServices>
#include <QUrl>
#include <QVBoxLayout>

#include "ui_kit/views/system_font.hpp"

namespace rizi::room {

WeatherWindowSettings::WeatherWindowSettings(WindowWeather& weather, WeatherProvider provider, QWidget* parent)
    : QWidget(parent),
      weather_(weather),
      provider_(std::move(provider)),
      toggle_(new QCheckBox(QString::fromLatin1(kSwitchLabel), this)),
      status_(new QLabel(this)),
      attribution_(new QLabel(this)) {
    setObjectName(QStringLiteral("weatherWindowSettings"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(toggle_);

    // Shown as the source words it, never as markup.
    status_->setTextFormat(Qt::PlainText);
    status_->setWordWrap(true);
    status_->setFont(ui_kit::systemFont(11));
    status_->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(status_);

    attribution_->setFont(ui_kit::systemFont(11));
    // Reads the member, since the constructor's parameter has already been moved from.
    const QString text = attributionText(provider_);
    if (const auto address = attributionAddress(provider_)) {
        attribution_->setTextFormat(Qt::RichText);
        // Both values are escaped because the label reads this as markup. They go into one arg()
        // call so that a percent sequence in the encoded address, such as %20, is not taken for a
        // placeholder.
        attribution_->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                                  .arg(address->toString(QUrl::FullyEncoded).toHtmlEscaped(), text.toHtmlEscaped()));
        attribution_->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        attribution_->setCursor(Qt::PointingHandCursor);
        connect(attribution_, &QLabel::linkActivated, this, [this, page = *address](const QString&) {
            // Only the configured address is opened, whatever the label's text holds.
            QDesktopServices::openUrl(page);
            Q_EMIT attributionOpened(page);
        });
    } else {
        attribution_->setTextFormat(Qt::PlainText);
        attribution_->setText(text);
    }
    attribution_->setAccessibleName(text);
    layout->addWidget(attribution_);

    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        if (on != weather_.enabled()) weather_.setEnabled(on);
    });
    weatherChanged_ = weather_.changed.connect([this] { follow(); });
    follow();
}

QString WeatherWindowSettings::attributionText(const WeatherProvider& provider) {
    return QStringLiteral("Weather \u00B7 %1 weather data modified for scenery")
        .arg(QString::fromStdString(provider.attribution));
}

std::optional<QUrl> WeatherWindowSettings::attributionAddress(const WeatherProvider& provider) {
    const QUrl address(QString::fromStdString(provider.attributionURL), QUrl::StrictMode);
    // Strict parsing leaves a malformed address invalid instead of repairing it. The host check
    // turns away an https address that names no server.
    if (!address.isValid() || address.scheme() != QStringLiteral("https") || address.host().isEmpty())
        return std::nullopt;
    return address;
}

void WeatherWindowSettings::follow() {
    // Without the blocker, setChecked() would emit toggled and run the switch's handler for a
    // change that came from the source.
    const QSignalBlocker quiet(toggle_);
    toggle_->setChecked(weather_.enabled());
    status_->setText(QString::fromStdString(weather_.status()));
    attribution_->setVisible(weather_.enabled());
}

}  // namespace rizi::room
