/*
 * Draws the pie, its dial and the toast card, and turns pointer events into hovers, sweeps and
 * close requests. The model is the source of truth: a hover or tap changes it, its changed signal
 * leads to modelChanged, and that renews lifts, toast and picture. Painting only reads the model
 * and the animated values. In shaped mode each frame is first rendered into an image, whose
 * covered pixels become the region the window is cut to, so shapeChanged goes out before the frame
 * is drawn. frame_ caches one such image ahead of its paint and must be dropped whenever what it
 * shows changes.
 */
#include "PieView.h"

#include "Wedge.h"
#include "core/RingLook.h"
#include "core/Spring.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/SizedFont.h"
#include "widgets/Symbols.h"
#include "widgets/TabularDigits.h"
#include "widgets/Tween.h"
#include "widgets/Typeface.h"

#include <QBitmap>
#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace {

// Half the side of the pie's square. Painting puts the origin at the pie's centre, so the square
// runs from -half to half on both axes.
constexpr double half = PieGeometry::area / 2;
constexpr double liftResponse = 0.22;
constexpr double liftDamping = 0.7;
constexpr int appearMs = 120;
constexpr int ringMs = 600;
constexpr int toastMs = 180;

// The lift's spring as an easing curve over its settling time.
double liftSettle() {
    // Worked out once; it is both the length of the lift animation and the time span that liftEase
    // stretches its 0 to 1 over.
    static const double settle = springSettleTime(liftResponse, liftDamping);
    return settle;
}
// The easing curve takes a plain function pointer, which is why the spring's constants live at
// file scope. The spring is only close to 1 when it counts as settled, so the end is pinned to
// exactly 1 and a slice comes to rest on its target.
qreal liftEase(qreal t) { return t >= 1 ? 1.0 : spring(t * liftSettle(), liftResponse, liftDamping); }

QColor ink(Ink::Name name) { return Painting::color(Ink::of(name)); }

using Face = QFont (*)(double);

// Text fitted into a width: the size from `size` down to `size` × `minScale` at which it takes at most
// `maxLines` lines (breaking at spaces and at its own line breaks), then cut off with an ellipsis.
struct Fitted {
    QFont font;         // loaded at the size × 1 / scale (SizedFont)
    double scale = 1;
    QStringList lines;
    double lineHeight = 0;
    double height() const { return lines.size() * lineHeight; }
};

