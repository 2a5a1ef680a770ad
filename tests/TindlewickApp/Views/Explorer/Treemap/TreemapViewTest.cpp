#include "ExplorerViewFixture.h"
#include "Explorer/StatusStrip.h"
#include "Explorer/ToneLegend.h"
#include "Explorer/Treemap/TreemapGeometry.h"
#include "Explorer/Treemap/TreemapPane.h"
#include "core/FormatBytes.h"
#include "widgets/Painting.h"

#include <QTest>

namespace TreemapViewTest {

const TreemapCell* find(const std::vector<TreemapCell>& cells, const std::function<bool(const TreemapCell&)>& pred) {
    for (const auto& c : cells)
        if (pred(c)) return &c;
    return nullptr;
}

int distance(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

class TreemapViewTest : public ExplorerViewTest {
protected:
    CountingSource* source = nullptr;
    std::unique_ptr<TreemapPane> pane;

    void SetUp() override {
        ExplorerViewTest::SetUp();
        pane = std::make_unique<TreemapPane>(*model, [this](std::shared_ptr<Index> i) {
            auto s = std::make_unique<CountingSource>(std::move(i));
            source = s.get();
            return s;
        });
        pane->resize(1000, 700);
        pane->show();
        settle();
    }
    void TearDown() override {
        pane.reset();
        ExplorerViewTest::TearDown();
    }
    TreemapArea& area() { return *pane->area(); }
    QPoint inside(const TreemapCell& c, double dx, double dy) {
        return QPoint(int(c.rect.left() + dx), int(c.rect.top() + dy));
    }
};

TEST_F(TreemapViewTest, HoverSelectAndDive) {
    const auto& cells = area().cells();
    ASSERT_FALSE(cells.empty());
    const TreemapCell* folder = find(cells, [](const TreemapCell& c) { return c.depth == 0 && c.hasInner; });
    ASSERT_NE(folder, nullptr);
    const TreemapCell folderCopy = *folder;
    const TreemapCell* inner = find(cells, [&](const TreemapCell& c) { return c.depth == 1 && folderCopy.rect.contains(c.rect); });
    ASSERT_NE(inner, nullptr);
    const TreemapCell innerCopy = *inner;

    // The header band hovers the folder; below it the inner cell.
    QTest::mouseMove(&area(), inside(folderCopy, 30, 8));
    ASSERT_TRUE(area().hover());
    EXPECT_EQ(area().hover()->id, folderCopy.id);
    EXPECT_EQ(pane->strip()->text().toStdString(), index->path(folderCopy.id));
    EXPECT_EQ(pane->strip()->sizeText(), formatBytes(folderCopy.bytes));
    QTest::mouseMove(&area(), innerCopy.rect.center().toPoint());
    EXPECT_EQ(area().hover()->id, innerCopy.id);

    // A click selects at once; a click on a remainder keeps the selection.
    QTest::mouseClick(&area(), Qt::LeftButton, {}, inside(folderCopy, 30, 8));
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, folderCopy.id);
    const TreemapCell* rest = find(cells, [](const TreemapCell& c) { return c.isRemainder(); });
    ASSERT_NE(rest, nullptr) << "the folder of 300 small files leaves a remainder";
    QTest::mouseMove(&area(), rest->rect.center().toPoint());
    EXPECT_EQ(pane->strip()->text(), StatusStrip::remainderText);
    QTest::mouseClick(&area(), Qt::LeftButton, {}, rest->rect.center().toPoint());
    EXPECT_EQ(model->state().selected->id, folderCopy.id);
    QTest::mouseDClick(&area(), Qt::LeftButton, {}, rest->rect.center().toPoint());
    EXPECT_EQ(model->state().current->id, ids["home"]);

    // A double click on a folder at depth 1 enters it; the new layout follows in the next turn.
    const TreemapCell* innerFolder =
        find(area().cells(), [](const TreemapCell& c) { return c.depth == 1 && c.isFolder(); });
    ASSERT_NE(innerFolder, nullptr);
    const int64_t target = innerFolder->id;
    QTest::mouseDClick(&area(), Qt::LeftButton, {}, innerFolder->rect.center().toPoint());
    EXPECT_EQ(model->state().current->id, target);
    settle();
    for (const auto& c : area().cells()) {
        if (c.entry && c.depth == 0) {
            EXPECT_EQ(c.entry->parentID, target);
        }
    }

    QTest::mouseMove(pane->strip(), QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&area(), &leave);
    EXPECT_EQ(pane->strip()->text(), StatusStrip::hint);
}

TEST_F(TreemapViewTest, HoversAndSelectionsNeverQueryAndBurstsBuildOnce) {
    ASSERT_NE(source, nullptr);
    const int builds = area().builds();
    source->reset();
    const auto cells = area().cells();
    for (int i = 0; i < 1000; ++i) {
        const TreemapCell& c = cells[size_t(i) % cells.size()];
        QTest::mouseMove(&area(), c.rect.center().toPoint());
        if (i % 10 == 0) QTest::mouseClick(&area(), Qt::LeftButton, {}, c.rect.center().toPoint());
        if (i % 100 == 0) settle();
    }
    settle();
    EXPECT_EQ(source->total(), 0);
    EXPECT_EQ(area().builds(), builds);

    // A resize within a whole point keeps the cells; a drag-resize and a burst of model changes in one
    // turn make one build.
    for (int w = 900; w < 1000; w += 5) pane->resize(w, 600);
    model->navigateTo(ids["home"]);
    model->navigateTo(ids["Documents"]);
    EXPECT_EQ(area().builds(), builds);
    settle();
    EXPECT_EQ(area().builds(), builds + 1);
    EXPECT_EQ(area().cells().front().entry->parentID, ids["Documents"]);
}

TEST_F(TreemapViewTest, PaintsTonesAndTheSelectedOutline) {
    // Documents are protected by a rule (red, the tier's colour); a plain file at home is unsorted (hover colour).
    model->navigateTo(ids["Documents"]);
    settle();
    const TreemapCell* a = find(area().cells(), [&](const TreemapCell& c) { return c.id == ids["a.txt"]; });
    ASSERT_NE(a, nullptr);
    QImage img = area().grab().toImage();
    EXPECT_LT(distance(img.pixelColor(inside(*a, 4, a->rect.height() / 2)), Painting::color(Ink::red())), 6);

    model->navigateTo(ids["home"]);
    settle();
    const TreemapCell* notes = find(area().cells(), [&](const TreemapCell& c) { return c.id == ids["notes.txt"]; });
    ASSERT_NE(notes, nullptr);
    const TreemapCell notesCopy = *notes;
    model->select(notesCopy.id);
    QTest::mouseMove(&area(), QPoint(5, 5));
    settle();
    img = area().grab().toImage();
    // Lifted by (-2, -2): the pink stroke runs along the face's edge; inside it, the tone.
    const QRectF face = notesCopy.rect.translated(-2, -2);
    EXPECT_LT(distance(img.pixelColor(int(face.left()), int(face.center().y())), Painting::color(Ink::pink())), 40);
    EXPECT_LT(distance(img.pixelColor(int(face.left()) + 8, int(face.center().y())), Painting::color(Ink::hover())), 6);
    EXPECT_LT(distance(img.pixelColor(int(notesCopy.rect.right()) + 1, int(face.center().y())), QColor(Qt::black)), 40)
        << "the shadow to the right";
    saveBothLooks(*pane, "treemap-hover-selection");
}

// In the calm look a selected protected block stands apart from one that is not selected: a heavier black
// ring than a plain border, with a white ring inside it between the black and the soft red.
TEST_F(TreemapViewTest, InTheCalmLookASelectedProtectedBlockIsPlainlySelected) {
    Style::setCalm(true);
    for (const std::string name : {"a.txt", "Documents"}) {
        SCOPED_TRACE(name);
        model->select(std::nullopt);
        model->navigateTo(name == "Documents" ? ids["home"] : ids["Documents"]);
        settle();
        const TreemapCell* found = find(area().cells(), [&](const TreemapCell& c) { return c.id == ids[name]; });
        ASSERT_NE(found, nullptr);
        const TreemapCell cell = *found;
        const QColor fill = Painting::color(Ink::red());
        // The pixels within 8 of the face's left edge, inward, at a third of its height (below a header).
        const auto ring = [&](const QImage& img, const QRectF& face) {
            std::vector<QColor> out;
            const int y = int(face.top() + face.height() * 2 / 3);
            for (int x = int(face.left()); x <= int(face.left()) + 8; ++x) out.push_back(img.pixelColor(x, y));
            return out;
        };
        const auto dark = [&](const std::vector<QColor>& pixels) {
            return std::count_if(pixels.begin(), pixels.end(),
                                 [&](QColor c) { return distance(c, Painting::color(Ink::black())) < 120; });
        };
        const auto white = [&](const std::vector<QColor>& pixels) {
            return std::count_if(pixels.begin(), pixels.end(),
                                 [&](QColor c) { return std::min({c.red(), c.green(), c.blue()}) > 235; });
        };
        // Nothing hovered: a lifted neighbour's shadow would fall on the block.
        QTest::mouseMove(pane->strip(), QPoint(2, 2));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&area(), &leave);
        settle();
        ASSERT_FALSE(area().hover());
        const std::vector<QColor> plain = ring(area().grab().toImage(), cell.rect);
        ASSERT_LT(distance(plain.back(), fill), 20) << "a protected block, in the tier's soft red";

        model->select(cell.id);
        settle();
        const QImage shot = area().grab().toImage();
        const bool lifted = !cell.hasInner;
        const std::vector<QColor> selected = ring(shot, lifted ? cell.rect.translated(-2, -2) : cell.rect);
        EXPECT_GE(dark(selected), 3) << "a heavy black ring";
        EXPECT_GE(white(selected), 2) << "a light ring between the black and the soft red";
        EXPECT_EQ(white(plain), 0);
        if (lifted) {
            // The label sits inside the rings: the white ring's top runs unbroken over the label's width, and
            // the text shows below it.
            const QRectF face = cell.rect.translated(-2, -2);
            int crossed = 0, ink = 0;
            for (int x = int(face.left()) + 8; x < int(face.left()) + 60; ++x) {
                for (int y = int(std::ceil(face.top())) + 4; y <= int(std::ceil(face.top())) + 5; ++y)
                    crossed += std::min({shot.pixelColor(x, y).red(), shot.pixelColor(x, y).green(),
                                         shot.pixelColor(x, y).blue()}) <= 235;
                for (int y = int(face.top()) + 8; y < int(face.top()) + 36; ++y)
                    ink += distance(shot.pixelColor(x, y), Painting::color(Ink::black())) < 120;
            }
            EXPECT_EQ(crossed, 0) << "the label stays off the rings";
            EXPECT_GT(ink, 40) << "the label shows inside them";
        }
        shot.save(QString::fromStdString(screenshotPath("treemap-calm-selected-protected-" + name + ".png")));
    }
    Style::setCalm(false);
}

