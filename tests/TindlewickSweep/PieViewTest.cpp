// The pie view and panel on the offscreen platform: keys, clicks, pixels of the drawing, and PNGs of it.
#include "PiePanel.h"
#include "PieView.h"
#include "ManualAnimationClock.h"
#include "Screenshots.h"
#include "TempDir.h"
#include "core/FormatBytes.h"
#include "core/ManualTaskRunner.h"
#include "core/Style.h"
#include "platform/PreferencesStore.h"
#include "widgets/LookSwitch.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBitmap>
#include <QDateTime>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>

namespace PieViewTest {

// Answers each sweep with the next scripted result and records the slices it was asked for.
class RecordingRunner : public SweepRunnerProtocol {
public:
    SweepResult sweep(const std::vector<SweepSlice>& slices, const SweepSnapshot&) override {
        calls.push_back(slices);
        if (answers.empty()) return {};
        SweepResult r = answers.front();
        answers.erase(answers.begin());
        return r;
    }
    int64_t undo(const Uuid&) override { return ++undone; }

    std::vector<std::vector<SweepSlice>> calls;
    std::vector<SweepResult> answers;
    int undone = 0;
};

const double now = double(QDateTime::currentSecsSinceEpoch());

// Five safe slices (keys 1 to 5) and three items that need a decision (key 6).
SweepSnapshot fullSnapshot() {
    SweepSnapshot s;
    s.writtenAt = now;
    s.scanID = now - 60;
    s.reviewCount = 3;
    const char* names[] = {"Developer caches & build data", "App caches & logs", "Downloads",
                           "Stale project dependencies", "Other safe junk"};
    int64_t id = 1;
    for (const char* name : names) {
        const uint64_t bytes = 400'000'000 * uint64_t(id);
        s.slices.push_back(SweepSlice{name, "Rebuilt on demand.", bytes, {SweepItem{id, "/home/me/junk/" + std::to_string(id), bytes}}});
        ++id;
    }
    return s;
}

SweepResult sweptResult(std::set<int64_t> ids, uint64_t freed, std::vector<std::string> skipped = {},
                        std::set<int64_t> gone = {}) {
    SweepResult r;
    if (!ids.empty()) r.batch = Uuid::random();
    r.sweptIDs = std::move(ids);
    r.freedBytes = freed;
    r.skipped = std::move(skipped);
    r.goneIDs = std::move(gone);
    return r;
}

QColor at(const QImage& image, QPointF p) { return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))); }
QColor ink(Ink::Name name) { return Painting::color(Ink::of(name)); }

QString toastTextOf(PiePanel& panel) {
    QWidget* card = panel.view() ? panel.view()->toastCard() : nullptr;
    return card ? card->findChild<QLabel*>()->text() : QString();
}

// A point at a pie angle and distance from the view's pie centre.
QPointF polar(const PieView& view, double degrees, double distance) {
    const double a = degrees * std::numbers::pi / 180;
    return view.pieCentre() + QPointF(distance * std::sin(a), -distance * std::cos(a));
}

double middle(const PieSliceLayout& s) { return (s.startAngle + s.endAngle) / 2; }

class PieViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        Motion::setReducedOverride(true);
        Style::setCalm(false);
    }
    void TearDown() override {
        Motion::setReducedOverride(std::nullopt);
        QLocale::setDefault(QLocale::system());
    }

    std::shared_ptr<PieModel> model(std::optional<SweepSnapshot> snapshot = fullSnapshot(),
                                    uint64_t freeBytes = 60'000'000'000) {
        auto m = std::make_shared<PieModel>(std::move(snapshot), freeBytes, 500'000'000'000, runner, now, settings,
                                            dir / "sweep.json", std::chrono::milliseconds(3000), [] {}, tasks);
        m->onOpenNeedsCall = [this] { ++openedNeedsCall; };
        return m;
    }
    std::unique_ptr<PieView> view(std::shared_ptr<PieModel> m, double progress = 0.6, bool toastOnTop = false,
                                  QSizeF shift = QSizeF(0, 0)) {
        auto v = std::make_unique<PieView>(std::move(m), progress, toastOnTop, shift);
        v->onClose = [this] { ++closed; };
        v->onOpenApp = [this] { ++openedApp; };
        return v;
    }
    // Lets queued work run: the click's or key's call, the sweep's job and its hand-back.
    void settle() {
        QCoreApplication::processEvents();
        tasks->runAll();
        QCoreApplication::processEvents();
    }
    // What the widget paints, on transparency (the panel's window shows no background of its own).
    static QImage grab(QWidget& w) {
        QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image.convertToFormat(QImage::Format_ARGB32);
    }
    static void save(QWidget& w, const char* name) {
        // On the canvas colour, as it would sit over a desktop.
        QImage shot(w.size(), QImage::Format_ARGB32);
        shot.fill(QColor(200, 200, 200));
        QPainter p(&shot);
        p.drawImage(0, 0, grab(w));
        p.end();
        shot.save(QString::fromStdString(screenshotPath(name)));
    }

    TempDir dir;
    QuickSweepSettings settings{std::make_shared<PreferencesStore>("pie-view-test", dir / "shared.sqlite")};
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner>();
    std::shared_ptr<ManualTaskRunner> tasks = std::make_shared<ManualTaskRunner>();
    int closed = 0;
    int openedApp = 0;
    int openedNeedsCall = 0;
};

SweepPlacement middlePlacement() { return SweepPlacement::place({700, 450}, QRectF(0, 0, 1440, 900)); }

// Sends a key press to the panel; whether the panel took it.
bool press(QWidget& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString& text = {}) {
    QKeyEvent event(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(&w, &event);
    return event.isAccepted();
}

TEST_F(PieViewTest, PanelKeysSweepActivateCloseOrPassOn) {
    // Return without a model: taken, nothing happens.
    {
        auto panel = PiePanel::make(middlePlacement(), 1, nullptr, true);
        EXPECT_TRUE(press(*panel, Qt::Key_Return));
        EXPECT_FALSE(press(*panel, Qt::Key_1, Qt::NoModifier, "1")) << "no model: the digit goes on";
    }
    settle();
    EXPECT_TRUE(runner->calls.empty());

    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        bool taken;
        std::vector<std::string> swept;  // the slices the runner is asked for
        int needsCall;
    } cases[] = {
        {"Return sweeps every safe slice", Qt::Key_Return, Qt::NoModifier, true,
         {"Developer caches & build data", "App caches & logs", "Downloads", "Stale project dependencies",
          "Other safe junk"}, 0},
        {"keypad Enter too", Qt::Key_Enter, Qt::KeypadModifier, true,
         {"Developer caches & build data", "App caches & logs", "Downloads", "Stale project dependencies",
          "Other safe junk"}, 0},
        {"1", Qt::Key_1, Qt::NoModifier, true, {"Developer caches & build data"}, 0},
        {"5", Qt::Key_5, Qt::NoModifier, true, {"Other safe junk"}, 0},
        {"keypad 3", Qt::Key_3, Qt::KeypadModifier, true, {"Downloads"}, 0},
        {"6 is the needs-call slice", Qt::Key_6, Qt::NoModifier, true, {}, 1},
        {"7 goes on", Qt::Key_7, Qt::NoModifier, false, {}, 0},
        {"0 goes on", Qt::Key_0, Qt::NoModifier, false, {}, 0},
        {"Shift+1 goes on", Qt::Key_Exclam, Qt::ShiftModifier, false, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner->calls.clear();
        openedNeedsCall = 0;
        auto panel = PiePanel::make(middlePlacement(), 1, model(), true);
        EXPECT_EQ(press(*panel, c.key, c.mods), c.taken);
        settle();
        std::vector<std::string> asked;
        for (const auto& call : runner->calls)
            for (const SweepSlice& s : call) asked.push_back(s.name);
        EXPECT_EQ(asked, c.swept);
        EXPECT_EQ(openedNeedsCall, c.needsCall);
    }

    auto panel = PiePanel::make(middlePlacement(), 1, model(), true);
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    EXPECT_TRUE(press(*panel, Qt::Key_Escape));
    EXPECT_EQ(closes, 1);
}

// Off X11 (Wayland; here the offscreen platform) the panel holds the keyboard by being active, and losing
// that is losing the keyboard.
TEST_F(PieViewTest, WithoutAnXGrabThePanelIsActivatedAndClosesWhenItLosesThat) {
    auto panel = PiePanel::make(middlePlacement(), 1, model(), true);
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    panel->present();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->hasKeyboard(); }, 2000));
    EXPECT_EQ(closes, 0);
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return closes > 0; }, 2000));
    EXPECT_FALSE(panel->hasKeyboard());
}

