#pragma once
#include "Model/AppModel.h"
#include "TempDir.h"

#include "core/ManualTaskRunner.h"
#include "core/Style.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Reaches the model's private state where a test must put something in place that another operation
// would (an installed index).
struct AppModelTestAccess {
    static void setIndex(AppModel& model, std::shared_ptr<Index> index) { model.state_.index = std::move(index); }
    // The state as the model's own operations write it (report, generation, lists).
    static AppState& state(AppModel& model) { return model.state_; }
    static void dropFromLists(AppModel& model, const std::set<int64_t>& ids) { model.dropFromLists(ids); }
    // Installs an index as a finished scan does.
    static void install(AppModel& model, std::shared_ptr<Index> index) { model.install(index, *index->rootID()); }
};

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

// A model over a private home, data and config folder per test, a manual task runner and fakes for the
// clock, the volume, the access check, the login item's system, the signals and the window hook.
class ModelFixture : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv home{"HOME", dir.mkdir("home")};
    ScopedEnv dataHome{"XDG_DATA_HOME", dir.mkdir("data")};
    ScopedEnv configHome{"XDG_CONFIG_HOME", dir.mkdir("config")};
    std::shared_ptr<ManualTaskRunner> runner = std::make_shared<ManualTaskRunner>();

    double clock = 1'800'000'000;
    DiskScanner::VolumeStats volume{500'000'000'000, 100'000'000'000, 100'000'000'000};
    bool access = true;
    bool sandbox = false;
    bool helperRunning = false;
    std::vector<std::string> launched;
    int quitRequests = 0;
    std::vector<QuickSweepSignal> posts;
    // What the model observes of the helper: the settings-changed handlers and the presence watchers.
    std::vector<std::function<void()>> settingsObservers;
    std::vector<std::function<void(bool)>> presenceWatchers;
    std::vector<Rgb> windowColors;
    int accessSettingsOpened = 0;
    bool accessSettingsKnown = true;  // whether the desktop's access settings open

    void SetUp() override { Style::resetForTesting(); }
    void TearDown() override { Style::resetForTesting(); }

    std::string autostart() const { return dir / "config/autostart"; }
    std::string appDir() const { return dir / "bin"; }

    LoginItem::Environment loginEnvironment() {
        LoginItem::Environment e;
        e.autostartFolder = autostart();
        e.applicationDir = appDir();
        e.helperRunning = [this] { return helperRunning; };
        e.launch = [this](const std::string& program) { launched.push_back(program); };
        e.askHelperToQuit = [this] { ++quitRequests; };
        return e;
    }

    AppServices services() {
        AppServices s = AppServices::system();
        s.now = [this] { return clock; };
        s.monotonicNow = [this] { return clock; };
        s.volumeStats = [this](const std::string&) { return volume; };
        s.fullDiskAccess = [this] { return access; };
        s.inSandbox = [this] { return sandbox; };
        s.loginItem = loginEnvironment();
        s.post = [this](QuickSweepSignal signal) { posts.push_back(signal); };
        s.observe = [this](QuickSweepSignal signal, std::function<void()> handler) {
            if (signal == QuickSweepSignal::settingsChanged) settingsObservers.push_back(std::move(handler));
            return QuickSweepSignal::Token{};
        };
        s.watchHelper = [this](std::function<void(bool)> handler) {
            presenceWatchers.push_back(std::move(handler));
            return QuickSweepSignal::Token{};
        };
        s.hook.applyWindowColor = [this](Rgb colour) { windowColors.push_back(colour); };
        s.settleInterrupted = nullptr; // its own test turns it on
        s.hook.openAccessSettings = [this] {
            ++accessSettingsOpened;
            return accessSettingsKnown;
        };
        return s;
    }

    // A model past its start: the first read of the audit log, which start-up leaves to the runner, is done.
    std::unique_ptr<AppModel> makeModel() {
        auto model = std::make_unique<AppModel>(services(), runner);
        runner->runAll();
        return model;
    }

    // The helper comes or goes, as the bus tells it.
    void helperPresence(bool running) {
        helperRunning = running;
        for (const auto& watcher : presenceWatchers) watcher(running);
    }
    // The settings-changed signal arrives (the model's handler hands it to the GUI thread).
    void settingsSignal() {
        for (const auto& handler : settingsObservers) handler();
        runner->runAll();
    }

    // The program's own preferences, as the model opens them.
    std::shared_ptr<PreferencesStore> ownPreferences() {
        return std::make_shared<PreferencesStore>(AppServices::ownSuiteName);
    }
};

// Records every announcement of a model.
class FieldLog {
public:
    explicit FieldLog(AppModel& model)
        : connection_(QObject::connect(&model, &AppModel::changed, &model,
                                       [this](AppState::Field f) { fields.push_back(f); })) {}
    ~FieldLog() { QObject::disconnect(connection_); }
    FieldLog(const FieldLog&) = delete;
    FieldLog& operator=(const FieldLog&) = delete;

    std::vector<AppState::Field> fields;
    int count(AppState::Field f) const { return static_cast<int>(std::count(fields.begin(), fields.end(), f)); }

private:
    QMetaObject::Connection connection_;
};
