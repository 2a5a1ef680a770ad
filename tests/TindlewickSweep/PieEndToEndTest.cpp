// The helper in this process on an Xvfb display with a private session bus: the real shortcut, panel, pie
// and sweep runner over a temporary home with real files, its index, the audit log and sweep.json.
#include "PiePanel.h"
#include "PieView.h"
#include "RemoteX.h"
#include "Screenshots.h"
#include "SweepProgram.h"
#include "WitnessWindow.h"
#include "audit/AuditLog.h"
#include "index/Index.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"
#include "sweep/QuickSweepSignal.h"
#include "sweep/SweepRunner.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>
#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

namespace fs = std::filesystem;

namespace PieEndToEndTest {

constexpr uint32_t ctrlKey = 0xffe3, altKey = 0xffe9, keyD = 0x64, key1 = 0x31, key3 = 0x33, keyA = 0x61,
                   returnKey = 0xff0d, escapeKey = 0xff1b;
const QString title = QStringLiteral("Tindlewick Sweep");

// Holds every sweep until released, then lets the real runner do it.
class GatedRunner : public SweepRunnerProtocol {
public:
    explicit GatedRunner(std::shared_ptr<SweepRunnerProtocol> real) : real_(std::move(real)) {}
    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot& snapshot) override {
        std::unique_lock<std::mutex> lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
        lock.unlock();
        return real_->sweep(slices, snapshot);
    }
    int64_t undo(const Uuid& batch) override { return real_->undo(batch); }
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }

private:
    std::shared_ptr<SweepRunnerProtocol> real_;
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = true;
};

class RecordingOpener : public UrlOpener {
public:
    void open(const QString& url) override { urls << url; }
    QStringList urls;
};

class PieEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(remote.connected()) << "needs an X display";
        home = UserFolders::home();
        // Two safe slices by the built-in rules, and items that need a decision.
        npm = {write(".npm/_cacache/index-v5.bin", 300'000), write(".npm/_cacache/content-v2.bin", 200'000)};
        chromium = {write(".cache/chromium/Cache_Data.bin", 150'000)};
        ScanOptions options;
        options.root = home;
        options.excluded = {home + "/.local", home + "/.config"};
        const std::string indexPath = UserFolders::dataFile("scan.sqlite");
        fs::create_directories(fs::path(indexPath).parent_path());
        const ScanSummary summary = DiskScanner(options, Index::create(indexPath)).run();
        auto index = Index::open(indexPath, true);
        auto slice = [&](const char* name, const std::vector<std::string>& paths) {
            SweepSlice s{name, "Rebuilt when needed.", 0, {}};
            for (const std::string& p : paths) {
                const auto id = index->resolve(p);
                EXPECT_TRUE(id) << p;
                const uint64_t bytes = fs::file_size(p);
                s.items.push_back(SweepItem{id.value_or(0), p, bytes});
                s.bytes += bytes;
            }
            return s;
        };
        SweepSnapshot snapshot;
        snapshot.writtenAt = double(QDateTime::currentSecsSinceEpoch());
        snapshot.scanID = summary.started;
        snapshot.reviewCount = 2;
        snapshot.slices = {slice("Developer caches & build data", npm), slice("App caches & logs", chromium)};
        snapshot.write(SweepSnapshot::standardURL());

        shared = QuickSweepSettings::openSharedSuite();
        SweepDelegate::Services services = SweepProgram::desktopServices();
        services.urlOpener = opener;
        services.makeRunner = [this]() -> std::shared_ptr<SweepRunnerProtocol> {
            runner = std::make_shared<GatedRunner>(std::make_shared<SweepRunner>(
                SweepDelegate::indexPath(), UserFolders::home(), AuditLog::standard()));
            if (holdSweeps) runner->hold();
            return runner;
        };
        services.quit = [] {};
        delegate = std::make_unique<SweepDelegate>(std::make_shared<QuickSweepSettings>(shared), services);
        ASSERT_TRUE(delegate->launch());
        ASSERT_TRUE(delegate->registered().has_value());
        dataChanged = QuickSweepSignal::dataChanged.observe([this] { ++heard; });
    }
    void TearDown() override {
        if (runner) runner->release();
        delegate.reset();
    }

    std::string write(const std::string& relative, size_t bytes) {
        const std::string path = home + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << std::string(bytes, 'x');
        return path;
    }
    static bool allExist(const std::vector<std::string>& paths) {
        return std::all_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
    }
    static bool noneExist(const std::vector<std::string>& paths) {
        return std::none_of(paths.begin(), paths.end(), [](const std::string& p) { return fs::exists(p); });
    }
    static PiePanel* shownPanel() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* panel = qobject_cast<PiePanel*>(w); panel && panel->isVisible()) return panel;
        return nullptr;
    }
    // Presses the shortcut at a point; the panel once it holds the keyboard.
    PiePanel* openAt(QPoint pointer) {
        remote.moveTo(pointer);
        remote.chord({ctrlKey, altKey, keyD});
        PiePanel* panel = nullptr;
        spinUntil([&] { return (panel = shownPanel()) && panel->hasKeyboard(); }, 5000);
        return panel;
    }
    bool panelGone(int milliseconds = 5000) {
        return spinUntil([&] { return !remote.windowGeometry(title).has_value() && !shownPanel(); }, milliseconds);
    }
    static QString toastText(PiePanel* panel) {
        QWidget* card = panel ? panel->view()->toastCard() : nullptr;
        return card ? card->findChild<QLabel*>()->text() : QString();
    }
    void clickAt(QPoint at) {
        remote.moveTo(at);
        remote.click(1);
    }
    // Everything the server made of what `remote` did so far has reached the panel, and what that set off
    // (posted events, zero-delay timers) has run: a panel that was to close on it has begun to close (its
    // model let go) by then.
    void passEverything() {
        remote.sync();
        ASSERT_TRUE(passQtXEvents());
        bool ran = false;
        QTimer::singleShot(0, [&ran] { ran = true; });
        ASSERT_TRUE(spinUntil([&ran] { return ran; }, 5000));
    }

    RemoteX remote;
    std::string home;
    std::vector<std::string> npm;
    std::vector<std::string> chromium;
    std::shared_ptr<PreferencesStore> shared;
    std::shared_ptr<RecordingOpener> opener = std::make_shared<RecordingOpener>();
    std::shared_ptr<GatedRunner> runner;
    bool holdSweeps = false;
    std::unique_ptr<SweepDelegate> delegate;
    QuickSweepSignal::Token dataChanged;
    int heard = 0;
};

