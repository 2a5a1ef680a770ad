/*
 * Shows the front of the model's newBadges list as a card that springs in, waits and makes way for
 * the next. The model's list is the queue: ending a badge clears shown_ and removes it from the
 * list, and the resulting change notice brings control back to sync(), which picks the next one or
 * starts the fade. shown_ is the badge being announced, while drawn_ is the one painted and lasts
 * until the fade is over. Timing goes through a replaceable scheduler whose cancel function is
 * kept in cancel_.
 */
#include "Shell/BadgeToast.h"

#include "widgets/Symbols.h"
#include "Common/ShellContext.h"

#include "Model/AppModel.h"
#include "Model/LinuxWords.h"
#include "core/Style.h"
#include "progress/Achievements.h"
#include "widgets/Painting.h"
#include "widgets/SpringValue.h"
#include "widgets/Typeface.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// Pixel measures shared by sizeHint() and paintEvent(); both have to use the same ones, or the
// text would no longer fit the card.
constexpr int pad = 12;
constexpr int disc = 34;
constexpr int gap = 10;
constexpr int shadow = 4;

// The default scheduler: each call makes a single-shot timer owned by `owner`, so a pending
// callback can't outlive the toast.
BadgeToast::Scheduler qtScheduler(QObject* owner) {
    return [owner](std::chrono::milliseconds delay, std::function<void()> callback) -> std::function<void()> {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, owner, [timer, callback = std::move(callback)] {
            // Deletion is deferred because the timer is still emitting the signal that runs this
            // code.
            timer->deleteLater();
            callback();
        });
        timer->start(delay);
        // Turns null once the timer is deleted, which makes a late cancel harmless.
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (!guard) return;
            guard->stop();
            guard->deleteLater();
        };
    };
}

QString titleOf(const Badge& badge) { return QStringLiteral("Badge earned: ") + QString::fromStdString(badge.title); }
QString detailOf(const Badge& badge) { return QString::fromUtf8(LinuxWords::forText(badge.detail)); }

} // namespace

BadgeToast::BadgeToast(AppModel& model, QWidget* parent, Scheduler scheduler)
    : QWidget(parent), model_(model), scheduler_(scheduler ? std::move(scheduler) : qtScheduler(this)),
      presence_(new SpringValue(0, 0.4, 0.8, this)) {
    // While it fades out, clicks go through to what lies under it; shown, a click puts it away.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setToolTip(QStringLiteral("Click to dismiss"));
    connect(presence_, &AnimatedValue::changed, this, [this] {
        // Gone once it has faded out: the space is given back.
        if (!shown_ && drawn_ && presence_->value() <= 0 && !presence_->moving()) {
            // Reaching 0 isn't enough for this, as a spring may swing back; it must also have come
            // to rest.
            drawn_.reset();
            place();
        }
        update();
    });
    connect(&model_, &AppModel::changed, this, [this](AppState::Field f) {
        if (f == AppState::Field::newBadges) sync();
    });
    sync();
}

ScreenFactory::Maker BadgeToast::maker() {
    return [](ShellContext& context, const ScreenFactory::Arguments&, QWidget* parent) -> QWidget* {
        return new BadgeToast(context.model, parent);
    };
}

// The model is disconnected first, since remove() changes the list and would otherwise have sync()
// bring up the next badge on a toast being destroyed.
BadgeToast::~BadgeToast() {
    // Going away early: the badge on show counts as announced.
    disconnect(&model_, nullptr, this, nullptr);
    if (cancel_) cancel_();
    if (shown_) remove(*shown_);
}

// Edits a copy and hands the whole list back: removing A from [A, B, A] leaves [B]. The change
// notice may re-enter sync(), so callers that are still connected clear shown_ beforehand.
void BadgeToast::remove(BadgeID badge) {
    std::vector<BadgeID> rest = model_.state().newBadges;
    rest.erase(std::remove(rest.begin(), rest.end(), badge), rest.end());
    model_.setNewBadges(std::move(rest));
}

