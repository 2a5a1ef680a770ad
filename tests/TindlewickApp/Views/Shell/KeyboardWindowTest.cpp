// The window from the keyboard: every control Tab reaches shows that it has the focus, in both looks;
// Return opens the selected search hit or listing row; Backspace goes up a folder.
#include "ShellFixture.h"

#include "Explorer/ChildrenList.h"
#include "Explorer/EntryRowsModel.h"
#include "Explorer/SearchResults.h"
#include "Home/HomeScreens.h"
#include "Lists/ListScreens.h"
#include "Shell/Body.h"
#include "Shell/ContentView.h"
#include "Shell/MainWindow.h"

#include "widgets/Motion.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QListView>

using Field = AppState::Field;

namespace {

int pixelsChangedByFocus(const QImage& a, const QImage& b) {
    int n = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) n += a.pixel(x, y) != b.pixel(x, y);
    return n;
}

QString focusStopName(QWidget* w) {
    QString d = QString::fromLatin1(w->metaObject()->className());
    if (!w->objectName().isEmpty()) d += " " + w->objectName();
    if (!w->accessibleName().isEmpty()) d += " \"" + w->accessibleName() + "\"";
    return d;
}

} // namespace

class Keyboard : public ShellTest {
protected:
    std::unique_ptr<MainWindow> window;

    void SetUp() override {
        ShellTest::SetUp();
        Motion::setReducedOverride(true);
        registerListScreens(context->screens);
        registerHomeScreens(context->screens);
    }
    void TearDown() override {
        window.reset();
        Motion::setReducedOverride(std::nullopt);
        ShellTest::TearDown();
    }
    void open() {
        window = std::make_unique<MainWindow>(*context);
        window->resize(1280, 820);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        settle();
    }
    // What a widget shows, where the focus mark may lie (a list's rows are in its viewport).
    static QImage look(QWidget* w) {
        auto* view = qobject_cast<QAbstractItemView*>(w);
        return (view ? view->viewport() : w)->grab().toImage();
    }
};

TEST_F(Keyboard, EveryTabStopShowsTheFocusInBothLooks) {
    for (bool calm : {false, true}) {
        SCOPED_TRACE(calm ? "calm" : "lively");
        model->setCalm(calm);
        model->setMode(SideMode::browse);
        open();
        std::vector<QWidget*> stops;
        window->setFocus();
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
            settle();
            QWidget* f = QApplication::focusWidget();
            ASSERT_TRUE(f);
            if (!stops.empty() && f == stops.front()) break;
            if (std::find(stops.begin(), stops.end(), f) != stops.end()) break;
            stops.push_back(f);
            const QImage focused = look(f);
            // The same widget without the focus: the focus goes to the window itself.
            window->setFocus(Qt::OtherFocusReason);
            settle();
            const QImage plain = look(f);
            EXPECT_GT(pixelsChangedByFocus(focused, plain), 8) << focusStopName(f).toStdString() << " shows no focus";
            f->setFocus(Qt::TabFocusReason);
            settle();
            if (i < 14) f->grab().save(QString::fromStdString(screenshotPath(
                             "focus-" + std::to_string(i) + (calm ? "-calm.png" : "-lively.png"))));
        }
        EXPECT_GE(stops.size(), 8u);
        window.reset();
        settle();
    }
}

TEST_F(Keyboard, ReturnOpensTheSelectedHitAndBackspaceGoesUp) {
    model->setMode(SideMode::browse);
    open();
    // Backspace goes up from the listing.
    model->navigateTo(ids["Documents"]);
    settle();
    auto* list = window->content()->body()->findChild<ChildrenList*>();
    ASSERT_TRUE(list);
    list->listView()->setFocus();
    QTest::keyClick(list->listView(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(model->state().current->id, ids["home"]);

    // In the search field Backspace edits the text and goes nowhere.
    auto* field = window->content()->body()->findChild<QLineEdit*>();
    ASSERT_TRUE(field);
    field->setFocus();
    QTest::keyClicks(field, "notes");
    QTest::keyClick(field, Qt::Key_Backspace);
    settle();
    EXPECT_EQ(field->text(), "note");
    EXPECT_EQ(model->state().current->id, ids["home"]);

    // A hit chosen with the keys opens with Return: its folder is shown, the hit selected.
    change(Field::searchHits, [&](AppState& s) {
        SearchHit hit;
        hit.entry = *index->entry(ids["a.txt"]);
        hit.path = homePath + "/Documents/a.txt";
        s.searchHits = {hit};
    });
    settle();
    auto* results = window->content()->body()->findChild<SearchResults*>();
    ASSERT_TRUE(results);
    auto* view = results->findChild<QListView*>();
    ASSERT_TRUE(view);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Down);
    settle();
    QTest::keyClick(view, Qt::Key_Return);
    settle();
    settle();
    EXPECT_EQ(model->state().current->id, ids["Documents"]);
    ASSERT_TRUE(model->state().selected);
    EXPECT_EQ(model->state().selected->id, ids["a.txt"]);
}
