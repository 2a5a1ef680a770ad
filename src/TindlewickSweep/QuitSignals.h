#pragma once
#include "util/UniqueFd.h"

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM and SIGINT as a call on the GUI thread: the signal handler only writes a byte into a socket pair,
// whose other end wakes the event loop. One object per process.
class QuitSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; `onSignal` runs from the event loop after each SIGTERM or SIGINT.
    explicit QuitSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~QuitSignals() override;

    // False when the socket pair or the handlers could not be set up.
    bool installed() const { return notifier_ != nullptr; }

private:
    void readable();

    UniqueFd readEnd_;
    UniqueFd writeEnd_;
    QSocketNotifier* notifier_ = nullptr;
    std::function<void()> onSignal_;
};
