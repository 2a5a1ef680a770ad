/*
 * Lays out, paints and drives six tabs whose index is also the index into allSideModes and both
 * spring arrays. A press or an arrow key only sets the model's mode; the model's changed signal
 * then leads to retarget, which gives the springs new targets, and their changed signals repaint
 * the bar. Pointer moves take another way to retarget, through follow and the hover tracker.
 * Painting reads the selection from the model, so no copy of it is kept here.
 */
#include "Shell/TabBar.h"

#include "Model/AppModel.h"
#include "core/Style.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {
constexpr double spacing = 10;
constexpr double shadowRoom = 5;
// Left free above the resting tabs and also the distance of a full lift: a raised tab's top goes
// from y 3 to y 0, still inside the widget.
constexpr double liftRoom = 3;
constexpr double below = 4;

double labelHeight() { return std::ceil(QFontMetricsF(Typeface::heavy(12)).height()) + 16; }
} // namespace

TabBar::TabBar(AppModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    // Without tracking, Qt sends move events only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // One Tab stop for the six: Left and Right choose the tab beside.
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("Side pane tabs"));
    for (size_t i = 0; i < 6; ++i) {
        // The current mode's spring starts at 1, so the selected tab is already raised at the
        // first paint instead of rising into place.
        lift_[i] = new SpringValue(model_.state().mode == allSideModes[i] ? 1 : 0, 0.25, 0.5, this);
        lift_[i]->setFollowsReducedMotion(false);
        tilt_[i] = new SpringValue(0, 0.25, 0.5, this);
        connect(lift_[i], &SpringValue::changed, this, qOverload<>(&QWidget::update));
        connect(tilt_[i], &SpringValue::changed, this, qOverload<>(&QWidget::update));
    }
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::mode) retarget();
    });
}

Ink::Name TabBar::colorOf(SideMode mode) {
    switch (mode) {
    case SideMode::home: return Ink::Name::pink;
    case SideMode::browse: return Ink::Name::lilac;
    case SideMode::suggestions: return Ink::Name::mint;
    case SideMode::duplicates: return Ink::Name::cyan;
    case SideMode::old: return Ink::Name::orange;
    case SideMode::history: return Ink::Name::blue;
    }
    return Ink::Name::paper;
}

// The 60 pixels a tab include its share of the gaps and the shadow: at width 360 a tab itself is
// (360 - 5 - 50) / 6, about 50.8 wide.
QSize TabBar::sizeHint() const { return QSize(6 * 60, int(std::ceil(liftRoom + labelHeight() + shadowRoom + below))); }
QSize TabBar::minimumSizeHint() const { return QSize(6 * 40, sizeHint().height()); }

QRectF TabBar::tabRect(int index) const {
    // At width 415 each tab is (415 - 5 - 50) / 6 = 60 wide. Tab 1 starts at 70 and tab 5 ends at
    // 410, which leaves 5 pixels for its shadow.
    const double w = (width() - shadowRoom - 5 * spacing) / 6;
    return QRectF(index * (w + spacing), liftRoom, w, labelHeight());
}

// Tests the resting rectangles, stretched up over the lift's room, so a tab's hit area stays put
// while it springs. The gaps between tabs belong to none.
std::optional<int> TabBar::tabAt(QPointF point) const {
    for (int i = 0; i < 6; ++i)
        if (tabRect(i).adjusted(0, -liftRoom, 0, 0).contains(point)) return i;
    return std::nullopt;
}

void TabBar::retarget() {
    const bool reduced = Motion::reduced();
    for (size_t i = 0; i < 6; ++i) {
        const bool selected = model_.state().mode == allSideModes[i];
        const bool hovered = hover_.hovered() == int(i);
        lift_[i]->setTarget(selected ? 1 : 0);
        // A hovered tab that becomes selected gets target 0 and straightens while it rises.
        tilt_[i]->setTarget(!selected && hovered && !reduced ? -2.5 : 0);
    }
    // The fill and the focus mark follow the selection directly, not a spring, so a repaint is
    // asked for here as well.
    update();
}

double TabBar::lift(int index) const { return lift_[size_t(index)]->value(); }
double TabBar::tilt(int index) const { return tilt_[size_t(index)]->value(); }

void TabBar::enterTab(int index) {
    hover_.enter(index);
    retarget();
}

void TabBar::leaveTab(int index) {
    hover_.leave(index);
    retarget();
}

void TabBar::mouseMoveEvent(QMouseEvent* event) { follow(tabAt(event->position())); }

void TabBar::leaveEvent(QEvent*) { follow(std::nullopt); }

// The tracker calls back into leaveTab and enterTab, which record the change in it and retarget. A
// gap or leaving the widget comes in as nullopt.
void TabBar::follow(std::optional<int> at) {
    hover_.follow(at, [this](int i) { leaveTab(i); }, [this](int i) { enterTab(i); });
}

void TabBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (const auto at = tabAt(event->position())) model_.setMode(allSideModes[size_t(*at)]);
}

void TabBar::keyPressEvent(QKeyEvent* event) {
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    // Other keys, and arrows with a modifier, go to the base class so that they can still reach
    // the parent.
    if (step == 0 || event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
    const auto at = std::find(allSideModes.begin(), allSideModes.end(), model_.state().mode) - allSideModes.begin();
    const int next = int(at) + step;
    // There is no wrapping: Left on tab 0 gives -1 and Right on tab 5 gives 6, and both leave the
    // mode alone.
    if (next >= 0 && next < 6) model_.setMode(allSideModes[size_t(next)]);
}

void TabBar::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TabBar::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TabBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setFont(Typeface::heavy(12));
    for (size_t i = 0; i < 6; ++i) {
        const SideMode mode = allSideModes[i];
        const bool selected = model_.state().mode == mode;
        const double lift = lift_[i]->value();
        const QRectF r = tabRect(int(i)).translated(0, -liftRoom * lift);
        p.save();
        // The origin moves to the tab's centre before the rotation, so the tab turns about its own
        // middle; `local` is the same rectangle around that origin. The restore below keeps the
        // turn from adding up over the tabs.
        p.translate(r.center());
        p.rotate(Style::tilt(tilt_[i]->value()));
        const QRectF local(-r.width() / 2, -r.height() / 2, r.width(), r.height());
        paintBrutalCard(p, local, selected ? InkRef(colorOf(mode)) : InkRef(Ink::Name::paper), 8, 3, selected ? 5 : 3);
        p.setPen(Painting::color(Ink::black()));
        p.drawText(local, Qt::AlignCenter | Qt::TextSingleLine, QString::fromStdString(rawValue(mode)));
        if (selected && hasFocus()) Painting::focusMark(p, local.adjusted(5, 5, -5, -5), 4);
        p.restore();
    }
}
