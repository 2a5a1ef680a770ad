#pragma once
#include "SweepPanel.h"

#include <QWidget>

#include <memory>

// The panel's window until the pie is drawn in it: an empty frameless window titled "Tindlewick Sweep"
// that floats over everything. Escape, or losing the keyboard after having had it, asks to close it.
class StandInPanel : public QWidget, public SweepPanel, public std::enable_shared_from_this<StandInPanel> {
    Q_OBJECT
public:
    // A panel for `frame` (screen coordinates), owned through the shared pointer (deleted later, from the
    // event loop).
    static std::shared_ptr<StandInPanel> make(const QRect& frame);

    void present() override;
    QRegion inputRegion() const override;
    void resignKey() override;
    void fadeOut(int milliseconds) override;
    void hideNow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    explicit StandInPanel(const QRect& frame);
    void askToClose();

    bool hadKeyboard_ = false;
};