// A selected folder's outline, drawn over the folder, leaves its header's text whole in either look: inside
// the heavy ring the header band shows the same pixels as when the folder is not selected.
TEST_F(TreemapViewTest, ASelectedFolderKeepsItsHeaderTextWhole) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm" : "lively");
        Style::setCalm(calm);
        model->select(std::nullopt);
        model->navigateTo(ids["home"]);
        QTest::mouseMove(pane->strip(), QPoint(2, 2));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(&area(), &leave);
        settle();
        ASSERT_FALSE(area().hover());
        const TreemapCell* found = find(area().cells(), [&](const TreemapCell& c) { return c.id == ids["Documents"]; });
        ASSERT_NE(found, nullptr);
        ASSERT_TRUE(found->hasInner);
        // The band's inside, clear of the heavy ring (3 points in) and of the line under the band (19 down).
        const QRectF& r = found->rect;
        const QRect band(QPoint(int(std::ceil(r.left())) + 4, int(std::ceil(r.top())) + 4),
                         QPoint(int(std::floor(r.right())) - 5, int(std::floor(r.top())) + 16));
        const QImage before = area().grab().toImage().copy(band);
        int ink = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) ink += distance(before.pixelColor(x, y), Qt::white) > 300;
        ASSERT_GT(ink, 40) << "the header shows its text";

        model->select(ids["Documents"]);
        settle();
        const QImage after = area().grab().toImage().copy(band);
        int changed = 0;
        for (int y = 0; y < before.height(); ++y)
            for (int x = 0; x < before.width(); ++x) changed += distance(before.pixelColor(x, y), after.pixelColor(x, y)) > 24;
        EXPECT_EQ(changed, 0) << "the selection's rings stay off the header's text";
        area().grab().save(QString::fromStdString(
            screenshotPath(std::string("treemap-selected-folder-") + (calm ? "calm" : "lively") + ".png")));
    }
    Style::setCalm(false);
}

