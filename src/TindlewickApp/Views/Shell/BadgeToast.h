#pragma once
#include "Common/ScreenFactory.h"

#include "progress/BadgeID.h"

#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class AppModel;
class SpringValue;

// Announces the first of the model's new badges for 4.5 s (a click puts it away at once), then removes
// every copy of it from newBadges, and so on down the list; empty (no size) while there is nothing to announce. When the first badge
// changes, or the toast goes away, before its time is up, the badge shown is removed at once all the
// same, so no badge is left unannounced behind. Lives beside the content the look rebuilds.
class BadgeToast : public QWidget {
    Q_OBJECT
public:
    // Runs `callback` after `delay`; the returned function cancels it (and does nothing once it ran).
    using Scheduler = std::function<std::function<void()>(std::chrono::milliseconds delay, std::function<void()> callback)>;

    static constexpr std::chrono::milliseconds showFor{4500};

    explicit BadgeToast(AppModel& model, QWidget* parent = nullptr, Scheduler scheduler = {});
    ~BadgeToast() override;
    // The maker of the window's screen table.
    static ScreenFactory::Maker maker();

    std::optional<BadgeID> shown() const { return shown_; }
    // How far the toast has come in, 0 (faded out above its place) to 1 (in place); it springs there.
    double presence() const;
    QSize sizeHint() const override;
    // Puts the badge shown away now, as if its time were up.
    void dismiss();

signals:
    // Its size changed: the host places it again.
    void placeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void sync();
    // Takes every copy of `badge` out of the model's list, keeping the order of the rest.
    void remove(BadgeID badge);
    void place();
    // Only a badge on show takes clicks; fading out, clicks go through.
    void syncClicks();

    AppModel& model_;
    Scheduler scheduler_;
    std::optional<BadgeID> shown_;
    std::function<void()> cancel_;
    SpringValue* presence_;
    // The badge painted: the one shown, or while fading out the last one.
    std::optional<BadgeID> drawn_;
};
