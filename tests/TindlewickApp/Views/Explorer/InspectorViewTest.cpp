/*
 * Drives the inspector panel over the fixture's scanned home: a test selects or navigates in the
 * model, lets the queued rebuild run, then reads the child widgets and clicks them. Effects are
 * checked where they land, in the model's state, the fake desktop's records or an emitted signal.
 * The panel's widgets can be replaced by a rebuild, so settle() comes after a change of selection
 * or folder and lookups come after that. The last test works on pixels instead, comparing where a
 * symbol and a line of text really left ink.
 */
#include "Explorer/ClassificationBox.h"
#include "ExplorerViewFixture.h"
#include "Explorer/Inspector.h"
#include "widgets/BrutalButton.h"
#include "widgets/SymbolButton.h"
#include "widgets/SymbolIcon.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace InspectorViewTest {

// A shown button by its text, or by the text after its symbol.
BrutalButton* button(QWidget& w, const QString& text) {
    // isVisible() is true only if the parents are shown too, so the panel under test must have
    // been shown before a button can be found.
    for (auto* b : w.findChildren<BrutalButton*>()) {
        auto* withSymbol = qobject_cast<SymbolButton*>(b);
        if ((b->text() == text || (withSymbol && withSymbol->label() == text)) && b->isVisible()) return b;
    }
    // Null is how the tests see that an action is not offered. A test that clicks the result
    // straight away relies on the button being there.
    return nullptr;
}

// Finds a fact by the object name "fact:" plus its label. A missing row and a row with empty text
// both give an empty string, so isEmpty() covers either.
QString fact(QWidget& w, const QString& label) {
    auto* l = w.findChild<QLabel*>(QStringLiteral("fact:") + label);
    return l ? l->text() : QString();
}

TEST_F(ExplorerViewTest, InspectorShowsFactsAndActs) {
    // A local of the test body, so it is destroyed before TearDown resets the model it was given.
    Inspector inspector(*model, desktop);
    inspector.resize(480, 520);
    inspector.show();
    settle();
    // The folder shown, when nothing is selected: a folder offers no "Open" for itself.
    EXPECT_EQ(inspector.entry()->id, ids["home"]);
    EXPECT_FALSE(button(inspector, "Open"));
    EXPECT_TRUE(fact(inspector, "Share of folder").isEmpty());

    // A file name that reads as an HTML tag. A QLabel left to detect the format could take it for
    // rich text and show no name at all, hence the check for plain text below.
    model->select(ids["<img src=x>"]);
    settle();
    auto* path = inspector.findChild<QLabel*>(QStringLiteral("path"));
    ASSERT_TRUE(path);
    EXPECT_EQ(path->textFormat(), Qt::PlainText);
    EXPECT_TRUE(path->text().endsWith("/<img src=x>"));
    EXPECT_EQ(fact(inspector, "Type"), "File, Other");
    EXPECT_FALSE(fact(inspector, "Share of folder").isEmpty());
    // A file offers no "Open" either; further down a selected folder does.
    EXPECT_FALSE(button(inspector, "Open"));

    button(inspector, "Show in Folder")->click();
    button(inspector, "Copy path")->click();
    ASSERT_EQ(desktop.revealed.size(), 1u);
    EXPECT_EQ(desktop.revealed[0], index->path(ids["<img src=x>"]));
    EXPECT_EQ(desktop.copied, QStringList{path->text()});
    // The spy records only what is emitted after it is connected, so it has to exist before the
    // click.
    QSignalSpy cleanup(&inspector, &Inspector::cleanupRequested);
    button(inspector, "Clean up…")->click();
    ASSERT_EQ(cleanup.size(), 1);
    // First emission, first argument: the signal carries the whole entry, not just its id.
    EXPECT_EQ(cleanup[0][0].value<EntryInfo>().id, ids["<img src=x>"]);

    // The hard link counted elsewhere; a rule's classification in the box.
    model->select(ids["hard2"]);
    // The fixture gives hard2 an allocation of 0 and keeps its 8,000,000 bytes in rawAlloc, with a
    // link count of 2 and the duplicate mark. The 2 in the text is that link count.
    settle();
    EXPECT_EQ(fact(inspector, "Hard links"), "2 (counted once, shared)");
    EXPECT_TRUE(fact(inspector, "Clone sharing").isEmpty());
    model->select(ids["Documents"]);
    settle();
    ASSERT_TRUE(inspector.findChild<ClassificationBox*>());
    ASSERT_TRUE(button(inspector, "Open"));
    saveBothLooks(inspector, "inspector-folder");
    // saveBothLooks ran the event loop and switched the look twice, so the button is looked up
    // anew. The click must turn the selected folder into the current one.
    button(inspector, "Open")->click();
    EXPECT_EQ(model->state().current->id, ids["Documents"]);

    // The root: "Computer", no cleanup; a mount point says why its bytes are missing.
    model->navigateTo(ids["/"]);
    settle();
    EXPECT_FALSE(button(inspector, "Clean up…"));
    model->select(ids["mnt"]);
    settle();
    // The fixture marks mnt with skipKind 2, and this sentence explains that mark.
    EXPECT_EQ(fact(inspector, "Scan"), "Another file system is mounted here. Its bytes are not counted in this scan.");

    // Without an index: the bare name, no box, and the path buttons off.
    AppModelTestAccess::setIndex(*model, nullptr);
    // With the selection cleared, the panel falls back to the current folder, which is still the
    // root from the navigation above. Its entry must outlast the index it came from.
    model->select(std::nullopt);
    settle();
    EXPECT_EQ(inspector.entry()->id, ids["/"]);
    EXPECT_FALSE(inspector.findChild<ClassificationBox*>());
    EXPECT_EQ(inspector.findChild<QLabel*>(QStringLiteral("path"))->text(), "/");
}

