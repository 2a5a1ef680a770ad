#pragma once
#include <QAbstractButton>

// An on/off switch with a text before it. It shows what it is told (setOn) and only reports clicks and
// Space: the owner decides what the switch shows afterwards.
class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(const QString& text, QWidget* parent = nullptr);
    bool isOn() const { return on_; }
    void setOn(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool on_ = false;
};
