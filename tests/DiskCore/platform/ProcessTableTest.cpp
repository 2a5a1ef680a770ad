#include "platform/ProcessTable.h"
#include "TempDir.h"

#include <gtest/gtest.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace ProcessTableTest {

// A stand-in for /proc: one folder per process with comm, exe, fd/, cwd, maps and environ.
struct FakeProc {
    const TempDir& t;
    std::string root;
    explicit FakeProc(const TempDir& dir) : t(dir), root(dir.mkdir("proc")) {}

    std::string process(int pid, const std::string& comm, const std::string& exe) const {
        std::string dir = root + "/" + std::to_string(pid);
        fs::create_directories(dir + "/fd");
        std::ofstream(dir + "/comm") << comm << "\n";
        if (!exe.empty()) fs::create_symlink(exe, dir + "/exe");
        std::ofstream(dir + "/maps");
        std::ofstream(dir + "/environ");
        return dir;
    }
    void fd(int pid, int n, const std::string& target) const {
        fs::create_symlink(target, root + "/" + std::to_string(pid) + "/fd/" + std::to_string(n));
    }
    void link(int pid, const std::string& name, const std::string& target) const {
        fs::create_symlink(target, root + "/" + std::to_string(pid) + "/" + name);
    }
    void file(int pid, const std::string& name, const std::string& content) const {
        std::ofstream(root + "/" + std::to_string(pid) + "/" + name, std::ios::binary) << content;
    }
};

std::string mapsLine(const std::string& path) {
    return "7f1c2a000000-7f1c2a021000 r-xp 00000000 08:01 131090                     " + path + "\n";
}

