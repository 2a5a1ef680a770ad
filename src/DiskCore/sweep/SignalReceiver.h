#pragma once
// Internal to the signal layer: the object QtDBus calls, through its slot, for each arriving signal.
#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

class SignalReceiver : public QObject {
    Q_OBJECT
public:
    // What a receiver calls; shared between the receiver, the handler worker and the token.
    struct HandlerState {
        std::recursive_mutex lock;  // held while the handler runs, so dropping the token waits for it
        std::function<void()> handler;

        void call() {
            std::lock_guard<std::recursive_mutex> guard(lock);
            if (!handler) return;
            auto copy = handler;  // a copy: the handler may drop its own token
            copy();
        }
    };

    // With `viaWorker` the handler is queued for the handler worker instead of running on this
    // receiver's thread.
    void attach(std::shared_ptr<HandlerState> state, bool viaWorker);
    void detach();

    // The receiver whose handler runs on this thread right now, if any.
    static thread_local SignalReceiver* delivering;

public slots:
    void deliver();

private:
    std::mutex lock_;
    std::shared_ptr<HandlerState> state_;
    bool viaWorker_ = false;
};