void BadgeToast::sync() {
    syncClicks();
    const auto& badges = model_.state().newBadges;
    const std::optional<BadgeID> front = badges.empty() ? std::nullopt : std::optional<BadgeID>(badges.front());
    // Covers both an unchanged front badge, whose timer simply runs on, and an empty list with
    // nothing shown.
    if (front == shown_) {
        if (!shown_) presence_->setTarget(0);  // nothing more to announce: fade out
        return;
    }
    if (shown_) {
        // The list moved on before the time was up: the badge shown goes now.
        const BadgeID previous = *shown_;
        shown_.reset();
        // Emptied before it is called, so the same cancel function can't be run a second time.
        if (cancel_) std::exchange(cancel_, {})();
        remove(previous);  // announces newBadges again, which shows the next one
        return;
    }
    shown_ = front;
    if (shown_) {
        // Only a toast with nothing painted starts from 0. From [A, B], B replaces A in place when
        // A's time is up, without coming in anew.
        if (!drawn_) presence_->jumpTo(0);
        drawn_ = shown_;
        presence_->setTarget(1);
        const BadgeID badge = *shown_;
        cancel_ = scheduler_(showFor, [this, badge] {
            cancel_ = {};
            // Ignores a callback that a scheduler still delivers after its badge has gone.
            if (shown_ != badge) return;
            // Must come before remove(): with shown_ still set, the nested sync() would take the
            // badge for one overtaken by the list and remove it again.
            shown_.reset();
            syncClicks();
            remove(badge);
        });
    }
    place();
    syncClicks();
}

void BadgeToast::syncClicks() { setAttribute(Qt::WA_TransparentForMouseEvents, !shown_); }

double BadgeToast::presence() const { return presence_->value(); }

QSize BadgeToast::sizeHint() const {
    if (!drawn_) return QSize(0, 0);
    const Badge badge = Achievements::info(*drawn_);
    const QFontMetrics title(Typeface::heavy(13));
    const QFontMetrics detail(Typeface::light(11));
    const int textWidth = std::max(title.horizontalAdvance(titleOf(badge)),
                                   detail.horizontalAdvance(detailOf(badge)));
    const int height = std::max(disc, title.height() + detail.height());
    // Text 200 wide and 30 high gives 12 + 34 + 10 + 200 + 12 + 4 = 272 by 12 + 34 + 12 + 4 = 62,
    // the disc being taller than the text.
    return QSize(pad + disc + gap + textWidth + pad + shadow, pad + height + pad + shadow);
}

void BadgeToast::dismiss() {
    if (!shown_) return;
    const BadgeID badge = *shown_;
    shown_.reset();
    syncClicks();
    if (cancel_) std::exchange(cancel_, {})();
    remove(badge);  // announces newBadges again, which shows the next one or fades out
}

void BadgeToast::mousePressEvent(QMouseEvent* event) {
    event->accept();
    dismiss();
}

void BadgeToast::place() {
    const QSize size = sizeHint();
    // Follows drawn_ rather than shown_, so the last badge stays visible while it fades.
    setVisible(drawn_.has_value());
    resize(size);
    emit placeChanged();
    update();
}

void BadgeToast::paintEvent(QPaintEvent*) {
    if (!drawn_) return;
    const Badge badge = Achievements::info(*drawn_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Coming and going: faded, and moved up towards the top edge by as much as it is tall.
    const double shown = std::clamp(presence_->value(), 0.0, 1.0);
    p.setOpacity(shown);
    // Uses the unclamped value, so a spring's overshoot shows as movement while the opacity stays
    // within 0 to 1. At 0.25 a toast 62 high sits 46.5 above its place.
    p.translate(0, -(1 - presence_->value()) * height());
    const QRectF face(0, 0, width() - shadow, height() - shadow);
    paintBrutalCard(p, face, Ink::Name::paper, 8, 3, shadow);

    const QRectF circle(pad, (face.height() - disc) / 2, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(Ink::orange()));
    p.drawEllipse(circle);
    const double ring = Style::borderWidth(2.5);
    p.setPen(QPen(Painting::color(Ink::black()), ring));
    p.setBrush(Qt::NoBrush);
    // A pen is centred on its path; moving the path in by half the ring's width keeps the stroke
    // inside the disc.
    p.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    Symbols::paint(p, QString::fromStdString(badge.symbol), circle.adjusted(8, 8, -8, -8),
                           Painting::color(Ink::black()), QFont::Bold);

    const QFontMetrics title(Typeface::heavy(13));
    const QFontMetrics detail(Typeface::light(11));
    const double textX = pad + disc + gap;
    const double top = (face.height() - title.height() - detail.height()) / 2;
    p.setPen(Painting::color(Ink::black()));
    p.setFont(Typeface::heavy(13));
    // drawText takes a baseline, hence the ascent added to the top of the line.
    p.drawText(QPointF(textX, top + title.ascent()), titleOf(badge));
    p.setFont(Typeface::light(11));
    p.drawText(QPointF(textX, top + title.height() + detail.ascent()), detailOf(badge));
}
