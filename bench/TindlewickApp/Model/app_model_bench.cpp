// Timings of the application model's GUI-thread work.
//
//   app_model_bench scan TREE INDEX          scan TREE into the index file INDEX (not timed as a target)
//   app_model_bench navigate INDEX FOLDER    navigateTo the folder at path FOLDER, repeated
//   app_model_bench volume RECORDS TRASHED   refreshVolume() over an audit log of RECORDS lines of which
//                                            TRASHED items sit in the Trash, then after 10-record appends
//   app_model_bench search INDEX TEXT...     type each TEXT one character at a time (80 ms apart) on a live
//                                            event loop: last keystroke to published hits, and the longest
//                                            gap of a 1 ms heartbeat meanwhile
//   app_model_bench hostile GIB              hostile files in the data folders: an audit log holding a line
//                                            of GIB GiB (sparse zeros) between real records, and the
//                                            desktop's recently-used.xbel as a FIFO; the model starts (its
//                                            audit read), loads the history and looks for old files (a 60 MB
//                                            file of 2020 in the home folder, so the list is read): the
//                                            longest gap of a 1 ms heartbeat from the model's start until all
//                                            three are published (the start itself timed apart)
//
// Run it with HOME and the XDG folders pointing at a scratch folder: the model reads and writes its
// preferences, audit log and Trash there. Prints "key value" lines that bench/app_model_bench.sh reads.
#include "Model/AppModel.h"

#include "audit/AuditLog.h"
#include "core/QtTaskRunner.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"
#include "util/UtcDate.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The benchmark puts an index in place the way installing one does.
struct AppModelTestAccess {
    static void setIndex(AppModel& model, std::shared_ptr<Index> index) { model.state_.index = std::move(index); }
};

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point since) {
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::unique_ptr<AppModel> makeModel() {
    return std::make_unique<AppModel>(AppServices::system(), std::make_shared<QtTaskRunner>());
}

int scan(const std::string& tree, const std::string& indexPath) {
    ScanOptions options;
    options.root = tree;
    const auto start = Clock::now();
    const ScanResult result = DiskScanner::scanResilient(options, indexPath);
    std::printf("scan_seconds %.2f\nindex_entries %llu\n", msSince(start) / 1000,
                static_cast<unsigned long long>(result.summary.entryCount));
    return result.savedToDisk ? 0 : 1;
}

int navigate(const std::string& indexPath, const std::string& folder) {
    auto model = makeModel();
    auto index = Index::open(indexPath, false);
    const auto id = index->resolve(folder);
    if (!id) {
        std::fprintf(stderr, "app_model_bench: %s is not in the index\n", folder.c_str());
        return 1;
    }
    AppModelTestAccess::setIndex(*model, index);
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        const auto start = Clock::now();
        model->navigateTo(*id);
        times.push_back(msSince(start));
    }
    std::printf("children %zu\nnavigate_ms_first %.2f\nnavigate_ms_median %.2f\nnavigate_ms_max %.2f\n",
                model->state().children.size(), times.front(), median({times.begin() + 1, times.end()}),
                *std::max_element(times.begin() + 1, times.end()));
    return 0;
}

AuditRecord record(const std::string& path, uint64_t bytes, const std::string& method) {
    AuditRecord r;
    r.id = Uuid::random();
    r.batch = Uuid::random();
    r.date = std::floor(UtcDate::now());
    r.kind = "clean";
    r.path = path;
    r.bytes = bytes;
    r.method = method;
    r.tier = "safe";
    r.status = "done";
    return r;
}

