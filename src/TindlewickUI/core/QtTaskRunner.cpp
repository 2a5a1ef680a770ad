#include "core/QtTaskRunner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace {

QThreadPool* sharedPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setExpiryTimeout(30000);
        // A program that ends by returning from main (the helper, the tests) waits here, as the application
        // goes, for the jobs still running: after it the process's statics are destroyed under them.
        qAddPostRoutine([] { sharedPool()->waitForDone(); });
        return p;
    }();
    return pool;
}

int queuePriority(TaskPriority priority) {
    switch (priority) {
    case TaskPriority::userInitiated: return 2;
    case TaskPriority::normal: return 1;
    case TaskPriority::utility: return 0;
    }
    return 1;
}

class QtRepeatingTask : public RepeatingTask {
public:
    QtRepeatingTask(QObject* context, std::chrono::milliseconds interval, TaskRunner::Job fn)
        : timer_(new QTimer(context)) {
        timer_->setInterval(interval);
        QObject::connect(timer_, &QTimer::timeout, timer_, std::move(fn));
        timer_->start();
    }
    ~QtRepeatingTask() override { stop(); }
    void stop() override {
        if (timer_) {
            timer_->stop();
            timer_->deleteLater();
            timer_ = nullptr;
        }
    }

private:
    QPointer<QTimer> timer_;
};

// A job posted to the GUI thread at the lowest priority: a widget's repaint is posted at that priority too,
// so one asked for before the job is painted first.
class LateJob : public QEvent {
public:
    explicit LateJob(TaskRunner::Job job) : QEvent(type()), job_(std::move(job)) {}
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    void run() { job_(); }

private:
    TaskRunner::Job job_;
};

class LateJobs : public QObject {
public:
    using QObject::QObject;
    bool event(QEvent* e) override {
        if (e->type() != LateJob::type()) return QObject::event(e);
        static_cast<LateJob*>(e)->run();
        return true;
    }
};

} // namespace

QtTaskRunner::QtTaskRunner() : pool_(sharedPool()), mainContext_(new QObject), lateJobs_(new LateJobs) {}

QtTaskRunner::~QtTaskRunner() {
    delete lateJobs_;
    delete mainContext_;
}

void QtTaskRunner::prepareThreads(int count) {
    struct Gathering {
        std::mutex mutex;
        std::condition_variable arrived;
        int waiting = 0;
    };
    count = std::min(count, pool_->maxThreadCount() - pool_->activeThreadCount());
    if (count <= 0) return;
    // Each job waits for the others, so the pool finds no thread free and starts a new one for each.
    auto gathering = std::make_shared<Gathering>();
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
    for (int i = 0; i < count; ++i)
        pool_->start([gathering, count, until] {
            std::unique_lock lock(gathering->mutex);
            if (++gathering->waiting == count) gathering->arrived.notify_all();
            gathering->arrived.wait_until(lock, until, [&] { return gathering->waiting >= count; });
        });
}

void QtTaskRunner::background(TaskPriority priority, Job job) {
    pool_->start(std::move(job), queuePriority(priority));
}

void QtTaskRunner::longRunning(Job job) { std::thread(std::move(job)).detach(); }

void QtTaskRunner::toMain(Job fn) {
    // Posted to the application object, which outlives every runner, so a worker may post after the
    // runner (and whatever it served) is gone; what `fn` touches it reaches through weak references.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) return;
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void QtTaskRunner::toMainAfterRepaints(Job fn) {
    // The receiver lives with the runner on the GUI thread; a job still waiting when the runner goes is
    // dropped with it.
    QCoreApplication::postEvent(lateJobs_, new LateJob(std::move(fn)), Qt::LowEventPriority);
}

void QtTaskRunner::afterDelay(std::chrono::milliseconds delay, Job fn) {
    QTimer::singleShot(delay, mainContext_, std::move(fn));
}

std::unique_ptr<RepeatingTask> QtTaskRunner::every(std::chrono::milliseconds interval, Job fn) {
    return std::make_unique<QtRepeatingTask>(mainContext_, interval, std::move(fn));
}