// Fills lines greedily and treats the text's own line breaks as fixed. If "one two" fits and "one
// two three" does not, the result is "one two" and "three". Runs of spaces collapse to one, and an
// empty paragraph still yields an empty line. A single word wider than `width` is not split but
// stands alone on a line that is too wide, so callers must check the widths themselves.
QStringList wrap(const QString& text, const QFontMetricsF& fm, double width, bool figures) {
    const TabularDigits f(fm);
    // With `figures` the text is measured as TabularDigits will draw it; measuring one way and
    // drawing the other would put the lines off centre.
    auto measure = [&](const QString& s) { return figures ? f.width(s) : fm.horizontalAdvance(s); };
    QStringList lines;
    for (const QString& paragraph : text.split(u'\n')) {
        QString line;
        for (const QString& word : paragraph.split(u' ', Qt::SkipEmptyParts)) {
            const QString candidate = line.isEmpty() ? word : line + u' ' + word;
            if (!line.isEmpty() && measure(candidate) > width) {
                lines << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        lines << line;
    }
    return lines;
}

// The largest size from `size` down in half-pixel steps (to `size` × `minScale`) at which `text` fits; fractional
// sizes are drawn at their size. Measured in the loaded font's units: `width` / scale.
Fitted fit(Face face, double size, double minScale, const QString& text, double width, int maxLines,
           bool figures = false) {
    // Never below one pixel. A size of 9.5 with a `minScale` of 0.7 ends at 6.65, so the sizes
    // tried are 9.5, 9, 8.5, 8, 7.5 and 7.
    const double smallest = std::max(1.0, size * minScale);
    // The text's own line breaks first; where its lines do not fit, the words wrapped afresh, before
    // any shrinking.
    QStringList forms{text};
    if (text.contains(u'\n')) forms << QString(text).replace(u'\n', u' ');
    Fitted out;
    // The small tolerance keeps the smallest size in the loop when repeated subtraction lands a
    // hair below it.
    for (double px = std::max(1.0, size); px >= smallest - 1e-9; px -= 0.5) {
        const SizedFont sized(face, px);
        out.font = sized.font();
        out.scale = sized.scale();
        const QFontMetricsF fm(out.font);
        // The font is loaded larger or smaller than it is drawn, so the available width is
        // converted into the font's own units before anything is compared with it.
        const double room = width / out.scale;
        out.lineHeight = fm.height() * out.scale;
        const TabularDigits f(fm);
        for (const QString& form : forms) {
            out.lines = wrap(form, fm, room, figures);
            // The line count alone is not enough, since wrap leaves an overlong word on a line of
            // its own; each line's width is checked too.
            const bool fits = out.lines.size() <= maxLines &&
                              std::all_of(out.lines.begin(), out.lines.end(), [&](const QString& l) {
                                  return (figures ? f.width(l) : fm.horizontalAdvance(l)) <= room;
                              });
            if (fits) return out;
        }
        out.lines = wrap(forms.back(), fm, room, figures);
    }
    // Still too long at the smallest size: keep the first lines and cut the last one off.
    const QFontMetricsF fm(out.font);
    // The surplus is joined into the last permitted line so that the ellipsis stands for all of
    // it. With four lines and a limit of two, the first stays and the other three become one line,
    // which is then cut.
    if (out.lines.size() > maxLines) {
        QStringList rest = out.lines.mid(maxLines - 1);
        out.lines = out.lines.mid(0, maxLines - 1);
        out.lines << rest.join(u' ');
    }
    for (QString& l : out.lines) l = fm.elidedText(l, Qt::ElideRight, width / out.scale);
    return out;
}

// Draws fitted lines centred on `centreX`, the first line's top at `top`.
void drawLines(QPainter& p, const Fitted& t, double centreX, double top, bool figures = false) {
    // Inside the saved state the painter works in the loaded font's units, so `lineHeight`, which
    // is in the view's units, is divided by the scale again when moving to the next line.
    p.save();
    p.translate(centreX, top);
    p.scale(t.scale, t.scale);
    p.setFont(t.font);
    const QFontMetricsF fm(t.font);
    const TabularDigits f(fm);
    double y = 0;
    for (const QString& line : t.lines) {
        const double baseline = y + fm.ascent();
        if (figures)
            f.draw(p, line, QPointF(-f.width(line) / 2, baseline));
        else
            p.drawText(QPointF(-fm.horizontalAdvance(line) / 2, baseline), line);
        y += t.lineHeight / t.scale;
    }
    p.restore();
}

} // namespace

// The last two calls pick up a hover or a toast the model already has, since the changed signal
// reports only later changes. A null model is accepted: the view then paints no pie and ignores
// taps on slices and dial.
PieView::PieView(std::shared_ptr<PieModel> model, double progress, bool toastOnTop, QSizeF pieShift,
                 QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      progress_(progress),
      toastOnTop_(toastOnTop),
      pieShift_(pieShift),
      appearAnimation_(new QVariantAnimation(this)),
      ringAnimation_(new QVariantAnimation(this)) {
    setFixedSize(int(PieGeometry::viewWidth), int(PieGeometry::viewHeight));
    // Without tracking, Qt sends moves only while a button is held, and hovering would not work.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    appearAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    appearAnimation_->setDuration(appearMs);
    connect(appearAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        appear_ = v.toDouble();
        update();
    });
    ringAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    ringAnimation_->setDuration(ringMs);
    connect(ringAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        shownProgress_ = v.toDouble();
        update();
    });
    if (model_) connect(model_.get(), &PieModel::changed, this, &PieView::modelChanged);
    updateLifts();
    updateToast();
}

PieView::~PieView() = default;

QPointF PieView::pieCentre() const { return PieGeometry::arrange(toastOnTop_, pieShift_).pieCentre; }

QRectF PieView::pieSquare() const {
    const QPointF c = pieCentre();
    return QRectF(c.x() - half, c.y() - half, PieGeometry::area, PieGeometry::area);
}

// The disc a fully lifted wedge and its shadow can reach, gaps and ring included. It is wider in
// meaning than the painted shape: leaveEvent uses it to tell a hole in the pie from really having
// left.
QRegion PieView::pointerDisc() const {
    const QPointF c = pieCentre();
    const double r = geometry.outer + geometry.push + geometry.shadow;
    return QRegion(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect(), QRegion::Ellipse);
}