TEST_F(PieViewTest, ClicksSweepHandOverOrClose) {
    auto m = model();
    auto v = view(m);
    v->show();
    const auto& slices = m->slices();
    // The dial sweeps everything; the ring between does nothing; beyond the wedges and the backdrop close.
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, polar(*v, 0, 74).toPoint());
    settle();
    EXPECT_TRUE(runner->calls.empty());
    EXPECT_EQ(closed, 0);
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, polar(*v, 45, 205).toPoint());
    EXPECT_EQ(closed, 1);
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, QPoint(5, 520));
    EXPECT_EQ(closed, 2);
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, polar(*v, middle(slices[5]), 130).toPoint());
    settle();
    EXPECT_EQ(openedNeedsCall, 1);
    QTest::mouseClick(v.get(), Qt::LeftButton, {}, v->pieCentre().toPoint());
    settle();
    ASSERT_EQ(runner->calls.size(), 1u);
    EXPECT_EQ(runner->calls[0].size(), 5u);

    // With no slices the dial opens the main program, but only to scan.
    SweepSnapshot empty = fullSnapshot();
    empty.slices.clear();
    empty.reviewCount = 0;
    SweepSnapshot scanning = SweepSnapshot::scanning(now);
    struct Case {
        const char* name;
        std::optional<SweepSnapshot> snapshot;
        int opens;
    } cases[] = {{"Open Tindlewick to scan", std::nullopt, 1},
                 {"Nothing safe to sweep", empty, 0},
                 {"scanning", scanning, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openedApp = 0;
        auto e = view(model(c.snapshot));
        e->show();
        QTest::mouseClick(e.get(), Qt::LeftButton, {}, e->pieCentre().toPoint());
        settle();
        EXPECT_EQ(openedApp, c.opens);
    }
}

TEST_F(PieViewTest, HoverWritesTheModelOnlyOnAChangeOfSlice) {
    auto m = model();
    auto v = view(m);
    v->show();
    int writes = 0;
    QObject::connect(m.get(), &PieModel::changed, [&] { ++writes; });
    const auto& s = m->slices()[1];
    QTest::mouseMove(v.get(), polar(*v, middle(s), 120).toPoint());
    QTest::mouseMove(v.get(), polar(*v, middle(s) + 5, 150).toPoint());
    EXPECT_EQ(m->hovered(), std::optional<int>(1));
    EXPECT_EQ(writes, 1) << "movement within one slice writes nothing";
    QTest::mouseMove(v.get(), v->pieCentre().toPoint());
    EXPECT_EQ(m->hovered(), std::nullopt);
    EXPECT_TRUE(v->centerHovered());
    EXPECT_EQ(v->centreLines().bottom, "Sweep every safe slice");
    EXPECT_EQ(v->centreLines().top, formatBytes(PieTexts::safeLeft(m->slices(), {})));
    QTest::mouseMove(v.get(), QPoint(5, 520));
    EXPECT_FALSE(v->centerHovered());
}

