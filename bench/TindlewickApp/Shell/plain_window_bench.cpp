// The floor for the main program's start on screen: a plain Qt Widgets window of the main window's size with
// a filled background and nothing else. app_start_bench.sh starts it and the main program the same way and
// reads both back from the X server.
//
//   plain_window_bench [WIDTHxHEIGHT]    shows the window (1280x820 unless given) until it is ended
//
// With TINDLEWICK_START_TRACE holding the wall-clock time in nanoseconds at which it was started, it prints
// the main program's first two start-trace marks the same way: "start-trace main MS" at the top of main and
// "start-trace application MS" once the application is made, then "first-paint" and "after-first-frame", MS
// counted from that time.
#include <QApplication>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

void mark(const char* name) {
    const char* started = std::getenv("TINDLEWICK_START_TRACE");
    if (!started) return;
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(stderr, "start-trace %s %.1f\n", name,
                 double(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count() - std::atoll(started)) / 1e6);
}

// Marks its first paint, and the turn of the event loop after it (the frame handed to the X server), as the
// main program marks "first-paint" and "after-first-frame".
class Window : public QWidget {
protected:
    void paintEvent(QPaintEvent* event) override {
        QWidget::paintEvent(event);
        if (painted_) return;
        painted_ = true;
        mark("first-paint");
        QTimer::singleShot(0, this, [] { mark("after-first-frame"); });
    }

private:
    bool painted_ = false;
};

} // namespace

int main(int argc, char** argv) {
    mark("main");
    QApplication app(argc, argv);
    mark("application");
    int width = 1280, height = 820;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) {
        std::fprintf(stderr, "usage: plain_window_bench [WIDTHxHEIGHT]\n");
        return 2;
    }
    Window window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(0x2f, 0x6f, 0xa8));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(width, height);
    window.show();
    return app.exec();
}
