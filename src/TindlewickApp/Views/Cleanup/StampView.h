#pragma once
#include "core/InkRef.h"

#include <QWidget>

class SpringValue;

// The result page's headline on a card that drops into place once: from tilted -26 degrees, 2.4 times the
// size and invisible, to -6 degrees, full size and opaque, on a spring (response 0.35 s, damping 0.45) that
// runs whatever the Reduce Motion setting says. The calm look shows no tilt.
class StampView : public QWidget {
    Q_OBJECT
public:
    StampView(const QString& text, InkRef fill, bool stamped, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    // Starts the drop (once); a view made stamped shows its end state at once.
    void stamp();
    // 0 before the drop, 1 once it has landed (it may overshoot on the way).
    double progress() const;
    double shownAngle() const;
    double shownScale() const;
    double shownOpacity() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSizeF cardSize() const;

    QString text_;
    InkRef fill_;
    SpringValue* drop_;
};