// `at` is measured from the top left corner of the pie's square, not of the view. Without a model
// there are no slices to hit, but the other kinds of target still work.
PieView::Target PieView::target(QPointF at) const {
    static const std::vector<PieSliceLayout> none;
    return geometry.target(at, model_ ? model_->slices() : none);
}

// The hovered slice lives in the model and the dial's hover lives here, so each is compared and
// updated on its own. Targets other than a slice clear the model's hover. The comparisons keep a
// stream of moves over one target from causing repaints.
void PieView::setHover(Target target) {
    if (model_) {
        const std::optional<int> wanted =
            target.kind == Target::Kind::slice ? std::optional<int>(target.id) : std::nullopt;
        if (wanted != model_->hovered()) model_->setHovered(wanted);
    }
    const bool centre = target.kind == Target::Kind::centre;
    if (centre != centerHovered_) {
        centerHovered_ = centre;
        // The dial's hover is not part of the model, so modelChanged does not drop the cached
        // frame for it.
        frame_ = QImage();
        update();
    }
}

void PieView::tap(Target target) {
    switch (target.kind) {
    case Target::Kind::centre:
        if (!model_) return;
        // With no slices there is nothing to sweep. The click then opens the app only if the dial
        // is showing this exact invitation; under any other message it does nothing.
        if (model_->slices().empty()) {
            if (model_->center() == PieCenter(PieCenter::Message{QStringLiteral("Open Tindlewick to scan")}) &&
                onOpenApp)
                onOpenApp();
            return;
        }
        // From the event loop, so the click returns at once.
        QTimer::singleShot(0, model_.get(), [m = model_.get()] { m->sweepAll(); });
        return;
    case Target::Kind::deadZone:
        return;
    case Target::Kind::outside:
        if (onClose) onClose();
        return;
    case Target::Kind::slice:
        if (!model_) return;
        QTimer::singleShot(0, model_.get(), [m = model_.get(), id = target.id] { m->activate(id); });
        return;
    }
}

uint64_t PieView::safeLeft() const { return model_ ? PieTexts::safeLeft(model_->slices(), model_->swept()) : 0; }

PieView::CentreLines PieView::centreLines() const {
    if (!model_) return {};
    return PieTexts::centreLines(centerHovered_, safeLeft(), model_->center(), model_->hovered(), model_->swept(),
                                 model_->alreadyGone());
}

// Emptying `painted_` makes visibleRegion work out the shape from a newly rendered frame instead
// of trusting the one from before the switch. The entrance values jump to their ends because the
// first shape would otherwise be taken from a small, transparent pie.
void PieView::setShaped(bool shaped) {
    shaped_ = shaped;
    // Whole from the start: the shape and the first frame are worked out before the window is shown.
    if (shaped_) {
        appear_ = 1;
        shownProgress_ = progress_;
    }
    frame_ = QImage();
    painted_ = QRegion();
    update();
}

// The pixels at least half covered: a window's shape has no partly covered pixels.
QRegion PieView::opaquePart(const QImage& frame) {
    return QRegion(QBitmap::fromImage(frame.createAlphaMask(Qt::ThresholdAlphaDither)));
}

QImage PieView::renderFrame() const {
    QImage frame(size(), QImage::Format_ARGB32_Premultiplied);
    frame.fill(Qt::transparent);
    QPainter p(&frame);
    paintPie(p);
    return frame;
}

// Unshaped, this is a plain disc around the pie. Shaped, it is the covered pixels of the last
// painted frame, or of the coming one if nothing has been painted. A visible card is added in both
// cases, so the result must be fetched again after shapeChanged and toastChanged.
QRegion PieView::visibleRegion() const {
    QRegion region;
    if (shaped_) {
        // Before the first paint, from the frame that paint will show.
        if (painted_.isEmpty()) painted_ = opaquePart(shapedFrame());
        region = painted_;
    } else {
        const QPointF c = pieCentre();
        const double r = PieGeometry::visibleRadius;
        region = QRegion(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r).toAlignedRect(), QRegion::Ellipse);
    }
    if (card_ && card_->isVisible()) region += shaped_ ? cardRegion() : QRegion(card_->geometry());
    return region;
}

