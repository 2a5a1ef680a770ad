#pragma once
#include "ExplorerFixture.h"
#include "FakeDesktopActions.h"
#include "Model/ModelFixture.h"
#include "Screenshots.h"

#include "core/Style.h"

#include <QApplication>
#include <QImage>
#include <QWidget>

#include <filesystem>

// A model over a small scan of a home folder (at the test's own HOME, so the rules see it as the user's):
// a cache, a project with node_modules, documents whose names differ in case, an application package, a
// folder symlink, a hard-link pair, an unreadable folder, an empty one, a folder of 300 small files, and
// outside the home system folders, a mount point and an excluded path.
class ExplorerViewTest : public ModelFixture {
protected:
    std::unique_ptr<AppModel> model;
    std::shared_ptr<Index> index;
    FakeDesktopActions desktop;
    std::map<std::string, int64_t> ids;  // by name below the home, and "/", "usr", "var", "mnt", "proc"
    std::string homePath;

    void SetUp() override {
        ModelFixture::SetUp();
        Style::setCalm(false);
        model = makeModel();
        FixtureTree t;
        const int64_t root = t.folder(0, "/");
        ids["/"] = root;
        homePath = std::filesystem::path(std::getenv("HOME")).lexically_normal().string();
        if (homePath.size() > 1 && homePath.back() == '/') homePath.pop_back();
        int64_t home = root;
        for (const auto& part : std::filesystem::path(homePath).relative_path()) home = t.folder(home, part.string());
        ids["home"] = home;
        const int64_t cache = add(t, t.folder(home, ".cache"), ".cache");
        t.file(add(t, t.folder(cache, "pip"), "pip"), "wheel", 40'000'000);
        t.file(add(t, t.folder(cache, "thumbnails"), "thumbnails"), "t.png", 30'000'000);
        const int64_t app = add(t, t.folder(add(t, t.folder(home, "code"), "code"), "app"), "app");
        t.file(app, "package.json", 4'000);
        t.file(add(t, t.folder(app, "node_modules"), "node_modules"), "index.js", 50'000'000);
        const int64_t docs = add(t, t.folder(home, "Documents"), "Documents");
        ids["a.txt"] = t.file(docs, "a.txt", 20'000'000);
        ids["A.txt"] = t.file(docs, "A.txt", 20'000'000);
        t.file(docs, "report.pdf", 5'000'000);
        Row pkg = folderRow(0, home, "Photos.app");
        pkg.isPackage = true;
        t.file(add(t, t.add(pkg), "Photos.app"), "bin", 15'000'000);
        Row link = fileRow(0, home, "link-to-docs", 0);
        link.kind = EntryKind::symlink;
        add(t, t.add(link), "link-to-docs");
        ids["notes.txt"] = t.file(home, "notes.txt", 12'000'000);
        ids["<img src=x>"] = t.file(home, "<img src=x>", 1'000'000);
        Row hard1 = fileRow(0, home, "hard1", 8'000'000);
        hard1.nlink = 2;
        add(t, t.add(hard1), "hard1");
        Row hard2 = fileRow(0, home, "hard2", 0);
        hard2.nlink = 2;
        hard2.rawAlloc = 8'000'000;
        hard2.logicalSize = 8'000'000;
        hard2.isHardlinkDup = true;
        add(t, t.add(hard2), "hard2");
        Row locked = folderRow(0, home, "locked");
        locked.err = 13;
        add(t, t.add(locked), "locked");
        add(t, t.folder(home, "empty"), "empty");
        const int64_t many = add(t, t.folder(home, "many"), "many");
        for (int i = 0; i < 300; ++i) t.file(many, "f" + std::to_string(i), 100'000);
        t.file(add(t, t.folder(root, "usr"), "usr"), "ls", 60'000'000);
        t.file(t.folder(add(t, t.folder(root, "var"), "var"), "tmp"), "x", 30'000'000);
        Row mnt = folderRow(0, root, "mnt");
        mnt.skipKind = 2;
        add(t, t.add(mnt), "mnt");
        Row proc = folderRow(0, root, "proc");
        proc.skipKind = 1;
        add(t, t.add(proc), "proc");
        index = t.finish();
        AppModelTestAccess::setIndex(*model, index);
        model->navigateTo(ids["home"]);
    }

    void TearDown() override {
        model.reset();
        ModelFixture::TearDown();
    }

    int64_t add(FixtureTree&, int64_t id, const std::string& name) {
        ids[name] = id;
        return id;
    }

    // Runs what the views queued, including the removal of views they replaced.
    static void settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    // Saves what a widget shows in both looks, for a person to look at.
    static void saveBothLooks(QWidget& w, const std::string& name) {
        for (bool calm : {false, true}) {
            Style::setCalm(calm);
            w.update();
            settle();
            w.grab().save(QString::fromStdString(screenshotPath(name + (calm ? "-calm.png" : "-lively.png"))));
        }
        Style::setCalm(false);
        w.update();
        settle();
    }
};