// The window of an opening that is over serves the next one, with nothing of the last left on it: the next
// opening has its own model, place, picture and hold on the keyboard, and the hidden window bears no title.
TEST_F(PieEndToEnd, TheWindowOfAnOpeningServesTheNextAfresh) {
    PiePanel* first = openAt({700, 450});
    ASSERT_TRUE(first);
    QPointer<PiePanel> window = first;
    const std::weak_ptr<PieModel> firstModel = first->model;
    const std::optional<QRect> firstPlace = remote.windowGeometry(title);
    remote.chord({ctrlKey, altKey, keyD});
    ASSERT_TRUE(panelGone());
    EXPECT_EQ(remote.windowCount(title), 0);

    PiePanel* second = openAt({400, 300});
    ASSERT_TRUE(second);
    EXPECT_EQ(second, window.data());
    EXPECT_TRUE(firstModel.expired());
    ASSERT_TRUE(second->model);
    EXPECT_EQ(second->view()->model(), second->model);
    EXPECT_EQ(second->findChildren<PieView*>(Qt::FindDirectChildrenOnly).size(), 1u);
    const std::optional<QRect> place = remote.windowGeometry(title);
    ASSERT_TRUE(place);
    EXPECT_NE(place, firstPlace);
    EXPECT_EQ(place, second->geometry());
    EXPECT_EQ(remote.windowCount(title), 1);
    QImage shot;
    EXPECT_TRUE(spinUntil([&] { return (shot = remote.screenImage()).pixel(400, 300) == qRgb(255, 255, 255); }, 3000))
        << "the dial is painted";
    remote.chord({escapeKey});  // the keyboard is the second opening's
    EXPECT_TRUE(panelGone());
}