TEST_F(PieViewTest, WedgesDialAndToastInPixels) {
    runner->answers = {sweptResult({3}, 1'200'000'000)};
    auto m = model();
    auto v = view(m, 0);
    v->show();
    const auto& slices = m->slices();
    m->key(QChar(u'3'));
    settle();
    ASSERT_TRUE(m->swept().count(2));
    m->setHovered(5);
    QImage image = grab(*v);
    for (const PieSliceLayout& s : slices) {
        SCOPED_TRACE(s.id);
        const QColor want = s.id == 2 ? ink(Ink::Name::grey)
                            : s.kind.isNeedsCall() ? QColor(Qt::white)
                                                   : Painting::color(v->palette[size_t(s.colorIndex) % 6]);
        EXPECT_EQ(at(image, polar(*v, middle(s), 174)), want);
    }
    // Progress 0 still shows a red sliver from twelve o'clock; the rest of the ring is the grey track.
    EXPECT_EQ(at(image, polar(*v, 3, 63)), ink(Ink::Name::red));
    EXPECT_EQ(at(image, polar(*v, 30, 63)), ink(Ink::Name::grey));
    // The needs-call slice is hovered but motion is reduced: not lifted, its stroke thicker.
    EXPECT_EQ(v->lift(5), 0);
    EXPECT_EQ(at(image, polar(*v, middle(slices[5]), 191)).alpha(), 0);
    // The toast below the pie, with Undo.
    QWidget* card = v->toastCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->y(), 420);
    EXPECT_EQ(card->findChild<QLabel*>()->text(), "Freed 1.2 GB \u00B7 in the Trash");
    save(*v, "pie-lively.png");

    LookSwitch::apply(true);
    image = grab(*v);
    EXPECT_EQ(at(image, polar(*v, middle(slices[2]), 174)), ink(Ink::Name::grey));
    save(*v, "pie-calm.png");
    LookSwitch::apply(false);

    // A full disk: the ring is mint all round.
    auto roomy = view(model(), 1);
    roomy->show();
    EXPECT_EQ(at(grab(*roomy), polar(*roomy, 180, 63)), ink(Ink::Name::mint));
}

// A long name wraps onto the chip's two lines before it shrinks, and is cut only when two lines at the
// smallest size cannot hold it.
TEST_F(PieViewTest, ChipLabelsWrapBeforeTheyShrink) {
    auto kind = [](const char* name) { return PieSliceKind::safe(SweepSlice{name, "why", 1, {}}); };
    const PieView::ChipLabel full = PieView::chipLabel(kind("Caches"), 5);
    const PieView::ChipLabel vms = PieView::chipLabel(kind("VMs, containers & emulators"), 5);
    EXPECT_EQ(vms.lines.size(), 2);
    EXPECT_EQ(vms.lines.join(u' '), "VMs, containers & emulators") << "every word shown, none cut";
    const int smallest = PieView::chipLabel(kind("Supercalifragilisticexpialidocious"), 6).pixelSize;
    EXPECT_GT(vms.pixelSize, smallest)
        << "not shrunk to the smallest size: " << vms.lines.join(u'|').toStdString();
    EXPECT_LE(vms.pixelSize, full.pixelSize);
    for (size_t slices : {size_t(5), size_t(6)}) {
        const PieView::ChipLabel label = PieView::chipLabel(kind("Photos library thumbnails"), slices);
        EXPECT_EQ(label.lines.join(u' '), "Photos library thumbnails") << slices;
    }
    const PieView::ChipLabel huge = PieView::chipLabel(kind("Supercalifragilisticexpialidocious caches"), 6);
    EXPECT_LE(huge.lines.size(), 2);

    // On screen, with a slice whose items had gone before the sweep.
    SweepSnapshot s = fullSnapshot();
    s.slices[1].name = "VMs, containers & emulators";
    runner->answers = {sweptResult({}, 0, {"already gone"}, {2})};
    auto m = model(s);
    auto v = view(m);
    v->show();
    m->key(QChar(u'2'));
    settle();
    EXPECT_EQ(m->alreadyGone(), std::set<int>{1});
    EXPECT_EQ(v->toastCard()->findChild<QLabel*>()->text(), "Skipped 1: already gone.");
    EXPECT_TRUE(v->toastCard()->findChildren<QAbstractButton*>()[0]->isHidden()) << "no Undo: nothing moved";
    m->setHovered(1);
    EXPECT_EQ(v->centreLines().bottom, "Already gone");
    save(*v, "pie-long-label-and-already-gone.png");
}

TEST_F(PieViewTest, AHoveredWedgeLiftsUnlessMotionIsReduced) {
    Motion::setReducedOverride(false);
    auto m = model();
    auto v = view(m);
    v->show();
    const PieSliceLayout s = m->slices()[0];
    const QPointF probe = polar(*v, middle(s), 191);  // just beyond the wedge at rest, inside it lifted
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->animating(); }, 2000));
    EXPECT_EQ(at(grab(*v), probe).alpha(), 0);
    m->setHovered(s.id);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->animating(); }, 2000));
    EXPECT_DOUBLE_EQ(v->lift(s.id), 1);
    const QImage lifted = grab(*v);
    EXPECT_EQ(at(lifted, probe), Painting::color(v->palette[size_t(s.colorIndex)]));
    save(*v, "pie-hovered.png");
    m->setHovered(std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !v->animating(); }, 2000));
    EXPECT_EQ(at(grab(*v), probe).alpha(), 0);
}

