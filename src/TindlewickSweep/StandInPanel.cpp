/*
 * Shows a bare window and reports through onClose when it should go. Escape, a lost activation and
 * a hide all end in askToClose, so one closing can call onClose more than once: Escape asks first,
 * and the hide that follows asks again.
 */
#include "StandInPanel.h"

#include <QKeyEvent>
#include <QPropertyAnimation>

std::shared_ptr<StandInPanel> StandInPanel::make(const QRect& frame) {
    return std::shared_ptr<StandInPanel>(new StandInPanel(frame), [](StandInPanel* panel) {
        // The last reference may be dropped inside one of the panel's own handlers, so it vanishes
        // now and is deleted later.
        panel->hide();
        panel->deleteLater();
    });
}

StandInPanel::StandInPanel(const QRect& frame)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    setWindowTitle(QStringLiteral("Tindlewick Sweep"));
    setGeometry(frame);
    setFixedSize(frame.size());
}

void StandInPanel::present() {
    show();
    raise();
    activateWindow();
}

QRegion StandInPanel::inputRegion() const {
    // An empty mask means the whole window. Point (10, 10) of a panel at (100, 50) becomes (110,
    // 60).
    const QRegion own = mask().isEmpty() ? QRegion(rect()) : mask();
    return own.translated(geometry().topLeft());
}

void StandInPanel::resignKey() {
    // Cleared so that a later deactivation does not ask to close.
    hadKeyboard_ = false;
    clearFocus();
}

void StandInPanel::fadeOut(int milliseconds) {
    auto* fade = new QPropertyAnimation(this, "windowOpacity", this);
    fade->setDuration(milliseconds);
    fade->setEndValue(0.0);
    // The animation keeps the panel alive until it has hidden it.
    std::shared_ptr<StandInPanel> keep = shared_from_this();
    connect(fade, &QPropertyAnimation::finished, this, [keep] { keep->hideNow(); });
    // Deleting the stopped animation drops the connection and the reference it holds.
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void StandInPanel::hideNow() {
    hide();
}

void StandInPanel::askToClose() {
    if (onClose) {
        // The copy stays valid if the handler replaces or clears onClose while it runs.
        auto handler = onClose;
        handler();
    }
}

void StandInPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        askToClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool StandInPanel::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::WindowActivate:
        hadKeyboard_ = true;
        break;
    case QEvent::WindowDeactivate:
        if (hadKeyboard_) askToClose();
        break;
    case QEvent::Hide:
        askToClose();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}