// This model has had no index set and no folder opened. The exact count of one label also shows
// that no widget of another state is left in the panel.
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


// Rows of dark ink in columns [left, right) of the image between rows top and bottom.
std::vector<int> inkRows(const QImage& image, int left, int right, int top, int bottom) {
    // Each row is listed at most once, because the inner loop stops at its first dark pixel, and
    // rows come in ascending order. The caller needs both: it takes front and back as the extent
    // and looks for gaps between neighbours.
    std::vector<int> rows;
    for (int y = std::max(0, top); y < std::min(image.height(), bottom); ++y)
        for (int x = std::max(0, left); x < std::min(image.width(), right); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Dark means a channel sum under 330: a grey of 100 counts (300), a grey of 110 does
            // not (330).
            if (c.red() + c.green() + c.blue() < 3 * 110) {
                rows.push_back(y);
                break;
            }
        }
    return rows;
}

// The warning triangle stands on the first line of its wrapped text, whatever height the box is given:
// its ink's middle is the middle of that line's ink.
TEST_F(ExplorerViewTest, TheWarningSymbolSitsOnTheFirstLineOfItsWrappedText) {
    Classification c;
    c.tier = SafetyTier::review;
    c.reason = "A cache the program makes again.";
    Rule rule;
    rule.name = "Build products";
    // Long enough to need several lines at the 300 pixel width used below.
    rule.sideEffect = "The first time you open each project again, its build spends a few minutes making "
                      "everything again from the start.";
    c.rule = std::make_shared<const Rule>(rule);
    for (bool calm : {false, true}) {
        Style::setCalm(calm);
        // With no spare height a centred symbol could pass by luck; 60 spare pixels would carry it
        // away from the first line.
        for (int extra : {0, 60}) {
            SCOPED_TRACE(std::string(calm ? "calm" : "lively") + ", " + std::to_string(extra) + " px to spare");
            QWidget holder;
            auto* layout = new QVBoxLayout(&holder);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* box = new ClassificationBox(c);
            layout->addWidget(box);
            // Shown first at a token height, so that style and layout are in force before
            // heightForWidth is asked for the real one.
            holder.resize(300, 10);
            holder.show();
            settle();
            holder.resize(300, box->heightForWidth(300) + extra);
            settle();
            // Makes sure the box really got the spare height, otherwise the 60 pixel case would
            // test nothing new.
            ASSERT_GE(box->height(), box->heightForWidth(300) + extra - 1);
            SymbolIcon* icon = nullptr;
            for (auto* s : box->findChildren<SymbolIcon*>())
                if (s->name() == "exclamationmark.triangle.fill") icon = s;
            ASSERT_TRUE(icon);
            QLabel* text = nullptr;
            for (auto* l : box->findChildren<QLabel*>())
                if (l->text() == QString::fromStdString(*rule.sideEffect)) text = l;
            ASSERT_TRUE(text);
            const QImage shot = box->grab().toImage();
            // inkRows counts image pixels while the rectangles come from widget coordinates; they
            // agree only at a ratio of 1.
            ASSERT_EQ(shot.devicePixelRatio(), 1.0);
            const QRect i(icon->mapTo(box, QPoint(0, 0)), icon->size());
            const QRect t(text->mapTo(box, QPoint(0, 0)), text->size());
            // Symbol and text are searched over the same band of rows, two wider at the top, so
            // ink on an edge is not cut off.
            const int top = std::min(i.top(), t.top()) - 2;
            const int bottom = std::max(i.bottom(), t.bottom()) + 2;
            const std::vector<int> symbol = inkRows(shot, i.left(), i.right() + 1, top, bottom);
            // The left 80 columns are enough, since every wrapped line begins there.
            const std::vector<int> words = inkRows(shot, t.left(), t.left() + 80, top, bottom);
            ASSERT_FALSE(symbol.empty());
            ASSERT_FALSE(words.empty());
            // The first line: the first run of inked rows (a gap of three blank rows ends it).
            size_t end = 0;
            while (end + 1 < words.size() && words[end + 1] - words[end] < 4) ++end;
            // Middles come from the first and last inked rows: rows 10 to 21 give 15.5.
            const double symbolMiddle = (symbol.front() + symbol.back()) / 2.0;
            const double lineMiddle = (words.front() + words[end]) / 2.0;
            EXPECT_NEAR(symbolMiddle, lineMiddle, 2.0)
                << "symbol ink " << symbol.front() << "-" << symbol.back() << ", first line " << words.front() << "-"
                << words[end];
            // Guards the premise. If the first line's ink spans rows 5 to 15, the last ink must
            // lie below row 25, which a single line cannot reach.
            EXPECT_GT(words.back() - words.front(), 2 * (words[end] - words.front())) << "the text wraps";
            holder.grab().save(QString::fromStdString(screenshotPath(
                std::string("inspector-warning-") + (calm ? "calm" : "lively") + "-" + std::to_string(extra) + ".png")));
        }
    }
    // The look is shared by all widgets, so it goes back to the one SetUp starts with.
    Style::setCalm(false);
}

}  // namespace InspectorViewTest