TEST_F(PieViewTest, ToastTextStaysPlainAndSitsAboveWhenAsked) {
    // A note built from a file's name is shown as typed.
    runner->answers = {sweptResult({}, 0, {"<b>x</b>"}, {1})};
    auto m = model();
    auto v = view(m, 0.3, true, QSizeF(-10, 20));
    v->show();
    m->key(QChar(u'1'));
    settle();
    QWidget* card = v->toastCard();
    ASSERT_NE(card, nullptr);
    auto* label = card->findChild<QLabel*>();
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(label->text(), "Skipped 1: <b>x</b>.");
    // Above the pie, in the strip moved down with the stack.
    EXPECT_LE(card->geometry().bottom(), 130);
    EXPECT_GE(card->geometry().top(), 20);
    EXPECT_LE(card->width(), 528);
    // Without a compositor the panel shows the disc and the card.
    const QRegion shown = v->visibleRegion();
    EXPECT_TRUE(shown.contains(card->geometry().center()));
    EXPECT_TRUE(shown.contains(v->pieCentre().toPoint()));
    EXPECT_FALSE(shown.contains(QPoint(5, 525)));
    save(*v, "pie-toast-above.png");

    // Undo and Open Tindlewick from a toast offering both.
    runner->answers = {[] {
        SweepResult r = sweptResult({2}, 5'000'000);
        r.failedCount = 1;
        return r;
    }()};
    m->key(QChar(u'2'));
    settle();
    const auto buttons = v->toastCard()->findChildren<QAbstractButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Undo");
    EXPECT_EQ(buttons[1]->text(), "Open Tindlewick");
    save(*v, "pie-toast-both-buttons.png");
    buttons[1]->click();
    EXPECT_EQ(openedApp, 1);
    buttons[0]->click();
    settle();
    EXPECT_EQ(runner->undone, 1);
}

