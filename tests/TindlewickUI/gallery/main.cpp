// kit_gallery: every control of the interface kit, for a person to look at.
//   kit_gallery [--calm | --lively] [--first-frame]
// --first-frame prints the milliseconds from the start of main to the end of the first paint, then quits.
#include "KitGallery.h"

#include "core/Style.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTimer>

#include <cstdio>

namespace {

class FirstPaint : public QObject {
public:
    explicit FirstPaint(QElapsedTimer& clock) : clock_(clock) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !done_) {
            done_ = true;
            QTimer::singleShot(0, [this] {
                std::printf("first frame %.1f ms\n", clock_.nsecsElapsed() / 1e6);
                std::fflush(stdout);
                QApplication::quit();
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QElapsedTimer& clock_;
    bool done_ = false;
};

} // namespace

int main(int argc, char** argv) {
    QElapsedTimer clock;
    clock.start();
    QApplication app(argc, argv);
    QApplication::setStyle(QStringLiteral("Fusion"));
    const QStringList args = app.arguments();
    if (args.contains(QStringLiteral("--calm"))) Style::setCalm(true);
    if (args.contains(QStringLiteral("--lively"))) Style::setCalm(false);

    KitGallery gallery;
    FirstPaint first(clock);
    if (args.contains(QStringLiteral("--first-frame"))) gallery.installEventFilter(&first);
    gallery.show();
    gallery.focusSample();
    return app.exec();
}