int volume(int records, int trashed) {
    const std::string folder = UserFolders::home() + "/bench-files";
    UserFolders::makeFolders(folder);
    auto log = AuditLog::standard();
    std::vector<AuditRecord> batch;
    for (int i = 0; i < trashed; ++i) {
        const std::string path = folder + "/item" + std::to_string(i);
        std::ofstream(path) << "x";
        const Trash::MoveResult moved = Trash::moveToTrash(path);
        if (!moved.ok) {
            std::fprintf(stderr, "app_model_bench: %s\n", moved.error.c_str());
            return 1;
        }
        AuditRecord r = record(path, 4096, "trash");
        r.trashedTo = moved.trashedTo;
        r.trashedInode = AuditLog::inode(moved.trashedTo);
        batch.push_back(std::move(r));
    }
    for (int i = trashed; i < records; ++i) {
        batch.push_back(record(folder + "/gone" + std::to_string(i), 1'000'000, "delete"));
        if (batch.size() == 10'000) log->append(batch), batch.clear();
    }
    log->append(batch);

    auto start = Clock::now();
    auto model = makeModel(); // its start-up refresh reads everything once
    std::printf("model_start_ms %.2f\ntrash_bytes %llu\n", msSince(start),
                static_cast<unsigned long long>(model->state().trashBytes));
    std::vector<double> times;
    for (int i = 0; i < 21; ++i) {
        start = Clock::now();
        model->refreshVolume();
        times.push_back(msSince(start));
    }
    std::printf("refresh_ms_median %.2f\nrefresh_ms_max %.2f\n", median(times),
                *std::max_element(times.begin(), times.end()));
    std::vector<double> afterAppend;
    for (int round = 0; round < 5; ++round) {
        std::vector<AuditRecord> ten;
        for (int i = 0; i < 10; ++i) ten.push_back(record(folder + "/new" + std::to_string(round * 10 + i), 1, "delete"));
        log->append(ten);
        start = Clock::now();
        model->refreshVolume();
        afterAppend.push_back(msSince(start));
    }
    std::printf("refresh_after_append_ms_median %.2f\nrefresh_after_append_ms_max %.2f\n", median(afterAppend),
                *std::max_element(afterAppend.begin(), afterAppend.end()));
    return 0;
}

int search(const std::string& indexPath, const std::vector<std::string>& texts) {
    auto model = makeModel();
    AppModelTestAccess::setIndex(*model, Index::open(indexPath, false));
    int status = 0;
    for (const std::string& text : texts) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastBeat = 0, longestGap = 0, lastKey = -1, published = -1;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longestGap = std::max(longestGap, now - lastBeat);
            lastBeat = now;
        });
        const auto connection = QObject::connect(model.get(), &AppModel::changed, [&](AppState::Field f) {
            if (f != AppState::Field::searchHits || lastKey < 0 || published >= 0) return;
            if (model->state().searchText != text) return;
            // Published for the last text; an emptying at a keystroke happens only when not searching.
            published = clock.nsecsElapsed();
            QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
        });
        heartbeat.start();
        for (size_t i = 1; i <= text.size(); ++i) {
            QTimer::singleShot(static_cast<int>(80 * i), model.get(), [&, i] {
                model->setSearchText(text.substr(0, i));
                if (i == text.size()) lastKey = clock.nsecsElapsed();
            });
        }
        QTimer::singleShot(10'000, QCoreApplication::instance(), &QCoreApplication::quit);
        QCoreApplication::exec();
        QObject::disconnect(connection);
        heartbeat.stop();
        if (published < 0) {
            std::printf("search \"%s\": no hits published within 10 s\n", text.c_str());
            status = 1;
        } else {
            std::printf("search \"%s\": hits %zu keystroke_to_hits_ms %.1f longest_gui_gap_ms %.1f\n", text.c_str(),
                        model->state().searchHits.size(), (published - lastKey) / 1e6, longestGap / 1e6);
        }
        model->setSearchText("");
    }
    return status;
}

// A log of `gib` GiB: a record, one line of zeros (a hole, so it costs no disk), then another record.
bool writeHostileLog(double gib) {
    auto log = AuditLog::standard();
    const std::string home = UserFolders::home();
    if (!log->append({record(home + "/before", 1000, "delete")}).ok()) return false;
    const int fd = ::open(log->url().c_str(), O_WRONLY);
    if (fd < 0) return false;
    const off_t size = ::lseek(fd, 0, SEEK_END);
    const bool grown = ::ftruncate(fd, size + static_cast<off_t>(gib * (1 << 30))) == 0 &&
                       ::lseek(fd, 0, SEEK_END) > 0 && ::write(fd, "\n", 1) == 1;
    ::close(fd);
    return grown && log->append({record(home + "/after", 1000, "delete")}).ok();
}

