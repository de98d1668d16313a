#pragma once

// The settings' background behaviour: a left click anywhere in the host's window that does not
// land in a text field ends the editing of the field being typed in (its focus is cleared), so a
// click on a button or on empty space commits the field as the user expects. A click into another
// text field moves the focus as usual. The clicks are only watched, never taken.

#include <QObject>
#include <QPointer>

class QWidget;

namespace rizi::settings {

class SettingsFocusDismissal final : public QObject {
    Q_OBJECT
public:
    // Watches the window `host` lies in (found at each click, so a host moved to another window
    // follows it); ends with `host`, its parent.
    explicit SettingsFocusDismissal(QWidget& host);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QWidget> host_;
};

}  // namespace rizi::settings
