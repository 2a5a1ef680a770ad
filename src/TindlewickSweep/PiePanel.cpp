#include "PiePanel.h"

#include "PieView.h"
#include "X11InputCatcher.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScreen>
#include <QSysInfo>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int grabRetryMs = 10;
constexpr int grabTries = 30;

xcb_connection_t* x11Connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// The last frame handed to the X server, kept there: an opening sends only the part that looks different
// from the last one (often a few figures, or nothing).
struct ServerFrame {
    xcb_connection_t* connection = nullptr;
    xcb_pixmap_t pixmap = 0;
    QImage image;
};
ServerFrame& serverFrame() {
    static ServerFrame frame;
    return frame;
}

// The smallest rectangle holding every pixel where two images of one size and format differ.
QRect differingPart(const QImage& a, const QImage& b) {
    QRect box;
    const size_t rowBytes = size_t(a.width()) * 4;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const uint32_t*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const uint32_t*>(b.constScanLine(y));
        if (std::memcmp(ra, rb, rowBytes) == 0) continue;
        int left = 0, right = a.width() - 1;
        while (ra[left] == rb[left]) ++left;
        while (ra[right] == rb[right]) --right;
        box |= QRect(left, y, right - left + 1, 1);
    }
    return box;
}

// Makes `frame` the window's background on the X server, so the server paints it the moment the window
// is mapped, before the program hears of the exposure and paints. Only for a screen of depth 24 in 32-bit
// pixels in this machine's byte order (what a QImage holds); elsewhere it does nothing.
void setServerBackground(xcb_connection_t* c, xcb_window_t window, const QImage& frame) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
    const bool littleEndian = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    if (!screen || screen->root_depth != 24 || frame.isNull() ||
        setup->image_byte_order != (littleEndian ? XCB_IMAGE_ORDER_LSB_FIRST : XCB_IMAGE_ORDER_MSB_FIRST))
        return;
    bool thirtyTwo = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        thirtyTwo |= f.data->depth == 24 && f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!thirtyTwo) return;
    // Premultiplied, as the program's own paint leaves it on the screen: the server reads the colour bytes
    // and ignores the alpha one.
    const QImage image = frame.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ServerFrame& held = serverFrame();
    QRect changed = image.rect();
    if (held.connection == c && held.pixmap && held.image.size() == image.size()) {
        changed = differingPart(held.image, image);
    } else {
        if (held.connection == c && held.pixmap) xcb_free_pixmap(c, held.pixmap);
        held = ServerFrame{c, xcb_generate_id(c), QImage()};
        xcb_create_pixmap(c, 24, held.pixmap, screen->root, uint16_t(image.width()), uint16_t(image.height()));
    }
    held.image = image;
    if (!changed.isEmpty()) {
        const QImage part = changed == image.rect() ? image : image.copy(changed);
        const xcb_gcontext_t gc = xcb_generate_id(c);
        xcb_create_gc(c, gc, held.pixmap, 0, nullptr);
        // In bands that fit the server's longest request.
        const size_t maxBytes = size_t(xcb_get_maximum_request_length(c)) * 4 - 64;
        const int bandRows = std::max(1, int(maxBytes / size_t(part.bytesPerLine())));
        for (int y = 0; y < part.height(); y += bandRows) {
            const int rows = std::min(bandRows, part.height() - y);
            xcb_put_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, held.pixmap, gc, uint16_t(part.width()), uint16_t(rows),
                          int16_t(changed.x()), int16_t(changed.y() + y), 0, 24,
                          uint32_t(rows * part.bytesPerLine()), part.constScanLine(y));
        }
        xcb_free_gc(c, gc);
    }
    xcb_change_window_attributes(c, window, XCB_CW_BACK_PIXMAP, &held.pixmap);
}

// The window of the next opening, made ahead (see prepareSpare).
QPointer<PiePanel>& spare() {
    static QPointer<PiePanel> panel;
    return panel;
}

} // namespace