struct Child {
    pid_t pid = -1;
    Child(const std::string& command) {
        std::vector<char*> argv{const_cast<char*>("/bin/sh"), const_cast<char*>("-c"),
                                const_cast<char*>(command.c_str()), nullptr};
        ::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ);
    }
    ~Child() {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Waits until the child's program is `comm` (its shell has set up and replaced itself).
bool waitForComm(pid_t pid, const std::string& comm) {
    for (int i = 0; i < 1000; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string name;
        std::getline(in, name);
        if (name == comm) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(ProcessTable, HoldsMatchesAFileByEqualityAndAFolderByPrefixAndSlash) {
    struct Case {
        const char* candidate;
        const char* target;
        bool folder;
        bool held;
    };
    const Case cases[] = {
        {"/h/data/a.txt", "/h/data/a.txt", false, true},  {"/h/data/a.txt", "/h/data", true, true},
        {"/h/data", "/h/data", true, true},                {"/h/data2/a.txt", "/h/data", true, false},
        {"/h/data/a.txt", "/h/data", false, false},        {"/h/data/a.txt.bak", "/h/data/a.txt", false, false},
        {"socket:[1234]", "/h/data", true, false},         {"/h/dat", "/h/data", true, false},
        {"/h/data/x (deleted)", "/h/data", true, true},    {"/anything", "/", true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProcessTable::holds(c.candidate, c.target, c.folder), c.held) << c.candidate << " in " << c.target;
}

TEST(ProcessTable, ParsesMapsEnvironCommAndExecutableNames) {
    const std::string maps = "55d0c0a00000-55d0c0a02000 r--p 00000000 08:01 393    /usr/bin/cat\n"
                             "55d0c0a02000-55d0c0a06000 r-xp 00002000 08:01 393    /usr/bin/cat\n"
                             "55d0c1b5e000-55d0c1b7f000 rw-p 00000000 00:00 0      [heap]\n"
                             "7f1c2a000000-7f1c2a021000 rw-p 00000000 00:00 0 \n"
                             "7f1c2b000000-7f1c2b021000 r--p 00000000 08:01 77     /home/u/My Files/lib.so\n"
                             "7f1c2c000000-7f1c2c021000 r--p 00000000 00:01 78     /memfd:pool (deleted)\n"
                             "broken line\n"
                             "7ffd1c5e5000-7ffd1c606000 rw-p 00000000 00:00 0      [stack]";
    EXPECT_EQ(ProcessTable::mappedPaths(maps),
              (std::vector<std::string>{"/usr/bin/cat", "/home/u/My Files/lib.so", "/memfd:pool (deleted)"}));
    EXPECT_TRUE(ProcessTable::mappedPaths("").empty());

    const std::string env("HOME=/h\0FLATPAK_ID=org.sample.Editor\0SNAP_NAME=\0FLATPAK_IDX=no", 60);
    EXPECT_EQ(ProcessTable::environValue(env, "FLATPAK_ID"), "org.sample.Editor");
    EXPECT_EQ(ProcessTable::environValue(env, "SNAP_NAME"), "");
    EXPECT_EQ(ProcessTable::environValue(env, "FLATPAK"), std::nullopt);
    EXPECT_EQ(ProcessTable::environValue(env, "HOME"), "/h");

    EXPECT_EQ(ProcessTable::commName("editor\n"), "editor");
    EXPECT_EQ(ProcessTable::executableName("/usr/lib/firefox/firefox-bin"), "firefox-bin");
    EXPECT_EQ(ProcessTable::executableName("/usr/bin/editor (deleted)"), "editor");
}

TEST(ProcessTable, FindsTheProgramsHoldingAPathInAFakeProcTree) {
    TempDir t;
    const std::string data = t.mkdir("data");
    t.write("data/a.txt", 1);
    t.write("data/b.txt", 1);
    t.mkdir("data2");
    FakeProc proc(t);
    proc.process(100, "editor", "/usr/bin/editor");
    proc.fd(100, 0, "/dev/null");
    proc.fd(100, 1, "pipe:[4242]");
    proc.fd(100, 3, data + "/a.txt");
    proc.process(101, "shell", "/usr/bin/shell");  // only its working and root folders are there
    proc.link(101, "cwd", data);
    proc.link(101, "root", data);
    proc.process(9, "viewer", "/usr/bin/viewer");  // pid 9 comes before pid 100
    proc.file(9, "maps", mapsLine("/usr/lib/libc.so.6") + mapsLine(data + "/sub/lib.so"));
    proc.process(103, "runner", data + "/bin/tool");
    proc.process(104, "editor", "/usr/bin/editor");  // a second editor process: named once
    proc.fd(104, 7, data + "/b.txt");
    proc.process(105, "neighbour", "/usr/bin/neighbour");
    proc.fd(105, 3, t / "data2/x");
    proc.process(106, "self", "/usr/bin/self");  // this program's own files never count
    proc.fd(106, 3, data + "/a.txt");
    fs::create_directories(proc.root + "/107");   // a kernel thread: nothing to read
    std::ofstream(proc.root + "/self") << "";
    fs::create_directories(proc.root + "/sys");

    auto folder = ProcessTable::openFileUsers(data, 8.0, proc.root, 106);
    EXPECT_EQ(folder, (OpenFileResult{{"viewer", "editor", "runner"}, true}));
    EXPECT_EQ(ProcessTable::openFileUsers(data + "/", 8.0, proc.root, 106), folder);
    EXPECT_EQ(ProcessTable::openFileUsers(data + "/a.txt", 8.0, proc.root, 106), (OpenFileResult{{"editor"}, true}));
    EXPECT_EQ(ProcessTable::openFileUsers(t / "data2", 8.0, proc.root, 106), (OpenFileResult{{"neighbour"}, true}));
    EXPECT_EQ(ProcessTable::openFileUsers(t / "nothing-here", 8.0, proc.root, 106), (OpenFileResult{{}, true}));

    // A symbolic link to the folder is checked as the folder it leads to.
    fs::create_symlink(data, t / "alias");
    EXPECT_EQ(ProcessTable::openFileUsers(t / "alias", 8.0, proc.root, 106), folder);

    // No time left: what was found so far, marked incomplete.
    EXPECT_FALSE(ProcessTable::openFileUsers(data, 0.0, proc.root, 106).complete);
    EXPECT_EQ(ProcessTable::openFileUsers(data, 8.0, t / "no-proc", 106), (OpenFileResult{{}, false}));
}

TEST(ProcessTable, ListsRunningApplicationsOfAFakeProcTree) {
    TempDir t;
    FakeProc proc(t);
    proc.process(300, "editor", "/app/bin/editor");
    proc.file(300, "environ", std::string("HOME=/h\0FLATPAK_ID=org.sample.Editor\0", 38));
    proc.process(200, "chat", "/snap/chat/12/usr/bin/chat-bin");
    proc.file(200, "environ", std::string("SNAP_NAME=chat\0", 15));
    proc.process(250, "Web Content", "/usr/lib/browser/browser-bin (deleted)");
    proc.process(260, "Web Content", "/usr/lib/browser/browser-bin");  // same pair once
    proc.process(270, "kworker/0:1", "");                              // no executable: not an application

    EXPECT_EQ(ProcessTable::runningApps(proc.root),
              (std::vector<RunningApp>{{"chat", "chat"}, {"Web Content", "browser-bin"},
                                       {"editor", "org.sample.Editor"}}));
    EXPECT_TRUE(ProcessTable::isAppRunning("editor", proc.root));
    EXPECT_TRUE(ProcessTable::isAppRunning("browser-bin", proc.root));  // by the executable's file name
    EXPECT_TRUE(ProcessTable::isAppRunning("Web Content", proc.root));
    EXPECT_FALSE(ProcessTable::isAppRunning("Editor", proc.root));     // exact case
    EXPECT_FALSE(ProcessTable::isAppRunning("kworker/0:1", proc.root));
    EXPECT_FALSE(ProcessTable::isAppRunning("", proc.root));
}

TEST(ProcessTable, FindsARealChildHoldingAFileButNotOneWorkingInTheFolder) {
    TempDir t;
    const std::string data = t.mkdir("held");
    const std::string file = t.write("held/open.txt", 10);
    const std::string other = t.mkdir("cwd-only");

    Child holder("exec 3<'" + file + "'; exec sleep 30");
    Child worker("cd '" + other + "' && exec sleep 30");
    ASSERT_TRUE(waitForComm(holder.pid, "sleep"));
    ASSERT_TRUE(waitForComm(worker.pid, "sleep"));

    auto held = ProcessTable::openFileUsers(data);
    EXPECT_TRUE(held.complete);
    EXPECT_EQ(held.users, std::vector<std::string>{"sleep"});
    EXPECT_EQ(ProcessTable::openFileUsers(file).users, std::vector<std::string>{"sleep"});
    EXPECT_TRUE(ProcessTable::openFileUsers(other).users.empty());

    // This program's own open files never count.
    std::ifstream mine(t.write("mine.txt", 1));
    EXPECT_TRUE(ProcessTable::openFileUsers(t / "mine.txt").users.empty());

    // Inside a shared reading, /proc is read once: a program that starts holding the folder later is not
    // seen until the reading ends.
    {
        ProcessTable::SharedReading reading;
        EXPECT_EQ(reading.openFileUsers(data).users, std::vector<std::string>{"sleep"}); // what is below the folder
        EXPECT_EQ(reading.openFileUsers(file).users, std::vector<std::string>{"sleep"});
        EXPECT_EQ(reading.openFileUsers(other).users, std::vector<std::string>{});
        std::ofstream(other + "/late.txt") << "x";
        Child later("exec 4<'" + other + "/late.txt'; exec sleep 30");
        ASSERT_TRUE(waitForComm(later.pid, "sleep"));
        EXPECT_EQ(reading.openFileUsers(other).users, std::vector<std::string>{});
        EXPECT_EQ(ProcessTable::SharedReading::current(), &reading);
        EXPECT_EQ(ProcessTable::openFileUsers(other).users, std::vector<std::string>{"sleep"});
    }
    EXPECT_EQ(ProcessTable::SharedReading::current(), nullptr);

    // A type handed over by a caller that has just looked at the item answers as a look of its own
    // would: a folder is held by what is below it, a link by what it leads to; a note about another path
    // is not taken, and a note serves one question only.
    fs::create_symlink(file, t / "to-open.txt");
    const mode_t folderType = S_IFDIR | 0755, fileType = S_IFREG | 0644, linkType = S_IFLNK | 0777;
    const struct {
        std::string noted;
        mode_t type;
        std::string asked;
        std::vector<std::string> users;
    } cases[] = {
        {data, folderType, data, {"sleep"}},
        {file, fileType, file, {"sleep"}},
        {t / "to-open.txt", linkType, t / "to-open.txt", {"sleep"}},
        {other, folderType, other, {}},
        {data + "/elsewhere", fileType, data, {"sleep"}},
    };
    for (const auto& c : cases) {
        ProcessTable::SharedReading reading;
        reading.lookedAt(c.noted, c.type);
        EXPECT_EQ(reading.openFileUsers(c.asked).users, c.users) << c.asked;
        EXPECT_EQ(reading.openFileUsers(c.asked).users, c.users) << c.asked << " (asked again)";
    }
    {
        ProcessTable::SharedReading reading;
        reading.lookedAt(data, fileType); // a stale note does not outlive the question it was for
        reading.openFileUsers(file);
        EXPECT_EQ(reading.openFileUsers(data).users, std::vector<std::string>{"sleep"});
    }
    // A note that the item's folder is where its path says (so nothing is resolved for it) answers the same;
    // a later question about that folder without a note still looks at the item itself (here a link to the
    // held file, and a link to a folder holding it), and the reading may be made ahead of the questions.
    fs::create_symlink(file, data + "/again.txt");
    fs::create_directory_symlink(data, t / "held-again");
    fs::create_symlink(t / "held-again", data + "/folder-again");
    for (const bool ahead : {false, true}) {
        ProcessTable::SharedReading reading;
        if (ahead) reading.readFilesAhead();
        const std::string realFile = fs::canonical(file);
        reading.lookedAt(realFile, fileType, true);
        EXPECT_EQ(reading.openFileUsers(realFile).users, std::vector<std::string>{"sleep"});
        const std::string realFolder = fs::canonical(data);
        EXPECT_EQ(reading.openFileUsers(realFolder + "/again.txt").users, std::vector<std::string>{"sleep"});
        EXPECT_EQ(reading.openFileUsers(realFolder + "/folder-again").users, std::vector<std::string>{"sleep"});
        reading.lookedAt(realFolder + "/other.txt", fileType, true);
        EXPECT_EQ(reading.openFileUsers(realFolder + "/other.txt").users, std::vector<std::string>{});
    }

    // The sleeping children are running applications of this user.
    auto apps = ProcessTable::runningApps();
    EXPECT_NE(std::find_if(apps.begin(), apps.end(), [](const RunningApp& a) { return a.name == "sleep"; }), apps.end());
    EXPECT_TRUE(ProcessTable::isAppRunning("sleep"));
}

// Rules name applications as their makers do; the check finds their Linux programs: here a stand-in
// process whose program is called "code", as Visual Studio Code's is. An application with no Linux build
// is never running, whatever runs under its name.
TEST(ProcessTable, AnApplicationIsFoundByItsLinuxPrograms) {
    TempDir t;
    const std::string code = t / "code";
    const std::string xcode = t / "Xcode";
    fs::copy_file("/bin/sleep", code);
    fs::copy_file("/bin/sleep", xcode);
    Child editor("exec '" + code + "' 30");
    Child other("exec '" + xcode + "' 30");
    ASSERT_TRUE(waitForComm(editor.pid, "code"));
    ASSERT_TRUE(waitForComm(other.pid, "Xcode"));
    EXPECT_TRUE(ProcessTable::isAppRunning("Visual Studio Code"));
    EXPECT_FALSE(ProcessTable::isAppRunning("Xcode"));
    EXPECT_FALSE(ProcessTable::isAppRunning("Notion"));
    EXPECT_TRUE(ProcessTable::isAppRunning("code")); // a program named directly stands for itself

    // The Flatpak build, by its id.
    FakeProc proc(t);
    proc.process(300, "electron", "/app/extra/vscode/electron");
    proc.file(300, "environ", std::string("FLATPAK_ID=com.visualstudio.code\0", 33));
    EXPECT_TRUE(ProcessTable::isAppRunning("Visual Studio Code", proc.root));
    EXPECT_FALSE(ProcessTable::isAppRunning("Claude", proc.root));
}

// Two files; a program holds the first open from the start, and a test may have another take the second
// later.
class ProcessTableReading : public testing::Test {
protected:
    void SetUp() override {
        holder.emplace("exec 3<'" + file + "'; exec sleep 30");
        ASSERT_TRUE(waitForComm(holder->pid, "sleep"));
    }
    TempDir t;
    const std::string file = t.write("held/open.txt", 10);
    const std::string late = t.write("late/late.txt", 10);
    std::optional<Child> holder;
};

// Parts of one reading on other threads answer from the same look at /proc, whichever part asked first:
// a program that starts holding a file after that look is seen by none of them. Each part's notes are
// its own.
TEST_F(ProcessTableReading, PartsOfAReadingOnOtherThreadsShareItsLook) {
    ProcessTable::SharedReading first;
    auto onAnotherThread = [&](const std::function<void(ProcessTable::SharedReading&)>& ask) {
        std::thread([&] {
            ProcessTable::SharedReading part(ProcessTable::SharedReading::join, first);
            EXPECT_EQ(ProcessTable::SharedReading::current(), &part);
            ask(part);
        }).join();
    };
    // The first question comes from a part: its look is the reading's.
    onAnotherThread([&](ProcessTable::SharedReading& part) {
        EXPECT_EQ(part.openFileUsers(file).users, std::vector<std::string>{"sleep"});
        part.lookedAt(late, S_IFDIR | 0755); // a note of this part only
    });
    Child later("exec 4<'" + late + "'; exec sleep 30");
    ASSERT_TRUE(waitForComm(later.pid, "sleep"));
    EXPECT_EQ(first.openFileUsers(late).users, std::vector<std::string>{});
    onAnotherThread([&](ProcessTable::SharedReading& part) {
        EXPECT_EQ(part.openFileUsers(late).users, std::vector<std::string>{});
        EXPECT_EQ(part.openFileUsers(file).users, std::vector<std::string>{"sleep"});
        EXPECT_TRUE(part.isAppRunning("sleep"));
    });
    EXPECT_EQ(ProcessTable::SharedReading::current(), &first);
    EXPECT_EQ(ProcessTable::openFileUsers(late).users, std::vector<std::string>{"sleep"});
}

// A reading whose files were read ahead (before any question) gives that one look to every part, however
// many threads ask at once: a program that starts holding a file after the look is seen by none of them.
TEST_F(ProcessTableReading, PartsOfAReadingReadAheadTakeTheLookAheadTogether) {
    ProcessTable::SharedReading first;
    first.readFilesAhead();
    first.readFilesAhead(); // (a second call starts nothing more)
    // (Once the look ahead has surely been taken: the first part to ask waits for it.)
    EXPECT_EQ(first.openFileUsers(file).users, std::vector<std::string>{"sleep"});
    Child later("exec 4<'" + late + "'; exec sleep 30");
    ASSERT_TRUE(waitForComm(later.pid, "sleep"));
    std::vector<std::thread> parts;
    std::vector<std::vector<std::string>> heldFile(4), heldLate(4);
    for (size_t i = 0; i < 4; ++i)
        parts.emplace_back([&, i] {
            ProcessTable::SharedReading part(ProcessTable::SharedReading::join, first);
            part.readFilesAhead(); // (nothing: the reading has its look)
            heldLate[i] = part.openFileUsers(late).users;
            heldFile[i] = part.openFileUsers(file).users;
        });
    for (auto& part : parts) part.join();
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(heldFile[i], std::vector<std::string>{"sleep"});
        EXPECT_EQ(heldLate[i], std::vector<std::string>{});
    }
}

// Parts started before the look ahead is in: the first to ask takes it, the others wait for that one.
TEST_F(ProcessTableReading, PartsAskingAtOnceWhileTheFilesAreReadAheadShareOneLook) {
    ProcessTable::SharedReading first;
    first.readFilesAhead();
    std::vector<std::thread> parts;
    std::vector<OpenFileResult> answers(6);
    for (size_t i = 0; i < answers.size(); ++i)
        parts.emplace_back([&, i] {
            ProcessTable::SharedReading part(ProcessTable::SharedReading::join, first);
            answers[i] = part.openFileUsers(file);
        });
    for (auto& part : parts) part.join();
    for (const auto& answer : answers) EXPECT_EQ(answer.users, std::vector<std::string>{"sleep"});
    EXPECT_EQ(first.openFileUsers(file).users, std::vector<std::string>{"sleep"});
}

}  // namespace ProcessTableTest