QRegion PieView::cardRegion() const {
    // The card alone, drawn aside on transparency: its round corners and the corners its shadow leaves
    // are not part of it. Its contents lie on its face.
    QImage image(card_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Empty render flags leave out the child widgets and the window background, so pixels the card
    // does not paint itself stay transparent and drop out of the region.
    card_->render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return opaquePart(image).translated(card_->pos());
}

// The event is only observed and still goes on to the card. While updateToast is placing the card,
// `placingCard_` holds these notices back, because the geometry passes through values that are not
// meant to show.
bool PieView::eventFilter(QObject* watched, QEvent* event) {
    // Every step of the card, eased or at once: what shows of the view changed with it.
    if (watched == card_ && !placingCard_) switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            emit toastChanged();
            break;
        default:
            break;
        }
    return QWidget::eventFilter(watched, event);
}

// Renders on demand and keeps the image, so asking for the region before the first paint and then
// painting costs one rendering rather than two.
const QImage& PieView::shapedFrame() const {
    if (frame_.isNull()) frame_ = renderFrame();
    return frame_;
}

// A card that is still fading out is visible and is therefore returned, although its toast is
// already gone.
QWidget* PieView::toastCard() const { return card_ && card_->isVisible() ? card_ : nullptr; }

double PieView::lift(int sliceID) const {
    auto it = lifts_.find(sliceID);
    return it == lifts_.end() ? 0 : it->second.value;
}

// The progress of the card's move between two toasts. Before the first toast the tween does not
// exist, and 1 stands for nothing in progress.
double PieView::toastChange() const { return toastChange_ ? toastChange_->value() : 1; }

bool PieView::animating() const {
    if (appearAnimation_->state() == QAbstractAnimation::Running ||
        ringAnimation_->state() == QAbstractAnimation::Running)
        return true;
    if (fadeAnimation_ && fadeAnimation_->state() == QAbstractAnimation::Running) return true;
    if (toastChange_ && toastChange_->moving()) return true;
    return std::any_of(lifts_.begin(), lifts_.end(), [](const auto& entry) {
        return entry.second.animation && entry.second.animation->state() == QAbstractAnimation::Running;
    });
}

// Draws sample text and each symbol once into an image that is thrown away, so the fonts and
// symbols have been used before the first real paint needs them.
void PieView::warmUp() {
    QImage scratch(64, 64, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&scratch);
    for (Face face : {&Typeface::display, &Typeface::heavy, &Typeface::body})
        for (int px : {7, 8, 9, 10, 11, 12, 13, 15, 18, 22}) {
            p.setFont(face(px));
            p.drawText(QPointF(0, 20), QStringLiteral("0123456789 KMGB Swept"));
        }
    for (const QString& name : Symbols::names()) Symbols::paint(p, name, QRectF(0, 0, 11, 11), Qt::black);
}

void PieView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The entrance plays once per view; showing the same view again leaves it whole.
    if (everShown_) return;
    everShown_ = true;
    appeared_ = true;
    if (Motion::reduced() || shaped_) {
        appear_ = 1;
        shownProgress_ = progress_;
        update();
        return;
    }
    appearAnimation_->setStartValue(0.0);
    appearAnimation_->setEndValue(1.0);
    appearAnimation_->start();
    ringAnimation_->setStartValue(0.0);
    ringAnimation_->setEndValue(progress_);
    ringAnimation_->start();
}

// The cached frame goes first, as it shows the old state. updateToast may emit toastChanged, whose
// receivers can ask for the view's region straight away.
void PieView::modelChanged() {
    frame_ = QImage();
    updateLifts();
    updateToast();
    update();
}

// A swept slice stays down even while hovered. With nothing hovered the empty optional equals no
// id.
bool PieView::lifted(const PieSliceLayout& s) const {
    return model_ && model_->hovered() == s.id && !model_->swept().count(s.id);
}

QPointF PieView::offsetOf(const PieSliceLayout& s) const { return geometry.liftOffset(s) * lift(s.id); }

