// The D-Bus side of QuickSweepSignal: posting and observing session-bus signals with QtDBus.
#include "QuickSweepSignalBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QPointer>
#include <QStringListModel>
#include <QThread>

#include <mutex>

namespace {

// What a receiver calls; shared between the receiver (on its thread) and the token (anywhere).
struct HandlerState {
    std::recursive_mutex lock;  // held while the handler runs, so dropping the token waits for it
    std::function<void()> handler;
};

// The object QtDBus calls for each arriving signal. QtDBus calls a receiver's slot by name through its
// meta-object; to do without moc (a new moc'd source does not build in an existing build folder), the
// receiver borrows a virtual no-argument slot that QtCore already declares, QAbstractItemModel::revert(),
// and overrides it. The model itself is never used as a model.
class SignalReceiver : public QStringListModel {
public:
    explicit SignalReceiver(std::shared_ptr<HandlerState> state) : state_(std::move(state)) {}

    static const char* slot() { return SLOT(revert()); }

    void revert() override {
        std::lock_guard<std::recursive_mutex> guard(state_->lock);
        if (!state_->handler) return;
        auto handler = state_->handler;  // a copy: the handler may drop its own token
        handler();
    }

private:
    std::shared_ptr<HandlerState> state_;
};

// Where receivers live when the observing thread has no Qt event loop. Started on first use and kept for
// the life of the process (never destroyed, so no running thread is torn down at exit).
QThread* deliveryThread() {
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("QuickSweepSignal delivery"));
        t->start();
        return t;
    }();
    return thread;
}

QString path() { return QString::fromLatin1(QuickSweepSignal::objectPath); }
QString interface() { return QString::fromLatin1(QuickSweepSignal::interfaceName); }
QString member(QuickSweepSignal signal) { return QString::fromStdString(signal.memberName()); }

// Ends one observation when the last copy of its token goes.
struct Observation {
    std::shared_ptr<HandlerState> state;
    QDBusConnection bus{QString()};
    QString member;
    QPointer<SignalReceiver> receiver;

    ~Observation() {
        {
            std::lock_guard<std::recursive_mutex> guard(state->lock);
            state->handler = nullptr;
        }
        if (!receiver) return;
        bus.disconnect(QString(), path(), interface(), member, receiver.data(), SignalReceiver::slot());
        if (receiver->thread() == QThread::currentThread())
            delete receiver.data();
        else
            receiver->deleteLater();
    }
};

void post(QDBusConnection bus, QuickSweepSignal signal) {
    if (!bus.isConnected()) return;
    bus.send(QDBusMessage::createSignal(path(), interface(), member(signal)));
}

QuickSweepSignal::Token observe(QDBusConnection bus, QuickSweepSignal signal, std::function<void()> handler) {
    auto state = std::make_shared<HandlerState>();
    state->handler = std::move(handler);
    auto observation = std::make_shared<Observation>();
    observation->state = state;
    observation->bus = bus;
    observation->member = member(signal);
    if (!bus.isConnected()) return observation;

    auto* receiver = new SignalReceiver(state);
    // A thread with a Qt event dispatcher runs (or will run) a Qt event loop: deliver there. Any other
    // thread may never process events, so its handlers go to the delivery thread.
    if (!QThread::currentThread()->eventDispatcher()) receiver->moveToThread(deliveryThread());
    if (!bus.connect(QString(), path(), interface(), observation->member, receiver, SignalReceiver::slot())) {
        receiver->deleteLater();
        return observation;
    }
    observation->receiver = receiver;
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
