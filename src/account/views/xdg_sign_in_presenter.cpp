/*
 * Answers whether the program has a window, active or merely visible, and starts the browser as a
 * separate process with the address as its only argument.
 */
#include "account/views/xdg_sign_in_presenter.hpp"

#include <QApplication>
#include <QProcess>
#include <QWidget>

#include <algorithm>

#include "platform/development_services.hpp"

namespace rizi::account {

bool XdgSignInPresenter::hasWindow() const {
    if (QApplication::activeWindow() != nullptr) return true;
    const auto windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](QWidget* window) { return window->isVisible(); });
}

bool XdgSignInPresenter::openInBrowser(const std::string& address) {
    const auto browser = platform::developmentBrowser();
    const QString program = browser ? QString::fromStdString(*browser) : QStringLiteral("xdg-open");
    // True means that the program was started, not that the page opened.
    return QProcess::startDetached(program, {QString::fromStdString(address)});
}

}  // namespace rizi::account
