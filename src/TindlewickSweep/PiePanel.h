#pragma once
#include "SweepPanel.h"
#include "SweepPlacement.h"
#include "core/PieModel.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <memory>

class PieView;
class X11InputCatcher;
struct xcb_connection_t;

// The floating window that holds the pie, titled "Tindlewick Sweep". On X11 it bypasses the window
// manager: placed exactly, above every window (full-screen ones too), on every workspace, in no taskbar or
// window cycle, never activated, and the first click acts. It takes the keyboard with a grab instead of
// the focus, so the program the user was in keeps its focus; when the grab is refused it activates itself
// and gives the focus back when it closes. Without a compositor the window is shaped to what the pie
// paints and the toast card, so whatever lies behind shows around and between them; the pointer, though,
// belongs to the pie on its whole disc: an invisible window of the helper beneath the panel takes it in the
// holes (the gaps between the wedges, the ring around the dial) and hands it to the pie's hit test. The
// shape is set again after every change of what shows. Elsewhere (Wayland) it is a frameless window the
// compositor places, and losing activation counts as losing the keyboard.
//
// Every reason to close goes through onClose: Escape, losing the keyboard, the backdrop, being hidden.
class PiePanel : public QWidget, public SweepPanel, public std::enable_shared_from_this<PiePanel> {
    Q_OBJECT
public:
    // A panel for one opening, owned through the shared pointer (deleted later, from the event loop).
    // `compositor`: whether the desktop composites translucent windows.
    static std::shared_ptr<PiePanel> make(const SweepPlacement& placement, double progress,
                                          std::shared_ptr<PieModel> model, bool compositor);
    ~PiePanel() override;
    // Makes the window of the next opening ahead, hidden, so a press finds it made; make() takes it. On X11
    // a panel that is done serves again; the helper makes the first one at its start.
    static void prepareSpare(bool compositor);

    // The pie's model; dropped when the panel hides.
    std::shared_ptr<PieModel> model;

    PieView* view() const { return view_; }
    // Whether the panel holds the keyboard (a grab on X11, else activation).
    bool hasKeyboard() const { return grabbed_ || active_; }

    void present() override;
    QRegion inputRegion() const override;
    // Lets go of the keyboard, then asks to close.
    void resignKey() override;
    void fadeOut(int milliseconds) override;
    void hideNow() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit PiePanel(bool compositor);
    // Gives the window its title, place and pie.
    void arm(const SweepPlacement& placement, double progress, std::shared_ptr<PieModel> model);
    // Drops the pie, its model and title of an opening that is over, so the hidden window can serve again.
    void clearOut();
    void askToClose();
    void updateMask();
    bool tryGrab();
    // A pointer step the catcher took in a hole of the shape, as if it had reached the pie.
    void pointerInHole(QEvent::Type type, QPoint global);
    void grabOrFallBack();
    void letGo();
    void activate();

    PieView* view_ = nullptr;
    bool compositor_;
    std::unique_ptr<X11InputCatcher> catcher_;  // X11 without a compositor
    xcb_connection_t* x11_ = nullptr;
    QTimer grabRetry_;
    int grabTries_ = 0;
    bool grabbed_ = false;
    bool active_ = false;        // activated: the fallback, and every platform without grabs
    bool activating_ = false;    // activation was asked for; losing it then counts
    uint32_t previousFocus_ = 0; // the X window that had the focus before the fallback took it
};