// Only slices whose wanted state differs from their target are touched, so unrelated model changes
// do not restart a running spring. With reduced motion no slice is wanted up, and those that were
// raised drop to 0 at once.
void PieView::updateLifts() {
    if (!model_) return;
    const bool reduced = Motion::reduced();
    for (const PieSliceLayout& s : model_->slices()) {
        Lift& l = lifts_[s.id];
        const bool want = lifted(s) && !reduced;
        if (want == l.target) continue;
        l.target = want;
        if (reduced) {
            if (l.animation) l.animation->stop();
            l.value = want ? 1 : 0;
            continue;
        }
        if (!l.animation) {
            l.animation = new QVariantAnimation(this);
            QEasingCurve curve;
            curve.setCustomType(&liftEase);
            l.animation->setEasingCurve(curve);
            l.animation->setDuration(int(std::ceil(liftSettle() * 1000)));
            connect(l.animation, &QVariantAnimation::valueChanged, this, [this, id = s.id](const QVariant& v) {
                lifts_[id].value = v.toDouble();
                update();
            });
        }
        l.animation->stop();
        // Starts from the current value, so a slice left halfway through its rise turns round
        // there instead of jumping.
        l.animation->setStartValue(l.value);
        l.animation->setEndValue(want ? 1.0 : 0.0);
        l.animation->start();
    }
}

void PieView::updateToast() {
    const std::optional<PieToast> toast = model_ ? model_->toast() : std::nullopt;
    // The model signals for many reasons; an unchanged toast must not restart the card's
    // animations.
    if (toast == shownToast_) return;
    shownToast_ = toast;
    const bool reduced = Motion::reduced();
    // A shaped window has no partly transparent pixels: its card comes and goes at once, and moves between
    // two toasts without dimming.
    const bool fades = !reduced && !shaped_;
    // The card and its animations are built for the first toast and reused afterwards. Until then
    // `card_` is null, which is why the accessors test it.
    if (!card_) {
        card_ = new BrutalCard(Ink::Name::paper, 12, 2, 4, 0, this);
        // Otherwise a press on the card would travel on to the view, whose mousePressEvent would
        // treat it as a tap on the pie or a click on the backdrop and close.
        card_->setAttribute(Qt::WA_NoMousePropagation);
        card_->installEventFilter(this);
        auto* row = new QHBoxLayout(card_);
        row->setContentsMargins(16, 10, 12, 10);
        row->setSpacing(12);
        toastText_ = new QLabel(card_);
        toastText_->setTextFormat(Qt::PlainText);
        toastText_->setWordWrap(true);
        toastText_->setFont(Typeface::display(18));
        QPalette pal = toastText_->palette();
        pal.setColor(QPalette::WindowText, ink(Ink::Name::black));
        toastText_->setPalette(pal);
        row->addWidget(toastText_, 1);
        undoButton_ = new BrutalButton(QStringLiteral("Undo"), Ink::Name::paper, std::nullopt, true, card_);
        openButton_ =
            new BrutalButton(QStringLiteral("Open Tindlewick"), Ink::Name::mint, std::nullopt, true, card_);
        for (BrutalButton* b : {undoButton_, openButton_}) {
            b->setFocusPolicy(Qt::NoFocus);
            row->addWidget(b, 0, Qt::AlignVCenter);
        }
        connect(undoButton_, &QAbstractButton::clicked, this, [this] {
            if (model_) model_->undo();
        });
        connect(openButton_, &QAbstractButton::clicked, this, [this] {
            if (onOpenApp) onOpenApp();
        });
        fade_ = new QGraphicsOpacityEffect(card_);
        fade_->setEnabled(false);
        card_->setGraphicsEffect(fade_);
        fadeAnimation_ = new QVariantAnimation(this);
        fadeAnimation_->setDuration(toastMs);
        fadeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
        connect(fadeAnimation_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });
        // Runs at the natural end of both fades, since stop() does not emit it. An empty
        // `shownToast_` tells the fade-out from the fade-in, and only then is the card hidden.
        connect(fadeAnimation_, &QVariantAnimation::finished, this, [this] {
            fade_->setEnabled(false);
            if (!shownToast_) {
                card_->hide();
                emit toastChanged();
            }
        });
        // A change of toast eases the card from the old toast's place and size to the new one's while the
        // new words come up.
        toastChange_ = new Tween(1, toastMs / 1000.0, Tween::Curve::easeOut, this);
        // Halfway through a move from x 100 to x 140 the card is at 120 with an opacity of 0.675.
        // In a shaped window the effect stays disabled, so only the geometry moves.
        connect(toastChange_, &AnimatedValue::changed, this, [this] {
            const double t = toastChange_->value();
            const auto mix = [t](int a, int b) { return int(std::round(a + (b - a) * t)); };
            card_->setGeometry(QRect(mix(changeFrom_.x(), changeTo_.x()), mix(changeFrom_.y(), changeTo_.y()),
                                     mix(changeFrom_.width(), changeTo_.width()),
                                     mix(changeFrom_.height(), changeTo_.height())));
            fade_->setOpacity(0.35 + 0.65 * t);
            fade_->setEnabled(t < 1 && !shaped_);
        });
        card_->hide();
    }
    // A fade or move still under way must end first, or it would go on driving the card alongside
    // what is started below.
    fadeAnimation_->stop();
    toastChange_->jumpTo(1);
    if (!toast) {
        // A card inside a view that is itself hidden also counts as not visible, so it goes at
        // once instead of fading unseen.
        if (!fades || !card_->isVisible()) {
            fade_->setEnabled(false);
            card_->hide();
            emit toastChanged();
            return;
        }
        fade_->setEnabled(true);
        fadeAnimation_->setStartValue(fade_->opacity());
        fadeAnimation_->setEndValue(0.0);
        fadeAnimation_->start();
        return;
    }
    // Read before anything is laid out. A card still fading out from the previous toast counts as
    // present, so the new toast eases on from its place.
    const bool entering = !card_->isVisible();
    changeFrom_ = card_->geometry();
    // Laid out for the new toast, then put back where an easing starts: one change of shape, at the end.
    placingCard_ = true;
    toastText_->setText(toast->text);
    undoButton_->setVisible(toast->canUndo);
    openButton_->setVisible(toast->action == PieToast::Action::openApp);
    placeToast();
    card_->show();
    // The final geometry must be known before the move can start, so the card is laid out at its
    // destination, that rectangle is stored, and the card goes back to where it was.
    if (!entering && !reduced) {
        changeTo_ = card_->geometry();
        card_->setGeometry(changeFrom_);
        toastChange_->jumpTo(0);
        toastChange_->setTarget(1);
    } else if (entering && fades) {
        fade_->setOpacity(0);
        fade_->setEnabled(true);
        fadeAnimation_->setStartValue(0.0);
        fadeAnimation_->setEndValue(1.0);
        fadeAnimation_->start();
    } else {
        fade_->setEnabled(false);
    }
    placingCard_ = false;
    emit toastChanged();
}

