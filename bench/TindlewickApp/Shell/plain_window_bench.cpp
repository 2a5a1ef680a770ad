// The floor for the main program's start on screen: a plain Qt Widgets window of the main window's size with
// a filled background and nothing else. app_start_bench.sh starts it and the main program the same way and
// reads both back from the X server.
//
//   plain_window_bench [WIDTHxHEIGHT]    shows the window (1280x820 unless given) until it is ended
#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int width = 1280, height = 820;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: plain_window_bench [WIDTHxHEIGHT]\n");
        return 2;
    }
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x2f, 0x6f, 0xa8));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(width, height);
    window.show();
    return app.exec();
}
