#pragma once
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The two notifications the main program and the Quick Sweep helper send each other. They carry no data:
// settingsChanged (the shared Quick Sweep settings were edited) and dataChanged (the index, the sweep
// snapshot or the Trash changed; reload).
//
// On Linux they travel as D-Bus signals on the session bus: object path "/com/tindlewick/sweep",
// interface "com.tindlewick.sweep", member "settingsChanged" or "dataChanged", no arguments. A post reaches
// every observer of the user's session, the poster's own observers included. Without a session bus,
// posting and observing do nothing.
//
// Threads. post() may be called from any thread. A handler passed to observe() runs:
//  - on the observing thread, from its Qt event loop, when observe() is called on a thread with a Qt event
//    loop while a QCoreApplication/QApplication exists (in the programs: the GUI thread, after the
//    application object is made). The handler runs only while that loop runs and may touch that thread's
//    state directly;
//  - otherwise on the signal layer's own handler thread (one plain thread, handlers one at a time in
//    arrival order). Such a handler must hop to the thread that owns the state it touches, e.g. with
//    QMetaObject::invokeMethod(qApp, ..., Qt::QueuedConnection).
// Either way handlers may post, observe and drop tokens. When observe() returns, the observation is in
// force at the bus: any post made afterwards, by any program, reaches it. Each arriving signal calls each
// live handler once.
class QuickSweepSignal {
public:
    enum class Kind { settingsChanged, dataChanged };

    static const QuickSweepSignal settingsChanged;
    static const QuickSweepSignal dataChanged;

    constexpr QuickSweepSignal(Kind kind) : kind_(kind) {}

    Kind kind() const { return kind_; }
    // "com.tindlewick.sweep.settingsChanged" / "com.tindlewick.sweep.dataChanged".
    std::string rawValue() const;
    // The signal with exactly that name (case included), or nothing.
    static std::optional<QuickSweepSignal> fromRawValue(std::string_view rawValue);

    // The D-Bus member name: "settingsChanged" / "dataChanged".
    std::string memberName() const;
    static constexpr const char* objectPath = "/com/tindlewick/sweep";
    static constexpr const char* interfaceName = "com.tindlewick.sweep";

    // Sends the signal. Reports nothing: a signal nobody observes is simply lost.
    void post() const;

    // Keeps an observation alive; dropping the last copy ends it (a handler already running on another
    // thread is waited for, unless the token is dropped from inside the handler itself).
    using Token = std::shared_ptr<void>;
    // Calls `handler` on every arrival of this signal, for as long as the token is kept.
    [[nodiscard]] Token observe(std::function<void()> handler) const;

    bool operator==(const QuickSweepSignal&) const = default;

private:
    Kind kind_;
};

inline constexpr QuickSweepSignal QuickSweepSignal::settingsChanged{QuickSweepSignal::Kind::settingsChanged};
inline constexpr QuickSweepSignal QuickSweepSignal::dataChanged{QuickSweepSignal::Kind::dataChanged};

template <>
struct std::hash<QuickSweepSignal> {
    size_t operator()(const QuickSweepSignal& s) const noexcept { return std::hash<int>()(static_cast<int>(s.kind())); }
};