void PieView::placeToast() {
    const QRectF strip = PieGeometry::arrange(toastOnTop_, pieShift_).strip;
    // As wide as the text on one line with the buttons beside it, up to the most a card may take (its
    // shadow's margin included); the text wraps to whatever height it then needs.
    const QMargins pad = card_->contentsMargins() + card_->layout()->contentsMargins();
    int ideal = pad.left() + pad.right() +
                int(std::ceil(QFontMetricsF(toastText_->font()).horizontalAdvance(toastText_->text())));
    // isHidden() tells whether the button itself was switched off. isVisible() would be false for
    // both buttons while the card is not yet shown, and the width would come out too small.
    for (BrutalButton* b : {undoButton_, openButton_})
        if (!b->isHidden()) ideal += card_->layout()->spacing() + b->sizeHint().width();
    const int width = std::min(int(PieGeometry::maxToastWidth), ideal + 1);
    // The text and the buttons have just changed, so sizes the layout remembers from the last
    // toast must not decide the height.
    card_->layout()->invalidate();
    const int height = card_->layout()->totalHeightForWidth(width);
    const double x = strip.center().x() - width / 2.0;
    // Above the pie the card's bottom edge is fixed to the strip's bottom and taller text grows
    // upwards; below it the top edge is fixed and the text grows downwards.
    const double y = toastOnTop_ ? strip.bottom() - height : strip.top();
    card_->setGeometry(QRect(int(std::round(x)), int(std::round(y)), width, height));
}

