// The cleanup sheet's widgets on the offscreen platform: confirming, keys, the result page, Undo, Rescan,
// plain text, and pictures of each stage in both looks.
#include "Cleanup/CleanupSheet.h"
#include "CleanupSheetFixture.h"
#include "Views/Shell/PaintedTexts.h"
#include "Cleanup/CountUp.h"
#include "Cleanup/ItemCardDelegate.h"
#include "Cleanup/ModeButton.h"
#include "ManualAnimationClock.h"
#include "ModelFixture.h"
#include "Cleanup/ResultPage.h"
#include "Cleanup/ReviewPage.h"
#include "Screenshots.h"
#include "Cleanup/StampView.h"

#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/BrutalButton.h"
#include "widgets/StripedBar.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QTest>

#include <gtest/gtest.h>

using namespace sheetfix;

namespace CleanupSheetTest {

// The result page's stamp has dropped and its count has stopped.
bool settled(ResultPage* result) {
    // A result without a count settles on its stamp alone. Progress must equal 1.0 exactly, so a
    // stamp at 0.99 is still dropping.
    return result->stampView()->progress() == 1.0 && (!result->countUp() || !result->countUp()->ticking());
}

// By default this holds two items of 1.2 GB and 4.7 GB, which make the 5.9 GB expected below, then
// a pip command and one blocked path. With a safe second tier the command is left out and both
// remaining items are safe, so permanent removal asks for no typed word.
CleanupPlan samplePlan(SafetyTier secondTier = SafetyTier::review) {
    CleanupPlan plan;
    PlannedItem caches = item("/home/u/.cache/thumbnails", 1'200'000'000, SafetyTier::safe, 1);
    caches.classification = tierOf(SafetyTier::safe, "Thumbnail cache", "Folders show plain icons until thumbnails return.");
    caches.contentsOnly = true;
    plan.items.push_back(caches);
    // The markup in this path, in a warning and in a command argument would turn into formatting
    // if a widget took it for rich text.
    PlannedItem download = item("/home/u/Downloads/<img src=/dev/zero>.iso", 4'700'000'000, secondTier, 2);
    download.warnings = {"Changed since the scan.", "<b>x</b> is open in another program."};
    plan.items.push_back(download);
    if (secondTier != SafetyTier::safe) {
        PlannedItem brew = command("/home/u/.cache/pip", {"pip", "cache", "purge", "<i>now</i>"}, "Empties pip's cache");
        brew.entry.id = 3;
        plan.items.push_back(brew);
    }
    plan.blocked.push_back(blocked("/home/u/Documents", "Protected: your documents are never cleaned."));
    return plan;
}

// Each test drives a real sheet against a real model, but the sheet's actions are replaced by
// recorders that append to calls. Tests change the session through the model, and the open sheet
// is expected to follow. The sheet refers to the model, so it must go first; as a local of the
// test body it does.
class CleanupSheetTest : public ModelFixture {
protected:
    std::unique_ptr<AppModel> model;
    std::vector<std::string> calls;

    void SetUp() override {
        ModelFixture::SetUp();
        // The look is global and the calm test leaves it switched on, so it is reset before each
        // test.
        Style::setCalm(false);
        model = makeModel();
    }

    CleanupSheet::Actions actions() {
        CleanupSheet::Actions a;
        // Only records the mode. The session doesn't start running, so the go button stays usable
        // and a second press is recorded as well.
        a.runCleanup = [this](RemovalMode mode) { calls.push_back(std::string("run:") + std::string(rawValue(mode))); };
        a.undoCleanup = [this] {
            calls.push_back("undo");
            // Undo finishes at once here: a copy of the session gets a restored count of 2 and is
            // set back on the model, which tells the sheet.
            auto s = *model->state().session;
            s.restoredCount = 2;
            model->setSession(s);
        };
        // The text records whether the session was still there when the scan was asked for, so a
        // test can check that it was cleared first.
        a.startScan = [this] { calls.push_back(model->state().session ? "scan with a session" : "scan"); };
        return a;
    }

    // The session is set before the sheet is built, so a stored report opens straight on the
    // result page. The sheet must be shown, as isVisible is false for children of a hidden window.
    std::unique_ptr<CleanupSheet> open(const CleanupSession& session) {
        model->setSession(session);
        auto sheet = std::make_unique<CleanupSheet>(*model, actions());
        sheet->show();
        return sheet;
    }

    // Edits a copy and sets it back, so the change reaches the sheet through the model's own
    // notification. A session must be present, since it is dereferenced unchecked.
    void updateSession(const std::function<void(CleanupSession&)>& change) {
        auto s = *model->state().session;
        change(s);
        model->setSession(s);
    }

    // Pending layout and paint events run before the grab. The suffix names the look, so the same
    // picture name can be saved once calm and once lively.
    static void save(QWidget& w, const std::string& name) {
        QApplication::processEvents();
        w.grab().save(QString::fromStdString(screenshotPath(name + (Style::calm() ? "-calm.png" : "-lively.png"))));
    }
};

TEST_F(CleanupSheetTest, PermanentNeedsTheWordAndOneClickRunsOnce) {
    auto sheet = open(session(samplePlan()));
    ReviewPage* review = sheet->reviewPage();
    ASSERT_TRUE(review);
    EXPECT_EQ(sheet->sizeHint(), QSize(660, 620));
    EXPECT_EQ(sheet->width(), 660);
    EXPECT_EQ(sheet->mode(), RemovalMode::trash);
    // 1.2 GB and 4.7 GB give 5.9 GB. The pip command is counted apart from the two items, and the
    // blocked documents folder is the one refused.
    EXPECT_EQ(review->summaryLabel()->text(), formatBytes(5'900'000'000) + " across 2 items, 1 command, 1 refused");
    EXPECT_EQ(review->goButton()->text(), "Move to Trash");
    EXPECT_FALSE(review->bar()->isVisible());
    save(*sheet, "cleanup-review-trash");

    QTest::mouseClick(review->modeButton(RemovalMode::permanent), Qt::LeftButton);
    EXPECT_EQ(sheet->mode(), RemovalMode::permanent);
    EXPECT_TRUE(review->modeButton(RemovalMode::permanent)->selected());
    EXPECT_TRUE(review->wordRow()->isVisible());
    // The second item is of tier review, so permanent removal waits for the word; the trash mode
    // above needed none.
    EXPECT_FALSE(review->goButton()->isEnabled());
    EXPECT_EQ(review->goButton()->text(), "Delete " + formatBytes(5'900'000'000));
    save(*sheet, "cleanup-review-permanent");
    // Return does nothing while the button is disabled.
    QTest::keyClick(review->wordField(), Qt::Key_Return);
    EXPECT_TRUE(calls.empty());

    QTest::keyClicks(review->wordField(), "DELETE");
    EXPECT_EQ(sheet->typed(), "DELETE");
    ASSERT_TRUE(review->goButton()->isEnabled());
    QTest::mouseClick(review->goButton(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"run:permanent"});
    // Return in the word field presses it too (the model would have declined a second run).
    QTest::keyClick(review->wordField(), Qt::Key_Return);
    EXPECT_EQ(calls, (std::vector<std::string>{"run:permanent", "run:permanent"}));
    // Emptied so that the later mode clicks start from a clean record.
    calls.clear();
    // The typed word stays when the mode goes back and forth.
    QTest::mouseClick(review->modeButton(RemovalMode::trash), Qt::LeftButton);
    QTest::mouseClick(review->modeButton(RemovalMode::permanent), Qt::LeftButton);
    EXPECT_EQ(review->wordField()->text(), "DELETE");
}

// A running session holds back the go button and Return, but Escape still dismisses the sheet by
// clearing the session from the model.
TEST_F(CleanupSheetTest, WhileRunningReturnDoesNothingAndEscapeClearsTheSession) {
    auto sheet = open(session(samplePlan()));
    updateSession([](CleanupSession& s) { s.running = true; });
    ReviewPage* review = sheet->reviewPage();
    EXPECT_TRUE(review->bar()->isVisible());
    EXPECT_FALSE(review->goButton()->isEnabled());
    // The mode buttons stay live while it runs.
    QTest::mouseClick(review->modeButton(RemovalMode::permanent), Qt::LeftButton);
    EXPECT_EQ(sheet->mode(), RemovalMode::permanent);
    // Back to trash, which needs no word, so that the run itself is what holds back the Return
    // below.
    QTest::mouseClick(review->modeButton(RemovalMode::trash), Qt::LeftButton);
    save(*sheet, "cleanup-review-running");
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_TRUE(calls.empty());
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(model->state().session);
    EXPECT_FALSE(sheet->isVisible());
}

// Both items are safe here, so a critical session may open in permanent mode with the go button
// ready and no word to type. The second half shows the limit: a plan that frees 0 bytes opens in
// trash mode even though its session is critical.
TEST_F(CleanupSheetTest, CriticalSessionOpensPermanentAndExplainsWhenAllIsSafe) {
    auto sheet = open(session(samplePlan(SafetyTier::safe), true));
    ReviewPage* review = sheet->reviewPage();
    EXPECT_EQ(sheet->mode(), RemovalMode::permanent);
    EXPECT_TRUE(review->criticalLabel()->isVisible());
    EXPECT_FALSE(review->wordRow()->isVisible());
    EXPECT_TRUE(review->goButton()->isEnabled());
    // Return presses it; a critical plan that frees nothing stays in the Trash.
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_EQ(calls, std::vector<std::string>{"run:permanent"});

    CleanupPlan nothing;
    nothing.items.push_back(item("/home/u/empty.log", 0, SafetyTier::review, 9));
    auto second = open(session(nothing, true));
    EXPECT_EQ(second->mode(), RemovalMode::trash);
    // With nothing to free, the choice of mode is not offered in the usual form: the trash button
    // is hidden while the go button still moves to the Trash.
    EXPECT_FALSE(second->reviewPage()->modeButton(RemovalMode::trash)->isVisible());
    EXPECT_EQ(second->reviewPage()->goButton()->text(), "Move to Trash");
}

// The review card paints a name holding a line feed and a direction override as it is, path and title alike.
TEST_F(CleanupSheetTest, TheReviewCardShowsControlsInANameInsteadOfObeyingThem) {
    CleanupPlan plan;
    plan.items.push_back(item("/home/u/projects/nl\nmore", 5'000'000));
    // The three bytes are U+202E in UTF-8. The literal is split because a hex escape takes every
    // hex digit after it, so the "ed" of "edon" would otherwise join the last byte.
    plan.items.push_back(item("/home/u/node_modules/exe.app\xe2\x80\xae" "edon", 6'000'000));
    auto sheet = open(session(plan));
    QWidget* viewport = sheet->reviewPage()->list()->viewport();
    const QStringList painted = PaintedTexts::of(*viewport);
    // Joined with a bar, not a line feed, so that a line feed found below can only come from a
    // painted name.
    const QString all = painted.join(u'|');
    EXPECT_TRUE(all.contains("nl\\nmore")) << all.toStdString();
    EXPECT_TRUE(all.contains("exe.app<U+202E>edon")) << all.toStdString();
    EXPECT_FALSE(all.contains(QChar(u'\n')));
    EXPECT_FALSE(all.contains(QChar(0x202E)));
    // U+240A is the single-character picture of a line feed; the name must use a backslash and an
    // n instead.
    EXPECT_FALSE(all.contains(QChar(0x240A)));
    sheet->grab().save(QString::fromStdString(screenshotPath("review-control-names.png")));
}

// A long reason wraps between words: "Permission" is never cut in two while it fits on a line.
TEST_F(CleanupSheetTest, ReasonsWrapBetweenWords) {
    const std::string reason = "The audit log can't be written: /home/u/.local/share/Tindlewick/audit-log-of-removals.jsonl: "
                               "Permission denied, and the removal stopped before it moved anything at all";
    CleanupSession s = session(samplePlan());
    s.report = report(RemovalMode::trash, {outcome("/home/u/a", 0, CleanupOutcome::Status::skipped(reason))});
    auto sheet = open(s);
    // Lets the list lay out its rows before the painted lines are collected.
    QApplication::processEvents();
    ResultPage* page = sheet->resultPage();
    ASSERT_TRUE(page);
    const QStringList lines = PaintedTexts::of(*page->list()->viewport());
    bool whole = false;
    for (const QString& line : lines) {
        // The word occurs once in the reason, so a cut at any point in it would leave no line
        // holding it whole. The check below also names the offending line when the cut falls after
        // "Permissi".
        whole = whole || line.contains("Permission");
        EXPECT_FALSE(line.trimmed().endsWith("Permissi")) << line.toStdString();
    }
    EXPECT_TRUE(whole) << lines.join('|').toStdString();
    EXPECT_GT(lines.size(), 2) << "the reason wraps";
    sheet->grab().save(QString::fromStdString(screenshotPath("result-long-reason.png")));
}

// Checks that names, reasons and arguments reach the screen as text on both pages, first through
// the list models and the delegate's helpers, then through the format of the labels.
TEST_F(CleanupSheetTest, DataTextsShowLiterally) {
    auto sheet = open(session(samplePlan()));
    QListView* list = sheet->reviewPage()->list();
    // Three planned items and one blocked path. The rows follow the plan here, so row 1 is the
    // download with markup in its name.
    EXPECT_EQ(list->model()->rowCount(), 4);
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "/home/u/Downloads/<img src=/dev/zero>.iso");
    EXPECT_EQ(ItemCardDelegate::title(item("/home/u/<b>bold", 5)), "<b>bold");
    EXPECT_EQ(ItemCardDelegate::lastComponent("/home/u/folder/"), "folder");
    // The root has no last component, so the path itself comes back; a trailing slash, as in the
    // line above, is ignored.
    EXPECT_EQ(ItemCardDelegate::lastComponent("/"), "/");
    // A line feed or a direction override in a name is shown, not obeyed, in characters every font has.
    EXPECT_EQ(ItemCardDelegate::lastComponent("/home/u/projects/nl\nx"), "nl\\nx");
    EXPECT_EQ(ItemCardDelegate::title(item("/home/u/node_modules/app.exe\xe2\x80\xae" "exe", 5)), "app.exe<U+202E>exe");
    EXPECT_EQ(ItemCardDelegate::commandLine(CommandSpec{{"pip", "cache", "<i>now</i>"}, "s"}), "pip cache <i>now</i>");
    // A QLabel guesses its format by default and would render text that looks like HTML, so each
    // label must be set to plain text explicitly.
    for (QLabel* label : sheet->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();

    updateSession([](CleanupSession& s) {
        // Storing a report turns the open sheet to its result page, whose labels then need the
        // same check.
        s.report = report(RemovalMode::trash, {outcome("/home/u/<b>x</b>", 0, CleanupOutcome::Status::failed("<b>denied</b>"))});
    });
    ResultPage* result = sheet->resultPage();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->list()->model()->index(0, 0).data().toString(), "/home/u/<b>x</b>");
    for (QLabel* label : sheet->findChildren<QLabel*>()) EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
}

// Walks one clean result from stamp to Undo to Rescan. The manual clock is made before the sheet,
// so it is in place when the animations start and outlives them.
TEST_F(CleanupSheetTest, StoredReportShowsTheResultUndoThenRescanInOrder) {
    ManualAnimationClock clock;
    CleanupSession s = session(samplePlan());
    s.report = report(RemovalMode::trash, {outcome("/home/u/a", 700'000'000, CleanupOutcome::Status::done()),
                                           outcome("/home/u/b", 500'000'000, CleanupOutcome::Status::done())});
    s.undoable = 2; // both moves recorded
    auto sheet = open(s);
    ResultPage* result = sheet->resultPage();
    ASSERT_TRUE(result);
    EXPECT_FALSE(sheet->reviewPage());
    EXPECT_TRUE(sheet->stamped());
    EXPECT_EQ(result->stampView()->text(), "Cleaned!");
    EXPECT_TRUE(result->confetti());
    EXPECT_TRUE(result->undoButton()->isVisible());
    EXPECT_FALSE(result->rescanButton()->isVisible());
    // Escape does nothing here.
    QTest::keyClick(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(model->state().session);
    clock.advance(1.6);  // past the stamp's drop and the count, the confetti well under way
    // Advancing the clock may leave work for the event loop, so this runs events until the stamp
    // and count rest, for three seconds at most.
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(result); }, 3000));
    save(*sheet, "cleanup-result-clean");

    QTest::mouseClick(result->undoButton(), Qt::LeftButton);
    EXPECT_EQ(calls, std::vector<std::string>{"undo"});
    // The recorder has already stored a restored count of 2, so Undo is gone and the running note
    // has nothing to show.
    EXPECT_FALSE(result->undoButton()->isVisible());
    // While the items are being put back the footer says so where Undo was, until the count comes.
    EXPECT_FALSE(result->undoRunning()->isVisible());
    // Puts the session by hand into the state between the click and the count, which the instant
    // recorder skips: undoing set, no count yet.
    updateSession([](CleanupSession& s) {
        s.undoing = true;
        s.restoredCount.reset();
    });
    // The sheet must update the same page instead of building a new one; the checks that follow
    // still use this pointer.
    ASSERT_EQ(sheet->resultPage(), result);
    EXPECT_TRUE(result->undoRunning()->isVisible());
    EXPECT_FALSE(result->undoButton()->isVisible());
    save(*sheet, "cleanup-result-undoing");
    updateSession([](CleanupSession& s) {
        s.undoing = false;
        s.restoredCount = 2;
    });
    EXPECT_FALSE(result->undoRunning()->isVisible());
    // Written straight into the state, past the model's setters, so the change signal has to be
    // emitted by hand before the page can show Rescan.
    AppModelTestAccess::state(*model).needsRescan = true;
    emit model->changed(AppState::Field::needsRescan);
    EXPECT_TRUE(result->rescanButton()->isVisible());
    QTest::mouseClick(result->rescanButton(), Qt::LeftButton);
    // A plain "scan" means the session was already cleared when the scan began; the other order
    // would have recorded "scan with a session".
    EXPECT_EQ(calls, (std::vector<std::string>{"undo", "scan"}));
    EXPECT_FALSE(model->state().session);
}

// One item done, one failed and one skipped give the milder stamp without confetti. Undo stays
// hidden for this permanent removal, where the session's undoable count is never set. Return
// clears the session here, whereas on the review page it presses the go button.
TEST_F(CleanupSheetTest, ReturnOnTheResultPageIsDone) {
    ManualAnimationClock clock;
    CleanupSession s = session(samplePlan());
    std::vector<CleanupOutcome> outcomes = {outcome("/home/u/.cache/thumbnails/a.png", 1'000'000, CleanupOutcome::Status::done()),
                                            outcome("/home/u/Downloads/big.iso", 0,
                                                    CleanupOutcome::Status::failed("Operation not permitted")),
                                            outcome("/home/u/.cache/pip", 0, CleanupOutcome::Status::skipped("pip is running."), "none")};
    s.report = report(RemovalMode::permanent, outcomes);
    auto sheet = open(s);
    ResultPage* result = sheet->resultPage();
    EXPECT_EQ(result->stampView()->text(), "Mostly cleaned");
    EXPECT_FALSE(result->confetti());
    EXPECT_FALSE(result->undoButton()->isVisible());
    clock.advance(1.3);
    EXPECT_TRUE(QTest::qWaitFor([&] { return settled(result); }, 3000));
    save(*sheet, "cleanup-result-mostly");
    QTest::keyClick(sheet.get(), Qt::Key_Return);
    EXPECT_FALSE(model->state().session);
}

// Repeats the stages with the calm look, set before the first sheet is built. The inner block
// destroys the review sheet before the loop opens result sheets on the same model.
TEST_F(CleanupSheetTest, PicturesInTheCalmLook) {
    Style::setCalm(true);
    {
        auto sheet = open(session(samplePlan()));
        save(*sheet, "cleanup-review-trash");
        QTest::mouseClick(sheet->reviewPage()->modeButton(RemovalMode::permanent), Qt::LeftButton);
        save(*sheet, "cleanup-review-permanent");
        updateSession([](CleanupSession& s) { s.running = true; });
        save(*sheet, "cleanup-review-running");
    }
    for (bool clean : {true, false}) {
        CleanupSession s = session(samplePlan());
        std::vector<CleanupOutcome> outcomes = {outcome("/home/u/a", 700'000'000, CleanupOutcome::Status::done())};
        // The added failure is the one difference between the two rounds, and it turns the clean
        // picture into the mostly cleaned one.
        if (!clean) outcomes.push_back(outcome("/home/u/b", 0, CleanupOutcome::Status::failed("Device or resource busy")));
        s.report = report(RemovalMode::trash, outcomes);
        ManualAnimationClock clock;
        auto sheet = open(s);
        ResultPage* result = sheet->resultPage();
        // In the calm look the stamp sits straight, even before its animation has moved on.
        EXPECT_EQ(result->stampView()->shownAngle(), 0);
        clock.advance(1.3);
        EXPECT_TRUE(QTest::qWaitFor([&] { return settled(result); }, 3000));
        save(*sheet, clean ? "cleanup-result-clean" : "cleanup-result-mostly");
    }
}

// The page keeps only the outcomes it lists: each row still shows its own outcome, failures first, then the
// skipped items, then the first of what was done, whatever the order of the report.
TEST_F(CleanupSheetTest, ResultRowsShowTheirOwnOutcomesInOrder) {
    std::vector<CleanupOutcome> outcomes;
    // Makes 40 more done outcomes than the page lists. The skipped one goes in after done-7 and
    // the failed one after done-90, so the report's order is the reverse of the expected rows. The
    // loop must pass 90 for the failure to exist, so doneShown has to stay above 50.
    for (int i = 0; i < int(ResultView::doneShown) + 40; ++i) {
        outcomes.push_back(outcome("/home/u/done-" + std::to_string(i), 1000, CleanupOutcome::Status::done()));
        if (i == 7) outcomes.push_back(outcome("/home/u/skipped", 0, CleanupOutcome::Status::skipped("In use.")));
        if (i == 90) outcomes.push_back(outcome("/home/u/failed", 0, CleanupOutcome::Status::failed("Denied.")));
    }
    CleanupSession s = session(samplePlan());
    s.report = report(RemovalMode::trash, outcomes);
    auto sheet = open(s);
    QApplication::processEvents();
    QListView* list = sheet->resultPage()->list();
    // The failed and skipped rows come on top of the limit, which applies to done outcomes only.
    ASSERT_EQ(list->model()->rowCount(), int(ResultView::doneShown) + 2);
    EXPECT_EQ(list->model()->index(0, 0).data().toString(), "/home/u/failed");
    EXPECT_EQ(list->model()->index(1, 0).data().toString(), "/home/u/skipped");
    // Two rows precede the done ones, so row 2 must be done-0, row 3 done-1 and so on.
    for (int row = 2; row < list->model()->rowCount(); ++row)
        EXPECT_EQ(list->model()->index(row, 0).data().toString(), QString("/home/u/done-%1").arg(row - 2));
    const QString painted = PaintedTexts::of(*list->viewport()).join('|');
    EXPECT_TRUE(painted.contains("Denied.")) << painted.toStdString();
    // The stored reason is just "In use."; the prefix is added when the row is painted.
    EXPECT_TRUE(painted.contains("Skipped: In use.")) << painted.toStdString();
    // Redrawn from the session, the page keeps its figures.
    const uint64_t counted = sheet->resultPage()->view().countTo;
    updateSession([](CleanupSession& session) { session.restoredCount = 3; });
    EXPECT_EQ(sheet->resultPage()->view().countTo, counted);
    // The 40 done outcomes that aren't listed count too, at 1000 bytes each; a total rebuilt from
    // the listed rows would fall 40,000 bytes short.
    EXPECT_EQ(counted, uint64_t(1000) * (ResultView::doneShown + 40));
}

}  // namespace CleanupSheetTest