std::shared_ptr<PiePanel> PiePanel::make(const SweepPlacement& placement, double progress,
                                         std::shared_ptr<PieModel> model, bool compositor) {
    PiePanel* panel = spare();
    spare() = nullptr;
    if (!panel || panel->compositor_ != compositor) {
        delete panel;
        panel = new PiePanel(compositor);
    }
    panel->arm(placement, progress, std::move(model));
    return std::shared_ptr<PiePanel>(panel, [compositor](PiePanel* panel) {
        panel->letGo();
        panel->hide();
        // On X11 the window (and what Qt keeps for painting it) serves the next opening. Elsewhere a
        // window is made afresh, as activation is how it takes the keyboard there.
        if (panel->x11_ && !spare()) {
            panel->clearOut();
            spare() = panel;
            return;
        }
        panel->deleteLater();
        QTimer::singleShot(0, qApp, [compositor] { prepareSpare(compositor); });
    });
}

void PiePanel::clearOut() {
    onClose = nullptr;
    model.reset();
    if (view_) {
        view_->hide();
        view_->onClose = nullptr;
        view_->onOpenApp = nullptr;
        view_->disconnect(this);
        view_->deleteLater();
        view_ = nullptr;
    }
    setWindowOpacity(1.0);
    setWindowTitle(QString());
}

void PiePanel::prepareSpare(bool compositor) {
    if (spare() && spare()->compositor_ == compositor) return;
    delete spare().data();
    spare() = new PiePanel(compositor);
    spare()->winId();
}

PiePanel::PiePanel(bool compositor)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::NoDropShadowWindowHint |
                           (x11Connection() ? Qt::BypassWindowManagerHint : Qt::WindowFlags())),
      compositor_(compositor),
      x11_(x11Connection()) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Transparent pixels show only where something composites them; elsewhere the panel is opaque and masked.
    if (compositor_) setAttribute(Qt::WA_TranslucentBackground);
    if (x11_ && !compositor_) {
        catcher_ = std::make_unique<X11InputCatcher>();
        catcher_->onPointer = [this](QEvent::Type type, QPoint global) { pointerInHole(type, global); };
    }
    grabRetry_.setInterval(grabRetryMs);
    connect(&grabRetry_, &QTimer::timeout, this, &PiePanel::grabOrFallBack);
}

void PiePanel::arm(const SweepPlacement& placement, double progress, std::shared_ptr<PieModel> pieModel) {
    model = std::move(pieModel);
    setWindowTitle(QStringLiteral("Tindlewick Sweep"));
    const QRect frame = placement.frame.toRect();
    setGeometry(frame);
    setFixedSize(frame.size());
    view_ = new PieView(model, progress, placement.toastOnTop, placement.pieShift, this);
    view_->move(0, 0);
    view_->onClose = [this] { askToClose(); };
    view_->onOpenApp = [this] {
        if (model && model->onOpenApp) {
            auto open = model->onOpenApp;
            open();
        }
    };
    // Without a compositor the window takes the shape of what the pie paints.
    view_->setShaped(!compositor_);
    connect(view_, &PieView::toastChanged, this, &PiePanel::updateMask);
    connect(view_, &PieView::shapeChanged, this, &PiePanel::updateMask);
}

PiePanel::~PiePanel() = default;

void PiePanel::present() {
    // Shaped before it is mapped, so no pixel outside the pie ever shows; and the server holds the first
    // frame as the window's background, so the whole pie shows the moment the window is mapped.
    updateMask();
    if (x11_ && !compositor_) setServerBackground(x11_, xcb_window_t(winId()), view_->shapedFrame());
    show();
    raise();
    if (catcher_) catcher_->show(uint32_t(winId()), view_->pointerDisc().translated(geometry().topLeft()));
    windowHandle()->installEventFilter(this);
    if (x11_) {
        grabTries_ = 0;
        if (!tryGrab()) grabRetry_.start();
        return;
    }
    activate();
}

QRegion PiePanel::inputRegion() const {
    QRegion own = mask().isEmpty() ? QRegion(rect()) : mask();
    if (catcher_ && catcher_->shown() && view_) own += view_->pointerDisc();
    return own.translated(geometry().topLeft());
}