int hostile(double gib) {
    const std::string home = UserFolders::home();
    UserFolders::makeFolders(UserFolders::dataFolder());
    if (!writeHostileLog(gib)) {
        std::fprintf(stderr, "app_model_bench: cannot write the hostile audit log\n");
        return 1;
    }
    const std::string xbel = UserFolders::dataHome() + "/recently-used.xbel";
    ::unlink(xbel.c_str());
    if (::mkfifo(xbel.c_str(), 0600) != 0) {
        std::fprintf(stderr, "app_model_bench: cannot make the FIFO %s\n", xbel.c_str());
        return 1;
    }
    // One large file of 2020 in the home folder: the old-files search asks the desktop's list about it.
    UserFolders::makeFolders(home + "/old");
    const std::string oldFile = home + "/old/disc.iso";
    const int fd = ::open(oldFile.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    const bool allocated = fd >= 0 && ::posix_fallocate(fd, 0, 60'000'000) == 0;
    if (fd >= 0) ::close(fd);
    const struct timespec times[2] = {{1'580'000'000, 0}, {1'580'000'000, 0}};
    if (!allocated || ::utimensat(AT_FDCWD, oldFile.c_str(), times, 0) != 0) {
        std::fprintf(stderr, "app_model_bench: cannot make %s\n", oldFile.c_str());
        return 1;
    }
    ScanOptions options;
    options.root = home;
    options.enteredMounts = std::vector<std::string>{};
    const std::shared_ptr<Index> index = DiskScanner::scanResilient(options, UserFolders::dataFolder() + "/bench.sqlite").index;

    QElapsedTimer clock;
    clock.start();
    qint64 lastBeat = 0, longestGap = 0, longestGapEnd = 0;
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - lastBeat > longestGap) longestGap = now - lastBeat, longestGapEnd = now;
        lastBeat = now;
    });
    // The model's own start (its preferences, rules and checks) is timed apart; the heartbeat starts with
    // the reads it hands to the runner.
    const qint64 beforeModel = clock.nsecsElapsed();
    auto model = makeModel(); // its start reads the audit log on the runner
    const qint64 modelMade = clock.nsecsElapsed();
    lastBeat = modelMade;
    heartbeat.start();
    AppModelTestAccess::setIndex(*model, index);
    bool history = false, progress = false;
    qint64 done = -1;
    QObject::connect(model.get(), &AppModel::changed, [&](AppState::Field f) {
        history |= f == AppState::Field::history;
        progress |= f == AppState::Field::cleanedBytes;
        if (done < 0 && history && progress && model->state().oldFiles) {
            done = clock.nsecsElapsed();
            QTimer::singleShot(50, QCoreApplication::instance(), &QCoreApplication::quit);
        }
    });
    model->loadHistory();
    model->findOldFiles();
    QTimer::singleShot(600'000, QCoreApplication::instance(), &QCoreApplication::quit);
    QCoreApplication::exec();
    if (done < 0) {
        std::printf("hostile: not everything published within 10 minutes\n");
        return 1;
    }
    std::printf("hostile_log_gib %.2f\nhistory_batches %zu\nhistory_damaged_lines %llu\nold_files %zu\n"
                "model_start_ms %.1f\nall_published_ms %.1f\nhostile_longest_gui_gap_ms %.1f\n"
                "longest_gap_ended_at_ms %.1f\n",
                gib, model->state().history.size(),
                static_cast<unsigned long long>(model->state().historyDamagedLines), model->state().oldFiles->size(),
                (modelMade - beforeModel) / 1e6, done / 1e6, longestGap / 1e6, longestGapEnd / 1e6);
    model->waitForRemovalWork();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "scan") return scan(args[1], args[2]);
    if (args.size() == 3 && args[0] == "navigate") return navigate(args[1], args[2]);
    if (args.size() == 3 && args[0] == "volume") return volume(std::stoi(args[1]), std::stoi(args[2]));
    if (args.size() >= 3 && args[0] == "search") return search(args[1], {args.begin() + 2, args.end()});
    if (args.size() == 2 && args[0] == "hostile") {
        // As the program does: the pool's reads may still run, so no static object is destroyed under them.
        const int status = hostile(std::stod(args[1]));
        std::fflush(stdout);
        std::quick_exit(status);
    }
    std::fprintf(stderr, "usage: app_model_bench scan TREE INDEX | navigate INDEX FOLDER | volume RECORDS TRASHED |"
                         " search INDEX TEXT... | hostile GIB\n");
    return 2;
}
