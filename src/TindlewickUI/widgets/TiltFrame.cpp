#include "widgets/TiltFrame.h"

#include "core/Style.h"

#include <QEvent>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QTransform>
#include <cmath>

TiltFrame::TiltFrame(QWidget* child, double degrees, QWidget* parent)
    : QGraphicsView(parent), child_(child), degrees_(degrees) {
    setScene(new QGraphicsScene(this));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setStyleSheet(QStringLiteral("background: transparent"));
    viewport()->setAutoFillBackground(false);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    child_->setAttribute(Qt::WA_TranslucentBackground);
    child_->resize(child_->sizeHint().expandedTo(child_->minimumSize()));
    proxy_ = scene()->addWidget(child_);
    // The child is drawn upright into the item's cache and the cache turned with smooth filtering: drawn
    // straight through the turned painter, its edges came out in stair steps and its text on a wobbly line.
    proxy_->setCacheMode(QGraphicsItem::ItemCoordinateCache);
    sync();
}

void TiltFrame::sync() {
    const double angle = Style::tilt(degrees_);
    const QSizeF size = child_->size();
    proxy_->setTransformOriginPoint(size.width() / 2, size.height() / 2);
    if (angle != shown_ || proxy_->rotation() != angle) {
        shown_ = angle;
        proxy_->setRotation(angle);
        updateGeometry();
    }
    const QRectF bounds = proxy_->mapRectToScene(proxy_->boundingRect());
    scene()->setSceneRect(bounds);
    centerOn(bounds.center());
}

void TiltFrame::setFillsWidth(bool fills) {
    fillsWidth_ = fills;
    QSizePolicy policy(fills ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(fills);  // layouts ask the policy, not the widget, whether height follows width
    setSizePolicy(policy);
    updateGeometry();
}

QSizeF TiltFrame::childSizeFor(int width) const {
    const double a = std::abs(Style::tilt(degrees_)) * M_PI / 180;
    const auto heightAt = [this](double w) {
        const int h = child_->hasHeightForWidth() ? child_->heightForWidth(int(w)) : -1;
        // Never below what the child must have (a layout's height for a width may leave out a fixed part).
        return double(std::max(h >= 0 ? h : child_->sizeHint().height(), child_->minimumSizeHint().height()));
    };
    // The tilted child must fit in width - 2: w cos a + h sin a.
    const double room = std::max(1.0, width - 2.0);
    const double w = std::max(1.0, (room - heightAt(room) * std::sin(a)) / std::cos(a));
    return QSizeF(std::floor(w), heightAt(std::floor(w)));
}

int TiltFrame::heightForWidth(int width) const {
    const QSizeF size = childSizeFor(width);
    const double a = std::abs(Style::tilt(degrees_)) * M_PI / 180;
    return int(std::ceil(size.width() * std::sin(a) + size.height() * std::cos(a))) + 2;
}

QSize TiltFrame::minimumSizeHint() const {
    return fillsWidth_ ? QSize(0, sizeHint().height()) : sizeHint();
}

QSize TiltFrame::sizeHint() const {
    const QSizeF size = child_->sizeHint().expandedTo(child_->minimumSize());
    const double a = std::abs(Style::tilt(degrees_)) * M_PI / 180;
    const double w = size.width() * std::cos(a) + size.height() * std::sin(a);
    const double h = size.width() * std::sin(a) + size.height() * std::cos(a);
    return QSize(int(std::ceil(w)) + 2, int(std::ceil(h)) + 2);
}

bool TiltFrame::viewportEvent(QEvent* event) {
    // The look may have flipped since the last paint: take its angle before drawing.
    if (event->type() == QEvent::Paint && Style::tilt(degrees_) != shown_) {
        if (fillsWidth_) proxy_->resize(childSizeFor(width()));
        sync();
    }
    return QGraphicsView::viewportEvent(event);
}

void TiltFrame::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (fillsWidth_) {
        proxy_->resize(childSizeFor(width()));
        // Not every layout asks for the height at a width: hold the frame at least as tall as the card needs.
        const int needed = heightForWidth(width());
        if (minimumHeight() != needed) setMinimumHeight(needed);
    }
    sync();
}
