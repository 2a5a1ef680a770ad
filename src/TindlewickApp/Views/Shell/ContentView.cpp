#include "Shell/ContentView.h"

#include "Shell/BadgeToast.h"
#include "Shell/Body.h"
#include "Common/ShellContext.h"
#include "Shell/StartTrace.h"
#include "Explorer/StatusStrip.h"

#include "Model/AppModel.h"
#include "widgets/Painting.h"

#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

ContentView::ContentView(ShellContext& context, QWidget* parent) : QWidget(parent), context_(context) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    body_ = new Body(context_);
    layout->addWidget(body_);
    toast_ = context_.screens.make(ScreenFactory::Screen::badgeToast, context_, this);
    toast_->raise();
    if (auto* badge = qobject_cast<BadgeToast*>(toast_)) connect(badge, &BadgeToast::placeChanged, this, &ContentView::placeToast);
    connect(&context_.model, &AppModel::changed, this, [this](AppState::Field f) {
        if (f != AppState::Field::calm || rebuildQueued_) return;
        rebuildQueued_ = true;
        QTimer::singleShot(0, this, &ContentView::rebuild);
    });
}

void ContentView::rebuild() {
    rebuildQueued_ = false;
    auto* fresh = new Body(context_);
    // The layout hands back the old body's item for us to delete.
    delete layout()->replaceWidget(body_, fresh);
    body_->hide();
    body_->deleteLater();
    body_ = fresh;
    body_->show();
    toast_->raise();
    update();
    emit rebuilt();
}

void ContentView::paintEvent(QPaintEvent*) {
    if (!painted_) {
        painted_ = true;
        StartTrace::mark("first-paint");
        emit firstPainted();
    }
    QPainter p(this);
    p.fillRect(rect(), Painting::color(Ink::canvas()));
}

void ContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeToast();
}

void ContentView::placeToast() {
    const QSize size = toast_->sizeHint();
    // Over the right end of the line under the treemap, where the legend leaves room: never over the top
    // bar's crumbs and controls or the side pane. Without the explorer, at the bottom centre.
    QRect place(QPoint((width() - size.width()) / 2, height() - 16 - size.height()), size);
    const StatusStrip* strip = body_ ? body_->findChild<StatusStrip*>() : nullptr;
    if (strip && strip->isVisible()) {
        const QRect s(strip->mapTo(this, QPoint(0, 0)), strip->size());
        place.moveBottomRight(QPoint(s.right() - 8, s.bottom() - 4));
    }
    toast_->setGeometry(place);
    toast_->raise();
}
