#include "Explorer/ClassificationBox.h"
#include "ExplorerViewFixture.h"
#include "Explorer/Inspector.h"
#include "widgets/BrutalButton.h"
#include "widgets/SymbolButton.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>

namespace InspectorViewTest {

// A shown button by its text, or by the text after its symbol.
BrutalButton* button(QWidget& w, const QString& text) {
    for (auto* b : w.findChildren<BrutalButton*>()) {
        auto* withSymbol = qobject_cast<SymbolButton*>(b);
        if ((b->text() == text || (withSymbol && withSymbol->label() == text)) && b->isVisible()) return b;
    }
    return nullptr;
}

QString fact(QWidget& w, const QString& label) {
    auto* l = w.findChild<QLabel*>(QStringLiteral("fact:") + label);
    return l ? l->text() : QString();
}

TEST_F(ExplorerViewTest, InspectorShowsFactsAndActs) {
    Inspector inspector(*model, desktop);
    inspector.resize(480, 520);
    inspector.show();
    settle();
    // The folder shown, when nothing is selected: a folder offers no "Open" for itself.
    EXPECT_EQ(inspector.entry()->id, ids["home"]);
    EXPECT_FALSE(button(inspector, "Open"));
    EXPECT_TRUE(fact(inspector, "Share of folder").isEmpty());

    model->select(ids["<img src=x>"]);
    settle();
    auto* path = inspector.findChild<QLabel*>(QStringLiteral("path"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    EXPECT_TRUE(path->text().endsWith("/<img src=x>"));
    EXPECT_EQ(fact(inspector, "Type"), "File, Other");
    EXPECT_FALSE(fact(inspector, "Share of folder").isEmpty());
    EXPECT_FALSE(button(inspector, "Open"));

    button(inspector, "Show in Folder")->click();
    button(inspector, "Copy path")->click();
    ASSERT_EQ(desktop.revealed.size(), 1u);
    EXPECT_EQ(desktop.revealed[0], index->path(ids["<img src=x>"]));
    EXPECT_EQ(desktop.copied, QStringList{path->text()});
    QSignalSpy cleanup(&inspector, &Inspector::cleanupRequested);
    button(inspector, "Clean up…")->click();
    ASSERT_EQ(cleanup.size(), 1);
    EXPECT_EQ(cleanup[0][0].value<EntryInfo>().id, ids["<img src=x>"]);

    // The hard link counted elsewhere; a rule's classification in the box.
    model->select(ids["hard2"]);
    settle();
    EXPECT_EQ(fact(inspector, "Hard links"), "2 (counted once, shared)");
    EXPECT_TRUE(fact(inspector, "Clone sharing").isEmpty());
    model->select(ids["Documents"]);
    settle();
    ASSERT_TRUE(inspector.findChild<ClassificationBox*>());
    ASSERT_TRUE(button(inspector, "Open"));
    saveBothLooks(inspector, "inspector-folder");
    button(inspector, "Open")->click();
    EXPECT_EQ(model->state().current->id, ids["Documents"]);

    // The root: "Computer", no cleanup; a mount point says why its bytes are missing.
    model->navigateTo(ids["/"]);
    settle();
    EXPECT_FALSE(button(inspector, "Clean up…"));
    model->select(ids["mnt"]);
    settle();
    EXPECT_EQ(fact(inspector, "Scan"), "Another file system is mounted here. Its bytes are not counted in this scan.");

    // Without an index: the bare name, no box, and the path buttons off.
    AppModelTestAccess::setIndex(*model, nullptr);
    model->select(std::nullopt);
    settle();
    EXPECT_EQ(inspector.entry()->id, ids["/"]);
    EXPECT_FALSE(inspector.findChild<ClassificationBox*>());
    EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("path"))->text(), "/");
}

TEST_F(ExplorerViewTest, InspectorWithNothingToShow) {
    auto empty = makeModel();
    Inspector inspector(*empty, desktop);
    inspector.resize(400, 300);
    inspector.show();
    settle();
    auto labels = inspector.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), "Pick something");
    EXPECT_TRUE(inspector.findChildren<BrutalButton*>().isEmpty());
    inspector.grab().save(QString::fromStdString(screenshotPath("inspector-pick-something.png")));
}

}  // namespace InspectorViewTest
