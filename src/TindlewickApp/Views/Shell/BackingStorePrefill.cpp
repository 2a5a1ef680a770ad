#include "Shell/BackingStorePrefill.h"

#include <QBackingStore>
#include <QEvent>
#include <QGuiApplication>
#include <QImage>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cstring>

BackingStorePrefill::BackingStorePrefill(QWidget* window, QColor color) : QObject(window) {
    // Only where the store is known to be a plain image that stays put until the first expose (X11, and
    // the offscreen platform of the tests); elsewhere the window is made as usual.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("xcb") && platform != QLatin1String("offscreen")) return;
    window->winId();
    QBackingStore* store = window->backingStore();
    QWindow* handle = window->windowHandle();
    if (!store || !handle) return;
    if (store->size() != window->size()) store->resize(window->size());
    QPaintDevice* device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image) return;
    auto* image = static_cast<QImage*>(device);
    uchar* bits = image->bits();
    const qsizetype bytes = image->sizeInBytes();
    if (!bits || bytes <= 0) return;
    const bool words = image->depth() == 32;
    const quint32 pixel = color.rgba();
    // Nothing paints into the store or replaces it before the window is exposed (Qt discards every paint of
    // a window not yet mapped), so the GUI thread leaves these bytes alone until the filter below waits.
    handle->installEventFilter(this);
    started_ = true;
    fill_ = std::jthread([bits, bytes, words, pixel] {
        if (words)
            std::fill_n(reinterpret_cast<quint32*>(bits), bytes / 4, pixel);
        else
            std::memset(bits, 0, size_t(bytes));
    });
}

BackingStorePrefill::~BackingStorePrefill() { finish(); }

bool BackingStorePrefill::finish() {
    if (fill_.joinable()) fill_.join();
    return started_;
}

bool BackingStorePrefill::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::Expose: case QEvent::UpdateRequest: case QEvent::PlatformSurface: case QEvent::Resize:
        finish();
        watched->removeEventFilter(this);
        break;
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
