#pragma once
// A small world for cleaner tests: a home folder on disk, an index built from it, the fixture's own
// safety rules, a private audit log and recordable stand-ins for the system checks.
#include "audit/AuditLog.h"
#include "cleanup/Cleaner.h"
#include "index/Index.h"
#include "platform/Trash.h"
#include "rules/Classifier.h"
#include "scan/DiskScanner.h"
#include "TempDir.h"
#include "TestRules.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

// Reaches the cleaner's private per-entry check.
struct CleanerTestAccess {
    static std::variant<PlannedItem, Cleaner::Refusal> validate(const Cleaner& c, const EntryInfo& e,
                                                                const std::string& path, double now) {
        return c.validate(e, path, now);
    }
    // Runs `hook` with each target's path right before the cleaner removes it.
    static void beforeRemoving(Cleaner& c, std::function<void(const std::string&)> hook) {
        c.beforeRemoving_ = std::move(hook);
    }
};

class CleanerFixture {
public:
    TempDir t;
    std::string root;  // the scanned folder: holds the home and a folder outside it
    std::string home;
    std::shared_ptr<Index> index;
    std::shared_ptr<const Classifier> classifier;
    std::shared_ptr<AuditLog> audit;

    std::set<std::string> running;                      // names isAppRunning answers true for
    std::vector<RunningApp> apps;                       // what runningApps answers
    std::map<std::string, OpenFileResult> openFiles;    // open-file answers by path
    std::vector<std::vector<std::string>> commandsRun;  // every command handed to runCommand
    CommandResult commandAnswer{0, ""};
    std::function<void(const std::string&)> onOpenFileCheck; // runs at every open-file check, before it answers

    CleanerFixture() : root(t.path()), home(t.mkdir("home")) {
        audit = std::make_shared<AuditLog>(t / "audit.jsonl");
    }

    std::string write(const std::string& relative, size_t bytes = 100) const { return t.write(relative, bytes); }
    std::string mkdir(const std::string& relative) const { return t.mkdir(relative); }

    // The fixture's rules are described as "Rule <id>.".
    static Rule rule(std::string id, SafetyTier tier, std::vector<std::string> paths, std::vector<std::string> names = {}) {
        Rule r = testRule(std::move(id), tier, std::move(paths), std::move(names));
        r.description = "Rule " + r.id + ".";
        return r;
    }

    // The rules every test uses, plus `extra`.
    void useRules(std::vector<Rule> extra = {}) {
        std::vector<Rule> rules;
        Rule cache = rule("t.cache", SafetyTier::safe, {"~/.cache/app"});
        cache.contentsOnly = true;
        rules.push_back(cache);
        Rule keep = rule("t.keep", SafetyTier::protected_, {}, {"Cookies"});
        keep.keepInside = true;
        rules.push_back(keep);
        rules.push_back(rule("t.documents", SafetyTier::protected_, {"~/Documents"}));
        Rule editor = rule("t.editor", SafetyTier::safe, {"~/.cache/editor"});
        editor.quitApps = {"Other", "Editor"};
        rules.push_back(editor);
        Rule build = rule("t.build", SafetyTier::safe, {"~/project/build"});
        build.cleanup = CleanupMethod::command({"tool", "clean", "--all"}, "Cleans the build.");
        rules.push_back(build);
        Rule wipe = rule("t.outside.build", SafetyTier::safe, {root + "/outside/build"});
        wipe.cleanup = CleanupMethod::command({"tool", "wipe"}, "Wipes.");
        rules.push_back(wipe);
        rules.push_back(rule("t.junk", SafetyTier::safe, {"~/junk", root + "/outside/junk"}));
        Rule out = rule("t.out", SafetyTier::review, {"~/work/out"});
        out.contentsOnly = true;
        rules.push_back(out);
        rules.push_back(rule("t.out.keep", SafetyTier::protected_, {"~/work/out/keep"}));
        for (auto& r : extra) rules.push_back(std::move(r));
        classifier = std::make_shared<const Classifier>(std::move(rules), home);
    }

    // Indexes everything below `root` with the real scanner (links not followed, no mount entered).
    void scan() {
        if (!classifier) useRules();
        index = Index::createInMemory();
        ScanOptions options;
        options.root = root;
        options.enteredMounts = std::vector<std::string>{};
        DiskScanner(options, index).run();
    }

    Cleaner cleaner() {
        return Cleaner(
            index, classifier, home, audit, [this](const std::string& name) { return running.count(name) > 0; },
            [this] { return apps; },
            [this](const std::string& path) {
                if (onOpenFileCheck) onOpenFileCheck(path);
                auto it = openFiles.find(path);
                return it == openFiles.end() ? OpenFileResult{} : it->second;
            },
            [this](const std::vector<std::string>& argv) {
                commandsRun.push_back(argv);
                return commandAnswer;
            });
    }

    // The log's records without the intents a run writes before its items move, after checking that
    // each intent was completed by a later record.
    std::vector<AuditRecord> records() const {
        std::vector<AuditRecord> out;
        std::set<Uuid> open;
        for (auto& r : audit->records()) {
            if (r.kind == "intent") {
                open.insert(r.id);
                continue;
            }
            if (r.intent) {
                EXPECT_EQ(open.erase(*r.intent), 1u) << "a record completes an intent before it: " << r.path;
            }
            out.push_back(std::move(r));
        }
        EXPECT_TRUE(open.empty()) << open.size() << " intents left open";
        return out;
    }

    EntryInfo entry(const std::string& path) const {
        auto id = index->resolve(path);
        if (!id) throw std::runtime_error("not indexed: " + path);
        return *index->entry(*id);
    }

    // Sets a file's modification time (seconds since 1970).
    static void touch(const std::string& path, double mtime) {
        timespec times[2] = {{static_cast<time_t>(mtime), 0}, {static_cast<time_t>(mtime), 0}};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
};