TEST_F(PieEndToEnd, AKeySweepsUndoPutsBackReturnSweepsTheRestAndThePanelLeaves) {
    PiePanel* panel = openAt({700, 450});
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(remote.windowGeometry(title), std::optional<QRect>(QRect(420, 240, 560, 530)));

    remote.chord({key1});
    ASSERT_TRUE(spinUntil([&] { return noneExist(npm) && panel->model && !panel->model->busy(); }, 30000));
    EXPECT_TRUE(allExist(chromium));
    const QString freed = toastText(panel);
    EXPECT_TRUE(freed.startsWith("Freed ") && freed.endsWith(" \u00B7 in the Trash")) << freed.toStdString();
    for (const std::string& p : npm)
        EXPECT_TRUE(fs::exists(UserFolders::dataHome() + "/Trash/files/" + fs::path(p).filename().string())) << p;
    std::set<std::string> batches;
    for (const AuditRecord& r : AuditLog::standard()->records()) batches.insert(r.batch.toString());
    EXPECT_EQ(batches.size(), 1u);
    const auto reduced = SweepSnapshot::read(SweepSnapshot::standardURL());
    ASSERT_TRUE(reduced);
    ASSERT_EQ(reduced->slices.size(), 1u);
    EXPECT_EQ(reduced->slices[0].name, "App caches & logs");
    EXPECT_TRUE(spinUntil([&] { return heard >= 1; }, 3000)) << "the main program is told";
    QImage shot = remote.screenImage();
    shot.save(QString::fromStdString(screenshotPath("pie-xvfb-swept.png")));

    // Undo, clicked on screen. Hovering a slice first restarts the wait before the panel leaves.
    remote.moveTo({700, 330});
    ASSERT_TRUE(spinUntil([&] { return panel->model && panel->model->hovered().has_value(); }, 3000));
    QAbstractButton* undo = nullptr;
    for (QAbstractButton* b : panel->view()->toastCard()->findChildren<QAbstractButton*>())
        if (b->text() == "Undo") undo = b;
    ASSERT_NE(undo, nullptr);
    clickAt(undo->mapToGlobal(undo->rect().center()));
    ASSERT_TRUE(spinUntil([&] { return allExist(npm); }, 5000));
    // The put-back job raises the flag once the restore is recorded, a moment after the files are back.
    EXPECT_TRUE(spinUntil([&] { return QuickSweepSettings(shared).needsRescan(); }, 5000));

    // Return sweeps what is left; three seconds on the panel leaves.
    remote.chord({returnKey});
    ASSERT_TRUE(spinUntil([&] { return noneExist(chromium) && panel->model && !panel->model->busy(); }, 30000))
        << "shown " << (shownPanel() != nullptr) << " model " << (panel->model != nullptr) << " toast "
        << toastText(panel).toStdString() << " keyboard " << panel->hasKeyboard();
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(panelGone(8000));
    EXPECT_GE(clock.elapsed(), 2500);
}

TEST_F(PieEndToEnd, EscapeAndAClickOutsideClose) {
    WitnessWindow below(QRect(0, 0, 1440, 900));
    ASSERT_TRUE(below.ok());
    ASSERT_NE(openAt({700, 450}), nullptr);
    remote.chord({escapeKey});
    EXPECT_TRUE(panelGone());

    ASSERT_NE(openAt({700, 450}), nullptr);
    below.poll();
    const int before = below.buttonPresses;
    clickAt({100, 100});
    EXPECT_TRUE(panelGone());
    below.poll();
    EXPECT_EQ(below.buttonPresses, before + 1) << "the click went on to the window below";

    // The pie's own backdrop, outside its disc, is not the panel's without a compositor.
    ASSERT_NE(openAt({700, 450}), nullptr);
    clickAt({430, 250});
    EXPECT_TRUE(panelGone());
    // A click in the ring between the dial and the wedges keeps it.
    ASSERT_NE(openAt({700, 450}), nullptr);
    PiePanel* kept = shownPanel();
    clickAt({774, 450});
    passEverything();
    EXPECT_EQ(shownPanel(), kept);
    EXPECT_TRUE(kept && kept->model) << "not closing";
}

