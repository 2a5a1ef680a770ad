/*
 * Checks how an entry gets its category from three plain values, its name, its kind and a package
 * flag, so no file on disk is needed. A second test walks the list of all categories and pins
 * their raw values, labels and order. A category added, renamed or moved therefore has to be
 * changed in both expected lists.
 */
#include "index/FileCategory.h"

#include <gtest/gtest.h>

namespace FileCategoryTest {

TEST(FileCategory, CategoryTable) {
    using K = EntryKind;
    // The flag is a column of its own because the name does not settle it: "Reader.app" is an app
    // with it and a plain folder without it.
    struct Case { const char* name; EntryKind kind; bool package; FileCategory expected; };
    // For a directory the package flag wins over the name, so a flagged "node_modules" is an app;
    // folder names match by exact case. Other kinds go by the last extension in either case:
    // "archive.tar.GZ" counts as an archive through "GZ".
    for (const Case& c : std::vector<Case>{
             {"node_modules", K::directory, false, FileCategory::cacheBuild},
             {"Node_Modules", K::directory, false, FileCategory::folder},
             {"iOS DeviceSupport", K::directory, false, FileCategory::cacheBuild},
             {"usr", K::directory, false, FileCategory::system},
             {"Documents", K::directory, false, FileCategory::folder},
             {"photos.zip", K::directory, false, FileCategory::folder},
             {"Reader.app", K::directory, true, FileCategory::app},
             {"Reader.app", K::directory, false, FileCategory::folder},
             {"node_modules", K::directory, true, FileCategory::app},
             {"photo.JPG", K::file, false, FileCategory::media},
             {"Makefile", K::file, false, FileCategory::other},
             {"backup.raw", K::file, false, FileCategory::media},
             {"disk.qcow2", K::file, false, FileCategory::archive},
             {"archive.tar.GZ", K::file, false, FileCategory::archive},
             {"main.cpp", K::file, false, FileCategory::code},
             {"Caches", K::file, false, FileCategory::other},
             {"notes.txt", K::symlink, false, FileCategory::document},
             {"report.pdf", K::other, false, FileCategory::document},
             {"weird.xyz", K::file, false, FileCategory::other},
             // A name whose only period leads it is a hidden file without an extension.
             {".json", K::file, false, FileCategory::other},
             {".bashrc", K::file, false, FileCategory::other},
             {".config.json", K::file, false, FileCategory::code},
             {"trailing.", K::file, false, FileCategory::other},
         }) {
        EXPECT_EQ(FileCategory::of(c.name, c.kind, c.package), c.expected) << c.name;
    }
}

TEST(FileCategory, RawValuesLabelsAndOrder) {
    const auto& all = FileCategory::allCases();
    std::vector<std::string> raws, labels;
    for (FileCategory c : all) {
        raws.push_back(c.rawValue());
        labels.push_back(c.label());
        EXPECT_EQ(FileCategory::fromRawValue(c.rawValue()), c);
    }
    // Compared as whole vectors, so a changed order fails too.
    EXPECT_EQ(raws, (std::vector<std::string>{"folder", "media", "code", "archive", "app", "cacheBuild", "system",
                                              "document", "other"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Folder", "Media", "Code", "Archives & images", "Apps & bundles",
                                                "Caches & build output", "System", "Documents", "Other"}));
    // "Media" is a label; the raw value is "media", and letter case counts.
    EXPECT_EQ(FileCategory::fromRawValue("Media"), std::nullopt);
    EXPECT_EQ(FileCategory::fromRawValue(""), std::nullopt);
}

}  // namespace FileCategoryTest
