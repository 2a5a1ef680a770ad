// Timings of the application model's GUI-thread work.
//
//   app_model_bench scan TREE INDEX          scan TREE into the index file INDEX (not timed as a target)
//   app_model_bench navigate INDEX FOLDER    navigateTo the folder at path FOLDER, repeated
//   app_model_bench volume RECORDS TRASHED   refreshVolume() over an audit log of RECORDS lines of which
//                                            TRASHED items sit in the Trash, then after 10-record appends
//   app_model_bench search INDEX TEXT...     type each TEXT one character at a time (80 ms apart) on a live
//                                            event loop: last keystroke to published hits, and the longest
//                                            gap of a 1 ms heartbeat meanwhile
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
#include <fstream>
#include <string>
#include <vector>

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

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 3 && args[0] == "scan") return scan(args[1], args[2]);
    if (args.size() == 3 && args[0] == "navigate") return navigate(args[1], args[2]);
    if (args.size() == 3 && args[0] == "volume") return volume(std::stoi(args[1]), std::stoi(args[2]));
    if (args.size() >= 3 && args[0] == "search") return search(args[1], {args.begin() + 2, args.end()});
    std::fprintf(stderr, "usage: app_model_bench scan TREE INDEX | navigate INDEX FOLDER | volume RECORDS TRASHED |"
                         " search INDEX TEXT...\n");
    return 2;
}