// With no compositor (as here) the panel is shaped to the pie: what lies behind it stays live outside the
// painted disc, with no old picture of it anywhere.
TEST_F(PieEndToEnd, WithoutACompositorWhatIsBehindThePieStaysLive) {
    WitnessWindow below(QRect(0, 0, 1440, 900));
    ASSERT_TRUE(below.ok());
    below.paintStripes(0xffffff, 0xdddddd, 12);
    PiePanel* panel = openAt({700, 450});
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return remote.screenImage().pixel(700, 450) != qRgb(0, 0, 0); }, 3000));
    remote.screenImage().save(QString::fromStdString(screenshotPath("pie-xvfb-shaped-before.png")));

    // The program behind repaints: new stripes, another colour.
    const QRgb blue = qRgb(0x33, 0x66, 0xcc), yellow = qRgb(0xff, 0xdd, 0x55);
    below.paintStripes(0x3366cc, 0xffdd55, 10); // drawn once it returns
    passEverything();                             // and the pie has seen whatever that made it see
    const QImage shot = remote.screenImage();
    shot.save(QString::fromStdString(screenshotPath("pie-xvfb-shaped-window-behind-changed.png")));
    auto rgb = [&](QPoint at) { return shot.pixel(at) & 0xffffff; };
    auto behind = [&](QPoint at) { return ((at.y() / 10) % 2 ? yellow : blue) & 0xffffff; };
    // Inside the panel's frame (420,240 560x530) but off the pie: the corners, the strip for the toast,
    // and just beyond the wedges' rim (radius 186 and its shadow) on every side.
    const std::vector<QPoint> offPie = {{425, 245}, {975, 245}, {425, 765}, {975, 765}, {700, 250},
                                        {700, 450 - 196}, {700 - 196, 450}, {700 + 200, 450}, {700, 450 + 200},
                                        {560, 300}, {840, 600}};
    for (QPoint at : offPie) EXPECT_EQ(rgb(at), behind(at)) << at.x() << "," << at.y();
    // The pie itself is still there: the dial's white middle.
    EXPECT_EQ(rgb({700, 450}), 0xffffffu);
    EXPECT_NE(rgb({812, 385}), behind({812, 385})) << "the first wedge, at two o'clock";
    remote.chord({escapeKey});
    EXPECT_TRUE(panelGone());
}

// Without a compositor the holes of the pie's shape (the gaps between the wedges, the ring around the dial)
// show the window behind, but the pointer there is the pie's: over a gap it hovers the slice, a click
// there sweeps it, a click in the ring just outside the dial does nothing, a click in the ring's outer part
// is the slice's; none reaches the window behind or closes the pie.
TEST_F(PieEndToEnd, NoClickGoesThroughThePie) {
    WitnessWindow below(QRect(0, 0, 1440, 900));
    ASSERT_TRUE(below.ok());
    below.paintStripes(0x3366cc, 0xffdd55, 10);
    PiePanel* panel = openAt({700, 450});
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(spinUntil([&] { return remote.screenImage().pixel(700, 450) == qRgb(255, 255, 255); }, 3000));
    const std::vector<PieSliceLayout> slices = panel->model->slices();
    ASSERT_GE(slices.size(), 3u);
    const QPointF centre = panel->view()->mapToGlobal(panel->view()->pieCentre());
    auto at = [&](double degrees, double distance) {
        const double a = degrees * 3.14159265358979 / 180;
        return (centre + QPointF(distance * std::sin(a), -distance * std::cos(a))).toPoint();
    };
    auto sliceAt = [&](double degrees) {
        for (const PieSliceLayout& s : slices)
            if (s.startAngle <= degrees && degrees < s.endAngle) return std::optional<int>(s.id);
        return std::optional<int>();
    };
    const QImage shot = remote.screenImage();
    shot.save(QString::fromStdString(screenshotPath("pie-xvfb-holes.png")));
    auto behind = [&](QPoint p) { return ((p.y() / 10) % 2 ? qRgb(0xff, 0xdd, 0x55) : qRgb(0x33, 0x66, 0xcc)); };
    // The gap at twelve o'clock, before the first slice, and the ring up left: holes clear of the shadows,
    // which fall right and down.
    ASSERT_EQ(slices[0].startAngle, 0);
    const QPoint gap = at(0.6, 170), ring = at(315, 75), ringOuter = at(315, 78);
    ASSERT_EQ(shot.pixel(gap), behind(gap)) << "the gap shows what is behind";
    ASSERT_EQ(shot.pixel(ring), behind(ring)) << "the ring shows what is behind";
    below.poll();
    const int pressesBefore = below.buttonPresses;

    remote.moveTo(gap);
    EXPECT_TRUE(spinUntil([&] { return panel->model && panel->model->hovered() == slices[0].id; }, 2000));
    remote.moveTo(ringOuter);
    EXPECT_TRUE(spinUntil([&] { return panel->model && panel->model->hovered() == sliceAt(315); }, 2000));

    clickAt(ring);
    passEverything();
    EXPECT_EQ(shownPanel(), panel) << "a click in the dead ring keeps the pie";
    EXPECT_TRUE(panel->model) << "not closing";
    EXPECT_TRUE(allExist(npm) && allExist(chromium)) << "and sweeps nothing";

    clickAt(gap);
    EXPECT_TRUE(spinUntil([&] { return noneExist(npm); }, 30000)) << "a click in the gap sweeps the slice";
    EXPECT_TRUE(allExist(chromium));
    EXPECT_EQ(shownPanel(), panel);
    below.poll();
    EXPECT_EQ(below.buttonPresses, pressesBefore) << "no click reached the window behind";
    remote.chord({escapeKey});
    EXPECT_TRUE(panelGone());
}