void PiePanel::pointerInHole(QEvent::Type type, QPoint global) {
    if (!view_ || !isVisible()) return;
    // A click takes the keyboard again, as one on the panel itself does.
    if (type == QEvent::MouseButtonPress && x11_ && !grabbed_ && !activating_) tryGrab();
    const QPointF local = view_->mapFromGlobal(QPointF(global));
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons held = type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton;
    QMouseEvent event(type, local, QPointF(global), button, held, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(view_, &event);
}

void PiePanel::updateMask() {
    if (compositor_ || !view_) return;
    const QRegion shape = view_->visibleRegion();
    if (shape != mask()) setMask(shape);
}

bool PiePanel::tryGrab() {
    if (!x11_ || !isVisible()) return false;
    xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(
        x11_, xcb_grab_keyboard(x11_, 0, xcb_window_t(winId()), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                XCB_GRAB_MODE_ASYNC),
        nullptr);
    grabbed_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    std::free(reply);
    return grabbed_;
}

void PiePanel::grabOrFallBack() {
    if (!isVisible()) {
        grabRetry_.stop();
        return;
    }
    if (tryGrab()) {
        grabRetry_.stop();
        return;
    }
    if (++grabTries_ < grabTries) return;
    grabRetry_.stop();
    // Someone else holds the keyboard: take the focus instead, and give it back on closing.
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(x11_, xcb_get_input_focus(x11_), nullptr);
    previousFocus_ = focus ? focus->focus : 0;
    std::free(focus);
    activate();
}

void PiePanel::activate() {
    activating_ = true;
    activateWindow();
}

void PiePanel::letGo() {
    grabRetry_.stop();
    if (grabbed_ && x11_) {
        xcb_ungrab_keyboard(x11_, XCB_CURRENT_TIME);
        xcb_flush(x11_);
    }
    grabbed_ = false;
    if (activating_ && x11_ && previousFocus_ > XCB_INPUT_FOCUS_POINTER_ROOT) {
        xcb_set_input_focus(x11_, XCB_INPUT_FOCUS_POINTER_ROOT, previousFocus_, XCB_CURRENT_TIME);
        xcb_flush(x11_);
    }
    previousFocus_ = 0;
    activating_ = false;
    active_ = false;
}

void PiePanel::resignKey() {
    letGo();
    askToClose();
}

void PiePanel::fadeOut(int milliseconds) {
    letGo();
    model.reset();
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(milliseconds);
    fade->setEndValue(0.0);
    // The animation keeps the panel alive until it has hidden it.
    std::shared_ptr<PiePanel> keep = shared_from_this();
    connect(fade, &QPropertyAnimation::finished, this, [keep] { keep->hideNow(); });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void PiePanel::hideNow() {
    letGo();
    model.reset();
    hide();
}

void PiePanel::askToClose() {
    if (onClose) {
        auto handler = onClose;
        handler();
    }
}

void PiePanel::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (model) QTimer::singleShot(0, model.get(), [m = model.get()] { m->sweepAll(); });
        return;
    }
    if (key == Qt::Key_Escape) {
        askToClose();
        return;
    }
    // The digits 1 to 6, from the keypad too. Shift turns them into other keys (Shift+1 is "!"), which
    // go on like every other key.
    if (model && key >= Qt::Key_1 && key <= Qt::Key_6) {
        const QChar c = QChar(u'1' + (key - Qt::Key_1));
        QTimer::singleShot(0, model.get(), [m = model.get(), c] { m->key(c); });
        return;
    }
    QWidget::keyPressEvent(event);
}

bool PiePanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        if (activating_) active_ = true;
        break;
    case QEvent::WindowDeactivate:
        // Only where the panel was activated on purpose: losing it is losing the keyboard.
        if (active_) resignKey();
        break;
    case QEvent::Hide:
        if (catcher_) catcher_->hide();
        askToClose();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool PiePanel::eventFilter(QObject* watched, QEvent* event) {
    // A click anywhere on the panel after it let go of the keyboard takes it again. The window sees every
    // press before the widget under the pointer does.
    if (watched == windowHandle() && event->type() == QEvent::MouseButtonPress && x11_ && !grabbed_ &&
        !activating_ && isVisible())
        tryGrab();
    return QWidget::eventFilter(watched, event);
}
