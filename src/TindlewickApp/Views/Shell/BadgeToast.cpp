#include "Shell/BadgeToast.h"

#include "widgets/ExplorerSymbols.h"
#include "Common/ShellContext.h"

#include "Model/AppModel.h"
#include "core/Style.h"
#include "progress/Achievements.h"
#include "widgets/Painting.h"
#include "widgets/Typeface.h"

#include <QPainter>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

constexpr int pad = 12;
constexpr int disc = 34;
constexpr int gap = 10;
constexpr int shadow = 4;

BadgeToast::Scheduler qtScheduler(QObject* owner) {
    return [owner](std::chrono::milliseconds delay, std::function<void()> callback) -> std::function<void()> {
        auto* timer = new QTimer(owner);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, owner, [timer, callback = std::move(callback)] {
            timer->deleteLater();
            callback();
        });
        timer->start(delay);
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (!guard) return;
            guard->stop();
            guard->deleteLater();
        };
    };
}

QString titleOf(const Badge& badge) { return QStringLiteral("Badge earned: ") + QString::fromStdString(badge.title); }

} // namespace

BadgeToast::BadgeToast(AppModel& model, QWidget* parent, Scheduler scheduler)
    : QWidget(parent), model_(model), scheduler_(scheduler ? std::move(scheduler) : qtScheduler(this)) {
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

BadgeToast::~BadgeToast() {
    // Going away early: the badge on show counts as announced.
    disconnect(&model_, nullptr, this, nullptr);
    if (cancel_) cancel_();
    if (shown_) remove(*shown_);
}

void BadgeToast::remove(BadgeID badge) {
    std::vector<BadgeID> rest = model_.state().newBadges;
    rest.erase(std::remove(rest.begin(), rest.end(), badge), rest.end());
    model_.setNewBadges(std::move(rest));
}

void BadgeToast::sync() {
    const auto& badges = model_.state().newBadges;
    const std::optional<BadgeID> front = badges.empty() ? std::nullopt : std::optional<BadgeID>(badges.front());
    if (front == shown_) return;
    if (shown_) {
        // The list moved on before the time was up: the badge shown goes now.
        const BadgeID previous = *shown_;
        shown_.reset();
        if (cancel_) std::exchange(cancel_, {})();
        remove(previous);  // announces newBadges again, which shows the next one
        return;
    }
    shown_ = front;
    if (shown_) {
        const BadgeID badge = *shown_;
        cancel_ = scheduler_(showFor, [this, badge] {
            cancel_ = {};
            if (shown_ != badge) return;
            shown_.reset();
            remove(badge);
        });
    }
    place();
}

QSize BadgeToast::sizeHint() const {
    if (!shown_) return QSize(0, 0);
    const Badge badge = Achievements::info(*shown_);
    const QFontMetrics title(Typeface::heavy(13));
    const QFontMetrics detail(Typeface::light(11));
    const int textWidth = std::max(title.horizontalAdvance(titleOf(badge)),
                                   detail.horizontalAdvance(QString::fromStdString(badge.detail)));
    const int height = std::max(disc, title.height() + detail.height());
    return QSize(pad + disc + gap + textWidth + pad + shadow, pad + height + pad + shadow);
}

void BadgeToast::place() {
    const QSize size = sizeHint();
    setVisible(shown_.has_value());
    if (auto* host = parentWidget()) setGeometry((host->width() - size.width()) / 2, y(), size.width(), size.height());
    else resize(size);
    update();
}

void BadgeToast::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    const Badge badge = Achievements::info(*shown_);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    const QRectF face(0, 0, width() - shadow, height() - shadow);
    paintBrutalCard(p, face, Ink::Name::paper, 8, 3, shadow);

    const QRectF circle(pad, (face.height() - disc) / 2, disc, disc);
    p.setPen(Qt::NoPen);
    p.setBrush(Painting::color(Ink::orange()));
    p.drawEllipse(circle);
    const double ring = Style::b(2.5);
    p.setPen(QPen(Painting::color(Ink::black()), ring));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(circle.adjusted(ring / 2, ring / 2, -ring / 2, -ring / 2));
    ExplorerSymbols::paint(p, QString::fromStdString(badge.symbol), circle.adjusted(8, 8, -8, -8),
                           Painting::color(Ink::black()), QFont::Bold);

    const QFontMetrics title(Typeface::heavy(13));
    const QFontMetrics detail(Typeface::light(11));
    const double textX = pad + disc + gap;
    const double top = (face.height() - title.height() - detail.height()) / 2;
    p.setPen(Painting::color(Ink::black()));
    p.setFont(Typeface::heavy(13));
    p.drawText(QPointF(textX, top + title.ascent()), titleOf(badge));
    p.setFont(Typeface::light(11));
    p.drawText(QPointF(textX, top + title.height() + detail.ascent()), QString::fromStdString(badge.detail));
}
