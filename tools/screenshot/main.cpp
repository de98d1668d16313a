// rizi-screenshot OUT.png [WINDOW]: saves what the X display shows (the whole screen, or one
// window by its X identifier) as a PNG file. The end-to-end runs use it for their pictures.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: rizi-screenshot OUT.png [WINDOW]\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        std::fprintf(stderr, "no screen\n");
        return 1;
    }
    WId window = 0;
    if (argc > 2) window = static_cast<WId>(std::stoull(argv[2], nullptr, 0));
    const QPixmap picture = screen->grabWindow(window);
    if (picture.isNull() || !picture.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "could not take or save the picture\n");
        return 1;
    }
    return 0;
}
