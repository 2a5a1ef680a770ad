#pragma once
#include <QToolButton>

class Tag;

// A menu button drawn as a Tag with a chevron: borderless, the platform's menu indicator hidden, exactly
// the Tag's size. The menu opens on press; with the keyboard focus the Tag carries the focus mark.
class TagMenuButton : public QToolButton {
    Q_OBJECT
public:
    explicit TagMenuButton(QWidget* parent = nullptr);
    void setLabel(const QString& text);
    QString label() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    Tag* tag_ = nullptr;
    QWidget* mark_;
};
