#pragma once
#include <QColor>
#include <QObject>

#include <thread>

class QWidget;

// A window's first frame is painted into a backing store that has never been written: every one of its
// pages is a fresh page the system hands out at the first write, which on a virtual machine costs more than
// painting the whole frame. This makes the window's native window and its backing store at the window's
// present size and fills the store with `color` on a thread of its own, beside whatever the GUI thread does
// until the window is first exposed. The fill is waited for before anything can paint into or replace the
// store: at the window's first expose or update, when its native surface goes, or when this goes.
class BackingStorePrefill : public QObject {
public:
    BackingStorePrefill(QWidget* window, QColor color);
    ~BackingStorePrefill() override;

    // Waits for the fill; true when a store was filled (false when the platform has none to fill).
    bool finish();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::jthread fill_;
    bool started_ = false;
};
