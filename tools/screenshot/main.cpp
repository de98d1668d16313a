// rizi-screenshot OUT.png [WINDOW]: saves what the X display shows (the whole screen, or one
// window by its X identifier) as a PNG file, scaled down by RIZI_SCREENSHOT_SCALE when set. The
// end-to-end runs use it for their pictures.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/tool_main.hpp"

namespace {

int takePicture(int& argc, char** argv) {
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    WId window = 0;
    if (argc > 2) {
        char* end = nullptr;
        window = static_cast<WId>(std::strtoull(argv[2], &end, 0));
        if (end == argv[2] || *end != '\0') {
            std::fprintf(stderr, "rizi-screenshot: the window must be an X identifier, such as 0x3a00007\n");
            return 2;
        }
    }
    QPixmap picture = screen->grabWindow(window);
    // RIZI_SCREENSHOT_SCALE (for example 0.5) keeps pictures meant for documents small.
    const double scale = qEnvironmentVariableIsSet("RIZI_SCREENSHOT_SCALE")
                             ? qEnvironmentVariable("RIZI_SCREENSHOT_SCALE").toDouble()
                             : 1.0;
    if (!picture.isNull() && scale > 0.0 && scale < 1.0) {
        picture = picture.scaled(picture.size() * scale, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not take or save the picture\n");
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rizi-screenshot OUT.png [WINDOW]\n");
        return 2;
    }
    return rizi::tools::runTool("rizi-screenshot", [&] { return takePicture(argc, argv); });
}