TEST_F(PieViewTest, AChangeOfToastEasesTheCardOverTheFirstFifthOfASecond) {
    for (const bool reduced : {false, true}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        runner->answers = {sweptResult({}, 0, {"a"}, {1}), [] {
                               SweepResult r = sweptResult({2}, 5'000'000);
                               r.failedCount = 1;
                               return r;
                           }()};
        auto m = model();
        auto v = view(m);
        v->show();
        m->key(QChar(u'1'));
        settle();
        clock.advance(1);  // the first toast's fade is over
        QWidget* card = v->toastCard();
        ASSERT_NE(card, nullptr);
        const QRect before = card->geometry();
        m->key(QChar(u'2'));  // a second toast, with both buttons: a wider card
        settle();
        ASSERT_EQ(v->toastCard(), card);
        if (reduced) {
            EXPECT_EQ(v->toastChange(), 1);
            EXPECT_GT(card->width(), before.width());
            continue;
        }
        EXPECT_EQ(v->toastChange(), 0);
        EXPECT_EQ(card->geometry(), before);
        clock.advance(0.09);
        const double halfway = v->toastChange();
        EXPECT_GT(halfway, 0.5);  // ease-out: more than half the way at half the time
        EXPECT_LT(halfway, 1);
        // The change's timer lays the card out on its next frame, which a loaded machine may run late.
        EXPECT_TRUE(QTest::qWaitFor([&] { return card->width() > before.width(); }, 2000));
        const int midWidth = card->width();
        clock.advance(0.09);
        EXPECT_EQ(v->toastChange(), 1);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !v->animating(); }, 1000));
        EXPECT_GE(card->width(), midWidth);
        EXPECT_EQ(card->findChildren<QAbstractButton*>().size(), 2);
    }
}

// The pixels at least half covered of what a widget draws (with its children) on transparency.
QRegion drawnRegion(QWidget& w) {
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return QRegion(QBitmap::fromImage(image.createAlphaMask(Qt::ThresholdAlphaDither)));
}

// Without a compositor the window is exactly what it draws: after every change of toast (narrower, wider,
// with and without its easing) the window's shape is the drawn pixels, no more (no black beside a narrower
// card, nor at a card's round corners) and no less (no wider card cut to the last one's rectangle).
TEST_F(PieViewTest, AShapedPanelsShapeIsWhatItDrawsAfterEveryChangeOfToast) {
    for (const bool reduced : {true, false}) {
        SCOPED_TRACE(reduced ? "reduced motion" : "motion allowed");
        Motion::setReducedOverride(reduced);
        ManualAnimationClock clock;
        runner->answers = {sweptResult({}, 0, {"quit sleep first", "and that"}), sweptResult({1}, 104'900'000)};
        runner->undone = 3;
        auto m = model();
        auto panel = PiePanel::make(middlePlacement(), 0.6, m, false);
        panel->present();
        QCoreApplication::processEvents();
        auto settled = [&](const char* step) {
            SCOPED_TRACE(step);
            clock.advance(1);
            ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->view()->animating(); }, 2000));
            QCoreApplication::processEvents();
            // The view is the window's one child, over all of it; the window draws nothing of its own.
            ASSERT_EQ(QRect(panel->view()->pos(), panel->view()->size()), panel->rect());
            const QRegion drawn = drawnRegion(*panel->view());
            EXPECT_EQ(panel->mask(), drawn)
                << "shaped but not drawn " << (panel->mask() - drawn).boundingRect().width() << "x"
                << (panel->mask() - drawn).boundingRect().height() << ", drawn but cut off "
                << (drawn - panel->mask()).boundingRect().width() << "x"
                << (drawn - panel->mask()).boundingRect().height();
        };
        settled("no toast");
        m->key(QChar(u'1'));
        settle();
        ASSERT_EQ(toastTextOf(*panel), "Skipped 2: quit sleep first.");
        settled("a short toast");
        m->key(QChar(u'2'));
        settle();
        ASSERT_EQ(toastTextOf(*panel), "Freed 104.9 MB \u00B7 in the Trash");
        settled("a wider toast with Undo");
        save(*panel->view(), reduced ? "pie-shaped-wider-toast.png" : "pie-shaped-wider-toast-eased.png");
        m->undo();
        settle();
        ASSERT_EQ(toastTextOf(*panel), "Put back 4 items");
        settled("a narrower toast");
        save(*panel->view(), reduced ? "pie-shaped-narrower-toast.png" : "pie-shaped-narrower-toast-eased.png");
        panel->hideNow();
    }
}

