// The D-Bus side of QuickSweepSignal: posting and observing session-bus signals with QtDBus.
#include "sweep/QuickSweepSignalBus.h"
#include "sweep/SignalReceiver.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using HandlerState = SignalReceiver::HandlerState;

// Runs handlers of observations that have no Qt event loop of their own, one at a time, in arrival order,
// on a plain thread of its own. Started on first use and kept for the life of the process (never
// destroyed, so no running thread is torn down at exit).
class HandlerWorker {
public:
    static HandlerWorker& shared() {
        static HandlerWorker* worker = new HandlerWorker;
        return *worker;
    }

    void enqueue(std::shared_ptr<HandlerState> state) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back(std::move(state));
        }
        wake_.notify_one();
    }

private:
    HandlerWorker() { std::thread([this] { run(); }).detach(); }

    void run() {
        for (;;) {
            std::shared_ptr<HandlerState> next;
            {
                std::unique_lock<std::mutex> guard(lock_);
                wake_.wait(guard, [this] { return !queue_.empty(); });
                next = std::move(queue_.front());
                queue_.pop_front();
            }
            next->call();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<HandlerState>> queue_;
};

} // namespace

void SignalReceiver::attach(std::shared_ptr<HandlerState> state, bool viaWorker) {
    std::lock_guard<std::mutex> guard(lock_);
    state_ = std::move(state);
    viaWorker_ = viaWorker;
}

void SignalReceiver::detach() {
    std::lock_guard<std::mutex> guard(lock_);
    state_.reset();
}

void SignalReceiver::deliver() {
    std::shared_ptr<HandlerState> state;
    bool viaWorker;
    {
        std::lock_guard<std::mutex> guard(lock_);
        state = state_;
        viaWorker = viaWorker_;
    }
    if (!state) return;
    if (viaWorker) {
        HandlerWorker::shared().enqueue(std::move(state));
    } else {
        // The handler may end its own observation, and with it this object: only the thread-local
        // mark is touched afterwards.
        SignalReceiver* outer = delivering;
        delivering = this;
        state->call();
        delivering = outer;
    }
}

thread_local SignalReceiver* SignalReceiver::delivering = nullptr;

namespace {

// Receivers that live in QtDBus's connection thread are never destroyed: destroying an object there makes
// QtDBus wait on its own thread (it hears of the object's end through a blocking queued connection) and
// hang. A receiver whose observation ended waits here to be used again. Never destroyed itself.
class IdleReceivers {
public:
    static IdleReceivers& shared() {
        static IdleReceivers* idle = new IdleReceivers;
        return *idle;
    }
    SignalReceiver* take(QThread* thread) {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = receivers_.begin(); it != receivers_.end(); ++it)
            if ((*it)->thread() == thread) {
                SignalReceiver* r = *it;
                receivers_.erase(it);
                return r;
            }
        return nullptr;
    }
    void give(SignalReceiver* receiver) {
        std::lock_guard<std::mutex> guard(lock_);
        receivers_.push_back(receiver);
    }

private:
    std::mutex lock_;
    std::vector<SignalReceiver*> receivers_;
};

// QtDBus hands each signal to the receiver's thread as a posted event, and Qt delivers posted events only
// while a QCoreApplication exists, except in QtDBus's own connection thread. So:
//  - when an application object exists and the observing thread has a Qt event dispatcher, the receiver
//    lives on the observing thread and the handler runs there, from its event loop;
//  - otherwise the receiver lives in QtDBus's connection thread (the thread of the connection's bus
//    interface object) and only queues the call for the handler worker. Handlers never run on QtDBus's
//    thread, so they may post, observe and drop tokens freely.
QThread* loopThreadOfCaller() {
    if (QCoreApplication::instance() && QThread::currentThread()->eventDispatcher()) return QThread::currentThread();
    return nullptr;
}

QString path() { return QString::fromLatin1(QuickSweepSignal::objectPath); }
QString interface() { return QString::fromLatin1(QuickSweepSignal::interfaceName); }
QString memberOf(QuickSweepSignal signal) { return QString::fromStdString(signal.memberName()); }

// Ends one observation when the last copy of its token goes.
struct Observation {
    std::shared_ptr<HandlerState> state;
    QDBusConnection bus{QString()};
    QString member;
    SignalReceiver* receiver = nullptr;
    bool viaWorker = false;

    ~Observation() {
        {
            std::lock_guard<std::recursive_mutex> guard(state->lock);
            state->handler = nullptr;
        }
        if (!receiver) return;
        bus.disconnect(QString(), path(), interface(), member, receiver, SLOT(deliver()));
        receiver->detach();
        if (viaWorker)
            IdleReceivers::shared().give(receiver);
        else if (receiver->thread() == QThread::currentThread() && SignalReceiver::delivering != receiver)
            delete receiver;
        else
            receiver->deleteLater();
    }
};

void post(QDBusConnection bus, QuickSweepSignal signal) {
    if (!bus.isConnected()) return;
    bus.send(QDBusMessage::createSignal(path(), interface(), memberOf(signal)));
}

QuickSweepSignal::Token observe(QDBusConnection bus, QuickSweepSignal signal, std::function<void()> handler) {
    auto state = std::make_shared<HandlerState>();
    state->handler = std::move(handler);
    auto observation = std::make_shared<Observation>();
    observation->state = state;
    observation->bus = bus;
    observation->member = memberOf(signal);
    if (!bus.isConnected()) return observation;

    QThread* thread = loopThreadOfCaller();
    const bool viaWorker = thread == nullptr;
    SignalReceiver* receiver = nullptr;
    if (viaWorker) {
        QDBusConnectionInterface* busInterface = bus.interface();
        if (!busInterface) return observation;
        thread = busInterface->thread();
        receiver = IdleReceivers::shared().take(thread);
    }
    if (!receiver) {
        receiver = new SignalReceiver;
        if (thread != QThread::currentThread()) receiver->moveToThread(thread);
    }
    receiver->attach(state, viaWorker);
    observation->receiver = receiver;
    observation->viaWorker = viaWorker;
    if (!bus.connect(QString(), path(), interface(), observation->member, receiver, SLOT(deliver())))
        return observation;  // the token hands the receiver back
    // One round trip to the bus: the match rule added above is in force when this returns (the bus handles
    // a connection's messages in order), so a post made anywhere afterwards reaches the new observer.
    bus.call(QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                            QStringLiteral("/org/freedesktop/DBus"),
                                            QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")),
             QDBus::Block, 5000);
    return observation;
}

QDBusConnection namedConnection(const std::string& name) {
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, QString::fromStdString(name));
}

} // namespace

void QuickSweepSignal::post() const { ::post(QDBusConnection::sessionBus(), *this); }

QuickSweepSignal::Token QuickSweepSignal::observe(std::function<void()> handler) const {
    return ::observe(QDBusConnection::sessionBus(), *this, std::move(handler));
}

void QuickSweepSignalBus::postOn(const std::string& connectionName, QuickSweepSignal signal) {
    ::post(namedConnection(connectionName), signal);
}

QuickSweepSignal::Token QuickSweepSignalBus::observeOn(const std::string& connectionName, QuickSweepSignal signal,
                                                       std::function<void()> handler) {
    return ::observe(namedConnection(connectionName), signal, std::move(handler));
}