void PieView::paintEvent(QPaintEvent*) {
    if (!shaped_) {
        QPainter p(this);
        paintPie(p);
        return;
    }
    // Painted aside first: the window's shape follows what this frame covers, set before the frame
    // reaches the screen.
    // The frame rendered ahead for the shape (and the window's first picture), while nothing changed since.
    const QImage frame = frame_.isNull() ? renderFrame() : frame_;
    // The frame serves one paint only. Steps of the lift animations call update() without dropping
    // it, so keeping it would freeze them on screen.
    frame_ = QImage();
    const QRegion covered = opaquePart(frame);
    // Most repaints, such as a new text on the dial, can leave the covered pixels alike; the
    // window is reshaped only when they differ.
    if (covered != painted_) {
        painted_ = covered;
        emit shapeChanged();
    }
    QPainter p(this);
    // Source mode copies the pixels with their transparency instead of blending them over what is
    // already there, so nothing of an earlier frame remains in the holes.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, frame);
}

// Moves the origin to the pie's centre and does not restore the painter, so anything drawn
// afterwards would be shifted and scaled. During the entrance the pie grows from 0.86 of its size
// to full size while it fades in.
void PieView::paintPie(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    if (!model_) return;
    p.translate(pieCentre());
    const double scale = 0.86 + 0.14 * appear_;
    p.scale(scale, scale);
    p.setOpacity(appear_);
    const auto& slices = model_->slices();
    for (const PieSliceLayout& s : slices) paintWedge(p, s);
    // Chips come in a second pass, after all wedges, so that a neighbour's lifted wedge or shadow
    // cannot cover a label.
    for (const PieSliceLayout& s : slices) paintChip(p, s);
    paintDial(p);
}