TEST_F(TreemapViewTest, StripAndLegendTexts) {
    EXPECT_EQ(pane->strip()->text(), "Click a block to inspect it. Double-click a folder to dive in.");
    EXPECT_TRUE(pane->strip()->sizeText().isEmpty());
    ToneLegend* legend = pane->strip()->legend();
    QStringList helps;
    for (int x = 0; x < legend->width(); ++x) {
        const QString h = legend->helpAt(QPointF(x, legend->height() / 2.0));
        if (!h.isEmpty() && (helps.isEmpty() || helps.back() != h)) helps << h;
    }
    EXPECT_EQ(helps, (QStringList{"Comes back on its own if needed", "Yours to decide", "Tindlewick won't touch it",
                                  "Outside your home folder, so Tindlewick skips it",
                                  "A container, or something Tindlewick doesn't recognise yet"}));

    // Without a current folder the area stays empty.
    AppModelTestAccess::setIndex(*model, nullptr);
    model->navigateTo(ids["home"]);
    EXPECT_EQ(model->state().current->id, ids["home"]) << "nothing happens without an index";
}

// The line under the map follows the folder on screen: after navigating away, it no longer names a cell of
// the folder left behind (the pointer, when it is over the map, hovers the new folder's cell beneath it).
TEST_F(TreemapViewTest, TheStatusLineFollowsTheFolderShown) {
    const TreemapCell* some = find(area().cells(), [](const TreemapCell& c) { return c.depth == 0 && c.entry; });
    ASSERT_NE(some, nullptr);
    const TreemapCell cell = *some;
    QTest::mouseMove(&area(), inside(cell, 30, 8));
    const QString left = pane->strip()->text();
    ASSERT_EQ(left.toStdString(), index->path(cell.id));
    // Away, with the pointer gone from the map: the hint, no size.
    QTest::mouseMove(pane->strip(), QPoint(2, 2));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&area(), &leave);
    model->navigateTo(ids["/"]);
    settle();
    EXPECT_EQ(pane->strip()->text(), StatusStrip::hint);
    EXPECT_TRUE(pane->strip()->sizeText().isEmpty());
    // Back, with the pointer over the map: whatever it names belongs to the folder shown.
    QTest::mouseMove(&area(), cell.rect.center().toPoint());
    model->navigateTo(ids["Documents"]);
    settle();
    const QString now = pane->strip()->text();
    EXPECT_NE(now, left);
    if (area().hover() && area().hover()->entry) {
        EXPECT_EQ(now.toStdString(), index->path(area().hover()->id));
    }
}

}  // namespace TreemapViewTest
