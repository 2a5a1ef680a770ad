#pragma once
#include <QAbstractButton>

#include <functional>

// One crumb: an optional chevron, then the name on a capsule (blue for the folder shown, the hover colour
// otherwise). The name is plain text, elided in its middle beyond 180 pixels. A click runs the action.
class BreadcrumbCapsule : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr double maxNameWidth = 180;

    BreadcrumbCapsule(const QString& name, bool isLast, bool showChevron, std::function<void()> action,
                      QWidget* parent = nullptr);
    const QString& name() const { return name_; }
    bool isLast() const { return isLast_; }
    bool showsChevron() const { return showChevron_; }
    // The name as drawn: shortened in its middle to the narrower of 180 pixels and the room the bar has.
    QString shownName() const;
    // The widest the whole capsule may be (the bar's width); names are shortened further to fit.
    void setMaxWidth(int width);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    bool isLast_;
    bool showChevron_;
    int maxWidth_ = QWIDGETSIZE_MAX;
};