void PieView::paintWedge(QPainter& p, const PieSliceLayout& s) const {
    const bool swept = model_->swept().count(s.id) > 0;
    // Swept wins over the slice's kind and colour. Colour indices beyond the palette start again
    // from its beginning.
    const QColor fill = swept                ? ink(Ink::Name::grey)
                        : s.kind.isNeedsCall() ? QColor(Qt::white)
                                               : Painting::color(palette[size_t(s.colorIndex) % palette.size()]);
    // The gap is taken off at both ends, so two neighbouring wedges stand two gaps apart.
    const Wedge wedge{s.startAngle + geometry.gap, s.endAngle - geometry.gap, geometry.inner, geometry.outer};
    const QPainterPath path = wedge.path(QRectF(-half, -half, PieGeometry::area, PieGeometry::area));
    const QColor black = ink(Ink::Name::black);
    p.save();
    p.translate(offsetOf(s));
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawPath(path.translated(geometry.shadow, geometry.shadow));
    p.setBrush(fill);
    p.drawPath(path);
    QPen pen(black, lifted(s) ? 3.5 : 2.5, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
    p.restore();
}

PieView::ChipLabel PieView::chipLabel(const PieSliceKind& kind, size_t sliceCount) {
    const Fitted name = fit(&Typeface::heavy, 9.5, 0.7, shortName(kind), chipWidthFor(sliceCount), 2);
    // The size the name is drawn at: the loaded font's size times the scale it is drawn with.
    return {int(std::lround(name.font.pixelSize() * name.scale)), name.lines};
}

double PieView::chipWidthFor(size_t sliceCount) { return PieGeometry::chipWidth(sliceCount); }

// Badge row, name and size line are measured first and stacked as one block centred on the chip's
// point. A name that needs a second line therefore moves the badge up and the size line down.
void PieView::paintChip(QPainter& p, const PieSliceLayout& s) const {
    const bool swept = model_->swept().count(s.id) > 0;
    const bool gone = model_->alreadyGone().count(s.id) > 0;
    const double w = PieGeometry::chipWidth(model_->slices().size());
    const QColor black = ink(Ink::Name::black);
    const Fitted name = fit(&Typeface::heavy, 9.5, 0.7, shortName(s.kind), w, 2);
    const Fitted size = fit(&Typeface::body, 9, 0.7, sizeText(s.kind, swept, gone), w, 1, true);
    constexpr double spacing = 2;
    constexpr double iconSize = 11;
    const double badge = PieGeometry::keyBadge;
    const double total = badge + spacing + name.height() + spacing + size.height();
    // The lift is added here because the chip is drawn outside the wedge's translation; without it
    // the label would stay behind when the wedge rises.
    const QPointF c = geometry.chipCentre(s) + offsetOf(s);
    double top = c.y() - total / 2;

    // The key badge and the symbol, side by side, 3 apart.
    const double rowWidth = badge + 3 + iconSize;
    const QRectF key(c.x() - rowWidth / 2, top, badge, badge);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRoundedRect(key, 3, 3);
    Painting::strokeInside(p, key, 3, 1.5, black);
    p.setPen(black);
    p.setFont(Typeface::heavy(9));
    p.drawText(key, Qt::AlignCenter, QString(QChar::fromLatin1(s.key)));
    // The checkmark is for slices that were really swept; one whose items had already gone keeps
    // its own symbol.
    Symbols::paint(p, swept && !gone ? QStringLiteral("checkmark") : icon(s.kind),
                   QRectF(key.right() + 3, top + (badge - iconSize) / 2, iconSize, iconSize), black, QFont::Bold);
    top += badge + spacing;
    p.setPen(black);
    drawLines(p, name, c.x(), top);
    top += name.height() + spacing;
    drawLines(p, size, c.x(), top, true);
    p.restore();
}

void PieView::paintDial(QPainter& p) const {
    const double r = geometry.dialRadius;
    const QRectF disc(-r, -r, 2 * r, 2 * r);
    const QColor black = ink(Ink::Name::black);
    p.save();
    p.setPen(Qt::NoPen);
    p.setBrush(black);
    p.drawEllipse(disc.translated(geometry.shadow, geometry.shadow));
    p.setBrush(Qt::white);
    p.drawEllipse(disc);

    const double ring = PieGeometry::ringDiameter / 2;
    const QRectF ringBox(-ring, -ring, 2 * ring, 2 * ring);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(ink(Ink::Name::grey), PieGeometry::ringWidth, Qt::SolidLine, Qt::FlatCap));
    p.drawEllipse(ringBox);
    // The tint comes from the final progress and the arc from the animated one, so the ring grows
    // in its final colour instead of changing on the way.
    p.setPen(QPen(ink(ringTint(progress_)), PieGeometry::ringWidth, Qt::SolidLine, Qt::FlatCap));
    const QtArc arc = qtArc(0, ringArcEnd(shownProgress_) * 360);
    // Qt takes arc angles in sixteenths of a degree, so 90 degrees is passed as 1440.
    p.drawArc(ringBox, int(std::lround(arc.start * 16)), int(std::lround(arc.span * 16)));

    p.setPen(QPen(black, centerHovered_ ? 4 : 3));
    p.drawEllipse(disc);
    const double innerRing = PieGeometry::innerRingDiameter / 2;
    p.setPen(QPen(black, 3));
    p.drawEllipse(QRectF(-innerRing, -innerRing, 2 * innerRing, 2 * innerRing));

    // The two lines, centred as one block, 2 apart.
    const CentreLines lines = centreLines();
    const double w = PieGeometry::textWidth;
    std::optional<Fitted> top;
    if (lines.top) top = fit(&Typeface::display, 22, 0.5, *lines.top, w, 1, true);
    // Without a big line above, the message starts a little larger and may take up to four lines.
    const Fitted bottom = fit(&Typeface::heavy, lines.top ? 10 : 11, 0.7, lines.bottom, w, 4);
    const double total = (top ? top->height() + 2 : 0) + bottom.height();
    double y = -total / 2;
    p.setPen(black);
    if (top) {
        drawLines(p, *top, 0, y, true);
        y += top->height() + 2;
    }
    drawLines(p, bottom, 0, y);
    p.restore();
}

void PieView::mouseMoveEvent(QMouseEvent* event) {
    const QRectF square = pieSquare();
    const QPointF at = event->position();
    // Outside the square the hover is cleared, as geometry's target is asked only about points of
    // the square.
    setHover(square.contains(at) ? target(at - square.topLeft()) : Target::deadZone());
}

void PieView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    // Into a hole of a shaped view's disc the pointer stays the pie's: the panel hands on its steps there
    // (and this notice may come after the first of them).
    if (shaped_ && pointerDisc().contains(mapFromGlobal(QCursor::pos()))) return;
    setHover(Target::deadZone());
}

// Acts on the press, not the release, and on the left button alone. A press inside the square goes
// through tap, which also closes for points beyond the wedges.
void PieView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QRectF square = pieSquare();
    const QPointF at = event->position();
    if (square.contains(at)) {
        tap(target(at - square.topLeft()));
        return;
    }
    // The empty backdrop.
    if (onClose) onClose();
}
