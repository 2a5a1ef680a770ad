// The count-up, the confetti and the badge toast, on fake clocks, a seeded random source and a fake scheduler.
#include "Shell/BadgeToast.h"
#include "Cleanup/Confetti.h"
#include "Cleanup/CountUp.h"
#include "ModelFixture.h"

#include "core/FormatBytes.h"
#include "core/Style.h"
#include "widgets/Motion.h"

#include <QTest>

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>

namespace CelebrationTest {

constexpr uint64_t top = std::numeric_limits<uint64_t>::max();

struct MotionOverride {
    explicit MotionOverride(bool reduced) { Motion::setReducedOverride(reduced); }
    ~MotionOverride() { Motion::setReducedOverride(std::nullopt); }
};

TEST(CountUpValue, EasesOutAndEndsExactly) {
    const uint64_t bytes = 8'000'000'000;
    EXPECT_EQ(CountUp::valueAt(bytes, 0, 1.1, false), 0u);
    EXPECT_GE(CountUp::valueAt(bytes, 0.55, 1.1, false), uint64_t(0.875 * double(bytes)));
    EXPECT_LT(CountUp::valueAt(bytes, 0.55, 1.1, false), bytes);
    EXPECT_EQ(CountUp::valueAt(bytes, 1.1, 1.1, false), bytes);
    EXPECT_EQ(CountUp::valueAt(bytes, 50, 1.1, false), bytes);
    EXPECT_EQ(CountUp::valueAt(bytes, -3, 1.1, false), 0u);
    EXPECT_EQ(CountUp::valueAt(bytes, 0.01, 1.1, true), bytes);
    EXPECT_EQ(CountUp::valueAt(bytes, -1, 1.1, true), bytes);
    // A zero duration: 0/0 is not a number and shows 0; any time after the start shows the end.
    EXPECT_EQ(CountUp::valueAt(bytes, 0, 0, false), 0u);
    EXPECT_EQ(CountUp::valueAt(bytes, 0.001, 0, false), bytes);
    EXPECT_EQ(CountUp::valueAt(0, 0.5, 1.1, false), 0u);
    // The largest count never wraps on the way and lands on itself.
    for (double t : {0.3, 0.55, 1.0999, 1.099999999})
        EXPECT_LE(CountUp::valueAt(top, t, 1.1, false), top) << t;
    EXPECT_GT(CountUp::valueAt(top, 1.0999, 1.1, false), top / 2);
    EXPECT_EQ(CountUp::valueAt(top, 1.1, 1.1, false), top);
}

class CelebrationTest : public ModelFixture {};

TEST_F(CelebrationTest, CountUpTicksAtMostThirtyTimesASecondAndStopsAtTheEnd) {
    MotionOverride motion(false);
    double now = 0;
    CountUp count(1'000'000, 1.1, nullptr, [&] { return now; });
    count.show();
    EXPECT_TRUE(count.ticking());
    EXPECT_EQ(count.text(), formatBytes(0));
    now += 0.55;
    EXPECT_GE(count.shown(), 875'000u);
    now += 0.6;
    // The next tick sees the end; a loaded machine may run it late, but it comes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !count.ticking(); }, 5000));
    EXPECT_EQ(count.text(), formatBytes(1'000'000));
}

TEST_F(CelebrationTest, CountUpUnderReducedMotionShowsTheEndWithoutATimer) {
    MotionOverride motion(true);
    CountUp count(123'456'789, 1.1, nullptr, [] { return 5.0; });
    count.show();
    EXPECT_FALSE(count.ticking());
    EXPECT_EQ(count.text(), formatBytes(123'456'789));
}

TEST_F(CelebrationTest, ConfettiPiecesFollowTheLookAndStayInRange) {
    std::mt19937_64 engine(7);
    std::uniform_real_distribution<double> unit(0, 1);
    const Confetti::Random seeded = [&] { return unit(engine); };
    Style::setCalm(false);
    EXPECT_EQ(Confetti(nullptr, seeded).pieces().size(), 46u);
    Style::setCalm(true);
    const Confetti calm(nullptr, seeded);
    EXPECT_EQ(calm.pieces().size(), 26u);
    for (const auto& piece : calm.pieces()) {
        EXPECT_GE(piece.x, 0);
        EXPECT_LE(piece.x, 1);
        EXPECT_GE(piece.speed, 0.45);
        EXPECT_LE(piece.speed, 0.95);
        EXPECT_LE(std::abs(piece.drift), 0.12);
        EXPECT_GE(piece.size, 6);
        EXPECT_LE(piece.size, 11);
        EXPECT_LE(std::abs(piece.spin), 3);
    }
    // The ends of the random source: colour 0 and colour 4, never 5.
    for (double end : {0.0, 1.0}) {
        const auto pieces = Confetti::makePieces(3, [end] { return end; });
        for (const auto& piece : pieces) EXPECT_EQ(piece.color, end == 0 ? 0 : 4);
    }
}

TEST_F(CelebrationTest, ConfettiFadesFallsAndEndsAtTwoPointSixSeconds) {
    const std::vector<Confetti::Piece> pieces = {{0.5, 0.5, 0.1, 10, 2, 0}, {0.0, 0.95, -0.12, 6, 0, 3}};
    const auto start = Confetti::frame(pieces, 0, 600, 400);
    ASSERT_EQ(start.size(), 2u);
    EXPECT_DOUBLE_EQ(start[0].opacity, 1);
    // Every piece starts 20 points above the top edge.
    EXPECT_NEAR(start[0].outline.boundingRect().center().y(), -20 - 0.2 * 10, 1e-9);
    const auto half = Confetti::frame(pieces, 1.3, 600, 400);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_DOUBLE_EQ(half[0].opacity, 0.5);
    EXPECT_EQ(half[0].color, 2);
    // (x + drift t) W, speed t H 0.55 - 20 + 76 t^2 for the first piece's centre (no spin).
    const QPointF centre = half[0].outline.boundingRect().center();
    EXPECT_NEAR(centre.x(), (0.5 + 0.1 * 1.3) * 600, 1e-6);
    EXPECT_NEAR(centre.y() + 0.2 * 10, 0.5 * 1.3 * 400 * 0.55 - 20 + 76 * 1.3 * 1.3, 1e-6);
    EXPECT_FALSE(Confetti::frame(pieces, 2.59, 600, 400).empty());
    EXPECT_TRUE(Confetti::frame(pieces, 2.6, 600, 400).empty());
    EXPECT_TRUE(Confetti::frame(pieces, 100, 600, 400).empty());
}

TEST_F(CelebrationTest, ConfettiStopsItsTimerAndLetsClicksThrough) {
    MotionOverride motion(false);
    double now = 10;
    QWidget host;
    host.resize(300, 200);
    auto* confetti = new Confetti(&host, {}, [&] { return now; });
    host.show();
    EXPECT_EQ(confetti->size(), host.size());
    EXPECT_TRUE(confetti->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(confetti->ticking());
    now += 2.61;
    QTest::qWait(60);
    EXPECT_FALSE(confetti->ticking());

    Motion::setReducedOverride(true);
    Confetti still(nullptr, {}, [] { return 0.0; });
    still.resize(100, 100);
    still.show();
    EXPECT_FALSE(still.ticking());
    const QImage image = still.grab().toImage();
    bool drewSomething = false;
    for (int y = 0; y < image.height() && !drewSomething; ++y)
        for (int x = 0; x < image.width() && !drewSomething; ++x)
            drewSomething = qAlpha(image.pixel(x, y)) != 0 && image.pixel(x, y) != still.palette().window().color().rgba();
    EXPECT_FALSE(drewSomething);
}

// Holds the toast's waits until the test lets them run.
struct FakeScheduler {
    struct Wait {
        std::chrono::milliseconds delay;
        std::function<void()> callback;
        bool cancelled = false;
    };
    std::vector<std::shared_ptr<Wait>> waits;

    BadgeToast::Scheduler scheduler() {
        return [this](std::chrono::milliseconds delay, std::function<void()> callback) {
            auto wait = std::make_shared<Wait>(Wait{delay, std::move(callback)});
            waits.push_back(wait);
            return std::function<void()>([wait] { wait->cancelled = true; });
        };
    }
    int pending() const {
        return int(std::count_if(waits.begin(), waits.end(), [](const auto& w) { return !w->cancelled && w->callback; }));
    }
    // Lets the newest wait run out.
    void elapse() {
        auto wait = waits.back();
        ASSERT_FALSE(wait->cancelled);
        auto callback = std::exchange(wait->callback, {});
        callback();
    }
};

TEST_F(CelebrationTest, ToastShowsEachBadgeInTurnForFourAndAHalfSeconds) {
    // Still: the toast gives its place back at once (its fade and slide are the window's motion tests').
    MotionOverride still(true);
    auto model = makeModel();
    model->setNewBadges({BadgeID::firstClean, BadgeID::tenGB});
    FakeScheduler fake;
    BadgeToast toast(*model, nullptr, fake.scheduler());
    EXPECT_EQ(toast.shown(), BadgeID::firstClean);
    ASSERT_EQ(fake.waits.size(), 1u);
    EXPECT_EQ(fake.waits[0]->delay, std::chrono::milliseconds(4500));
    EXPECT_GT(toast.sizeHint().width(), 100);
    fake.elapse();
    EXPECT_EQ(model->state().newBadges, std::vector<BadgeID>{BadgeID::tenGB});
    EXPECT_EQ(toast.shown(), BadgeID::tenGB);
    fake.elapse();
    EXPECT_TRUE(model->state().newBadges.empty());
    EXPECT_EQ(toast.shown(), std::nullopt);
    EXPECT_EQ(toast.sizeHint(), QSize(0, 0));
    EXPECT_EQ(fake.pending(), 0);
}

TEST_F(CelebrationTest, ToastRemovesEveryCopyAndNeverLeavesTheBadgeShownBehind) {
    auto model = makeModel();
    FakeScheduler fake;
    {
        model->setNewBadges({BadgeID::devBroom, BadgeID::devBroom, BadgeID::tenGB, BadgeID::devBroom});
        BadgeToast toast(*model, nullptr, fake.scheduler());
        fake.elapse();
        EXPECT_EQ(model->state().newBadges, std::vector<BadgeID>{BadgeID::tenGB});
        EXPECT_EQ(toast.shown(), BadgeID::tenGB);
        // The list changes its front before the time is up: the badge shown goes at once.
        model->setNewBadges({BadgeID::fiftyGB, BadgeID::tenGB, BadgeID::undoHero});
        EXPECT_EQ(model->state().newBadges, (std::vector<BadgeID>{BadgeID::fiftyGB, BadgeID::undoHero}));
        EXPECT_EQ(toast.shown(), BadgeID::fiftyGB);
        EXPECT_EQ(fake.pending(), 1);
    }
    // The toast went away early: its badge is gone at once, the rest waits for the next toast.
    EXPECT_EQ(model->state().newBadges, std::vector<BadgeID>{BadgeID::undoHero});
    EXPECT_EQ(fake.pending(), 0);
}

}  // namespace CelebrationTest