// The first movement of the pointer after the pie opens under it hovers a slice, each time it opens.
TEST_F(PieEndToEnd, TheFirstPointerMovementAfterOpeningHovers) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        PiePanel* panel = openAt({700, 450});
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->model->hovered().has_value());
        remote.moveTo({700 + (round % 2 ? 60 : -60), 330});
        EXPECT_TRUE(spinUntil([&] { return panel->model && panel->model->hovered().has_value(); }, 2000));
        remote.chord({escapeKey});
        ASSERT_TRUE(panelGone());
    }
}

// Opened near the top-left corner the pie is pulled in, so the pointer rests over a slice (clear of the
// gaps between slices) from the start: the first small move hovers it, without leaving and entering the
// panel first.
TEST_F(PieEndToEnd, APointerRestingOverASliceHoversOnItsFirstSmallMove) {
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        const QPoint rest(100 + 10 * round, 40);
        PiePanel* panel = openAt(rest);
        ASSERT_NE(panel, nullptr);
        ASSERT_FALSE(panel->model->hovered().has_value());
        remote.moveTo(rest + QPoint(round % 2 ? 2 : -1, 1));
        EXPECT_TRUE(spinUntil([&] { return panel->model && panel->model->hovered().has_value(); }, 3000));
        remote.chord({escapeKey});
        ASSERT_TRUE(panelGone());
    }
}

TEST_F(PieEndToEnd, AClickOutsideMidSweepLetsGoOfTheKeyboardButKeepsThePanel) {
    WitnessWindow below(QRect(0, 0, 1440, 900));
    ASSERT_TRUE(below.ok());
    holdSweeps = true;
    PiePanel* panel = openAt({700, 450});
    ASSERT_NE(panel, nullptr);
    remote.chord({key1});
    ASSERT_TRUE(spinUntil([&] { return panel->model && panel->model->busy(); }, 3000));
    clickAt({100, 100});
    spinUntil([&] { return !panel->hasKeyboard(); }, 3000);
    EXPECT_FALSE(panel->hasKeyboard());
    EXPECT_NE(shownPanel(), nullptr) << "no closing while a sweep runs";
    below.poll();
    const int keys = below.keyPresses;
    remote.chord({keyA});
    spinUntil([&] { below.poll(); return below.keyPresses > keys; }, 3000);
    EXPECT_EQ(below.keyPresses, keys + 1) << "typing reaches the other window";

    // A click on the pie takes the keyboard again.
    clickAt({774, 450});
    EXPECT_TRUE(spinUntil([&] { return panel->hasKeyboard(); }, 3000));
    runner->release();
    EXPECT_TRUE(spinUntil([&] { return noneExist(npm); }, 30000));
    EXPECT_TRUE(panelGone(8000));
}

TEST_F(PieEndToEnd, WithTheKeyboardHeldElsewhereThePanelTakesTheFocusAndGivesItBack) {
    WitnessWindow other(QRect(0, 0, 1440, 900));
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(other.focused());
    ASSERT_TRUE(other.grabKeyboard());
    remote.moveTo({700, 450});
    delegate->press();  // the shortcut cannot reach the helper while another program holds the keyboard
    PiePanel* panel = nullptr;
    ASSERT_TRUE(spinUntil([&] { return (panel = shownPanel()) && panel->hasKeyboard(); }, 5000));
    EXPECT_FALSE(other.focused());
    other.ungrabKeyboard();
    remote.chord({escapeKey});
    EXPECT_TRUE(panelGone());
    EXPECT_TRUE(spinUntil([&] { return other.focused(); }, 3000)) << "the focus went back";
}

TEST_F(PieEndToEnd, TheNeedsCallSliceHandsOverAndCloses) {
    ASSERT_NE(openAt({700, 450}), nullptr);
    remote.chord({key3});
    EXPECT_TRUE(panelGone());
    EXPECT_EQ(opener->urls, QStringList{"tindlewick://needs-your-call"});
    EXPECT_TRUE(allExist(npm) && allExist(chromium));
}

}  // namespace PieEndToEndTest
