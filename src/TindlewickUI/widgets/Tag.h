#pragma once
#include "core/InkRef.h"

#include <QWidget>

// A capsule label: an optional symbol and the text, in black on a capsule of `color` (white unless given),
// outlined in the look's black. Always its natural size; the text is plain and never truncated.
class Tag : public QWidget {
    Q_OBJECT
public:
    explicit Tag(const QString& text, InkRef color = Ink::Name::paper, const QString& icon = QString(),
                 QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setColor(InkRef color);
    const InkRef& color() const { return color_; }
    const QString& icon() const { return icon_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void setContent(const QString& text, InkRef color, const QString& icon);
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    InkRef color_;
    QString icon_;
};
