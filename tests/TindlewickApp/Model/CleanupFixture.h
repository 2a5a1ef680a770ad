#pragma once
// A model over a real home folder with a few cleanable things, an index scanned from it, the real audit
// log and Trash of the private data folder, and fakes for the running-program and open-file checks.
#include "ModelFixture.h"

#include "analysis/Suggester.h"
#include "platform/Trash.h"
#include "platform/UserFolders.h"
#include "scan/DiskScanner.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <vector>

// A suggestion of the given entry id, tier and size.
inline Suggestion suggested(int64_t id, SafetyTier tier, uint64_t bytes) {
    Suggestion s;
    s.entry.id = id;
    s.classification.tier = tier;
    s.bytes = bytes;
    return s;
}

// A manual runner whose background jobs wait until the test runs them, in any order.
class HeldRunner : public ManualTaskRunner {
public:
    void background(TaskPriority, Job job) override { held.push_back(std::move(job)); }
    void runHeld(size_t at) {
        Job job = std::move(held.at(at));
        job();
    }
    std::vector<Job> held;
};

class CleanupFixture : public ModelFixture {
protected:
    std::string homePath = dir / "home";
    std::vector<std::vector<std::string>> commandsRun;
    std::set<std::string> missingPrograms; // command programs that count as not installed
    std::function<Trash::EmptyResult()> emptyTrash; // empty: the real emptying
    std::optional<uint64_t> suggestionMinBytes;     // the model's analyses offer nothing smaller; none: the program's

    // The user's rules: "~/junk" and "~/logs/old.log" go to the Trash.
    void writeRules() {
        std::ofstream(UserFolders::dataFile("rules.json")) << R"([
          {"id":"t.junk","name":"Junk","description":"Junk.","tier":"safe","paths":["~/junk"],"group":"Junk"},
          {"id":"t.log","name":"Old log","description":"Log.","tier":"safe","paths":["~/logs/old.log"],"group":"Junk"}
        ])";
    }

    std::string write(const std::string& relative, size_t bytes) { return dir.write("home/" + relative, bytes); }

    AppServices cleanupServices() {
        AppServices s = services();
        s.isAppRunning = [](const std::string&) { return false; };
        s.runningApps = [] { return std::vector<RunningApp>{}; };
        s.openFileUsers = [](const std::string&) { return OpenFileResult{}; };
        s.runCommand = [this](const std::vector<std::string>& argv) {
            commandsRun.push_back(argv);
            return CommandResult{0, ""};
        };
        s.programInstalled = [this](const std::string& program) { return !missingPrograms.contains(program); };
        s.hook.emptyTrash = [this] { return emptyTrash ? emptyTrash() : Trash::emptyAll(); };
        if (suggestionMinBytes) s.suggestionMinBytes = suggestionMinBytes;
        return s;
    }

    std::unique_ptr<AppModel> makeCleanupModel(std::shared_ptr<ManualTaskRunner> with = nullptr) {
        std::filesystem::create_directories(UserFolders::dataFolder());
        writeRules();
        const std::shared_ptr<ManualTaskRunner> used = with ? with : runner;
        auto model = std::make_unique<AppModel>(cleanupServices(), used);
        // Past its start: the first read of the audit log, which start-up leaves to the runner, is done.
        if (auto* held = dynamic_cast<HeldRunner*>(used.get()))
            while (!held->held.empty()) {
                auto job = std::move(held->held.front());
                held->held.erase(held->held.begin());
                job();
            }
        used->runAll();
        return model;
    }

    // Scans the home folder into a new index and installs it with its suggestions, as a scan would.
    void install(AppModel& model) {
        auto index = Index::createInMemory();
        DiskScanner(ScanOptions{homePath, {}, 3, std::vector<std::string>{}}, index).run();
        AppModelTestAccess::setIndex(model, index);
        AppState& state = AppModelTestAccess::state(model);
        state.summary = index->summary();
        ++state.generation;
        Suggester suggester(index, model.classifier(), UserFolders::canonicalHome(),
                            [](const std::string&) { return std::nullopt; });
        state.report = suggester.suggestions(0, clock);
        model.navigateTo(*index->rootID());
    }

    EntryInfo entry(AppModel& model, const std::string& relative) {
        const auto& index = model.state().index;
        const auto id = index->resolve(homePath + "/" + relative);
        if (!id) throw std::runtime_error("not indexed: " + relative);
        return *index->entry(*id);
    }

    // The suggestion for a path of the home folder, if the report lists it.
    static std::optional<Suggestion> suggestion(const AppModel& model, const std::string& path) {
        if (!model.state().report) return std::nullopt;
        for (const auto& g : model.state().report->groups)
            for (const auto& s : g.items)
                if (s.path == path) return s;
        return std::nullopt;
    }

    // Plans the entries and publishes the session, then runs it in `mode` to the end.
    void planAndRun(AppModel& model, std::vector<EntryInfo> entries, RemovalMode mode = RemovalMode::trash) {
        model.beginCleanup(std::move(entries));
        runner->runAll();
        ASSERT_TRUE(model.state().session);
        model.runCleanup(mode);
        runner->runAll();
    }

    // The names in the home Trash's "files" folder.
    static std::vector<std::string> trashed() {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Trash::homeTrash() + "/files", ec))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};