// A sweep.json whose names and reason hold a right-to-left override and line feeds: read by the helper's
// reader, every chip and the dial show them visibly, and no name takes more than its chip's two lines.
TEST_F(PieViewTest, HostileNamesFromSweepJsonShowTheirControls) {
    const std::string written = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    std::ofstream(dir / "sweep.json")
        << R"({"isCritical":false,"reviewCount":0,"slices":[)"
        << R"({"bytes":900000000,"items":[{"bytes":900000000,"id":1,"path":"\/home\/me\/a"}],)"
        << R"("name":"gnp\u202eexe.png","reason":"Looks like \u202egnp.exe\nreally"},)"
        << R"({"bytes":500000000,"items":[{"bytes":500000000,"id":2,"path":"\/home\/me\/b"}],)"
        << R"("name":"one\ntwo\nthree","reason":"r"}],)"
        << R"("state":"ready","version":1,"writtenAt":")" << written << R"("})";
    std::string problem;
    const std::optional<SweepSnapshot> snapshot = SweepSnapshot::read(dir / "sweep.json", problem);
    ASSERT_TRUE(snapshot) << problem;
    auto m = model(snapshot);
    auto v = view(m);
    v->show();
    ASSERT_EQ(m->slices().size(), 2u);
    // The chip may cut a long name with an ellipsis, never show its controls as such.
    const QString shown[] = {QString::fromUtf8("gnp<U+202E>exe.png"), QString::fromUtf8("one\\ntwo\\nthree")};
    for (size_t i = 0; i < 2; ++i) {
        const PieView::ChipLabel label = PieView::chipLabel(m->slices()[i].kind, 2);
        SCOPED_TRACE(label.lines.join(u'|').toStdString());
        EXPECT_LE(label.lines.size(), 2);
        QString joined = label.lines.join(QString());
        if (joined.endsWith(QChar(0x2026))) joined.chop(1);
        EXPECT_GE(joined.size(), 8);
        EXPECT_TRUE(shown[i].startsWith(joined));
        for (const QString& line : label.lines) EXPECT_FALSE(line.contains(QChar(0x202E)) || line.contains(u'\n'));
    }
    m->setHovered(m->slices()[0].id);
    EXPECT_EQ(v->centreLines().bottom, QString::fromUtf8("Looks like <U+202E>gnp.exe\\nreally"));
    save(*v, "pie-hostile-names.png");
}

TEST_F(PieViewTest, EmptyPieShowsOnlyTheDial) {
    auto v = view(model(std::nullopt), 0.2);
    v->show();
    EXPECT_EQ(v->centreLines().top, std::nullopt);
    EXPECT_EQ(v->centreLines().bottom, "Open Tindlewick to scan");
    const QImage image = grab(*v);
    EXPECT_EQ(at(image, polar(*v, 45, 130)).alpha(), 0);
    EXPECT_EQ(at(image, polar(*v, 3, 63)), ink(Ink::Name::red));
    save(*v, "pie-empty.png");
}

// Without a compositor the window's shape and its first picture are worked out before the window is
// mapped: the view is whole then (no growing in), and its first paint shows that same frame in that shape.
TEST_F(PieViewTest, AShapedViewIsWholeBeforeItIsShown) {
    for (bool reduced : {true, false}) {
        SCOPED_TRACE(reduced);
        Motion::setReducedOverride(reduced);
        auto v = view(model(), 0.6);
        v->setShaped(true);
        const QRegion shape = v->visibleRegion();
        const QImage before = grab(*v);
        EXPECT_TRUE(shape.contains(v->pieCentre().toPoint()));
        EXPECT_TRUE(shape.contains(polar(*v, 30, 150).toPoint())) << "a wedge";
        EXPECT_FALSE(shape.contains(QPoint(2, 2))) << "a corner";
        v->show();
        QCoreApplication::processEvents();
        const QImage after = grab(*v);
        EXPECT_EQ(before, after);
        EXPECT_EQ(v->visibleRegion(), shape);
        EXPECT_EQ(at(after, polar(*v, 30, 150)).alpha(), 255);
    }
}

}  // namespace PieViewTest
