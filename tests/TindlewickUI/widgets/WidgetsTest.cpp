#include "core/Ink.h"
#include "core/RingLook.h"
#include "core/Style.h"
#include "widgets/BreadcrumbFlowLayout.h"
#include "widgets/BreathingRing.h"
#include "widgets/BrutalButton.h"
#include "widgets/BrutalCard.h"
#include "widgets/BrutalCheck.h"
#include "widgets/DigitsLabel.h"
#include "widgets/LookSwitch.h"
#include "widgets/MeasuredLabel.h"
#include "widgets/SizedFont.h"
#include "widgets/Motion.h"
#include "widgets/Painting.h"
#include "widgets/StripedBar.h"
#include "widgets/Symbols.h"
#include "widgets/Tag.h"
#include "widgets/TierBadge.h"
#include "widgets/TiltFrame.h"
#include "widgets/Typeface.h"

#include "Screenshots.h"

#include <QApplication>
#include <QDir>
#include <QThread>

#include <algorithm>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace WidgetsTest {

Rgb pixel(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return Rgb{uint8_t(c.red()), uint8_t(c.green()), uint8_t(c.blue())};
}

QImage grab(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_ARGB32); }

// Every test starts lively with motion reduced (still pictures); each sets what it needs.
class Kit : public ::testing::Test {
protected:
    void SetUp() override {
        Motion::setReducedOverride(true);
        Style::setCalm(false);
    }
    void TearDown() override { Motion::setReducedOverride(std::nullopt); }
};

TEST_F(Kit, CardShadowFollowsTheLook) {
    BrutalCard card(Ink::Name::paper, 0, 3, 7);
    card.resize(107, 67);  // a 100 × 60 face
    const QRectF face = card.faceRect();
    ASSERT_EQ(face, QRectF(0, 0, 100, 60));
    QImage lively = grab(card);
    EXPECT_EQ(pixel(lively, 50, 62), (Rgb{0, 0, 0}));        // below the face: shadow
    EXPECT_EQ(pixel(lively, 106, 66), (Rgb{0, 0, 0}));       // the shadow's far corner, square
    EXPECT_EQ(pixel(lively, 50, 30), (Rgb{255, 255, 255}));  // the white face
    EXPECT_EQ(pixel(lively, 1, 30), (Rgb{0, 0, 0}));         // the border inside the edge

    Style::setCalm(true);
    QImage calm = grab(card);
    EXPECT_EQ(pixel(calm, 50, 62), (Rgb{43, 47, 58}));       // the calm black, half as far
    EXPECT_NE(pixel(calm, 50, 65), (Rgb{43, 47, 58}));       // beyond 3.5
    EXPECT_NE(pixel(calm, 106, 66), (Rgb{43, 47, 58}));
    EXPECT_NE(pixel(calm, 0, 0), (Rgb{43, 47, 58}));         // radius 6: the corner is rounded
    lively.save(QString::fromStdString(screenshotPath("kit-card-lively.png")));
    calm.save(QString::fromStdString(screenshotPath("kit-card-calm.png")));
}

TEST_F(Kit, PressedButtonCoversItsShadowAndDisabledIsGrey) {
    BrutalButton button(QStringLiteral("Clean"));
    button.resize(button.sizeHint());
    const QSize size = button.size();
    const ButtonMetrics m = buttonMetrics(false);
    ASSERT_EQ(m.shadow, 4);
    EXPECT_GE(size.width(), int(2 * m.padH + m.shadow));

    const QImage up = grab(button);
    const int midX = size.width() / 2, midY = size.height() / 2;
    const Rgb background = pixel(up, 0, 0);  // the rounded corner shows the window behind
    EXPECT_EQ(pixel(up, 1, midY), (Rgb{0, 0, 0}));                   // left border
    EXPECT_EQ(pixel(up, 6, midY), Ink::pink());                      // face
    EXPECT_EQ(pixel(up, midX, size.height() - 2), (Rgb{0, 0, 0}));   // shadow below the face
    EXPECT_EQ(pixel(up, size.width() - 2, midY), (Rgb{0, 0, 0}));    // and beside it

    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_EQ(button.pressDepth(), 1);  // at once under reduced motion
    const QImage down = grab(button);
    EXPECT_EQ(pixel(down, 1, midY), background);         // the face left its place...
    EXPECT_EQ(pixel(down, 5, midY), (Rgb{0, 0, 0}));     // ...its border moved by the shadow offset
    EXPECT_EQ(pixel(down, 10, midY), Ink::pink());
    // The face covers the shadow exactly: its border sits where the shadow's edge was, its fill inside.
    EXPECT_EQ(pixel(down, midX, size.height() - 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(down, midX, size.height() - 8), Ink::pink());
    EXPECT_EQ(pixel(down, 3, 1), background);
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(button.pressDepth(), 0);

    button.setEnabled(false);
    const QImage off = grab(button);
    EXPECT_EQ(pixel(off, 6, midY), Ink::grey());
    EXPECT_EQ(pixel(off, 1, midY), (Rgb{0, 0, 0}));  // border kept
    EXPECT_EQ(pixel(off, midX, size.height() - 2), (Rgb{0, 0, 0}));  // shadow kept
}

TEST_F(Kit, ScaledButtonEnlargesFaceLabelAndShadow) {
    BrutalButton plain(QStringLiteral("Scan my computer"));
    BrutalButton big(QStringLiteral("Scan my computer"));
    big.setScale(1.4);
    plain.resize(plain.sizeHint());
    big.resize(big.sizeHint());
    EXPECT_NEAR(big.sizeHint().width(), plain.sizeHint().width() * 1.4, 1.5);
    EXPECT_NEAR(big.sizeHint().height(), plain.sizeHint().height() * 1.4, 1.5);
    // The label is drawn larger too: its ink spans 1.4 times the columns.
    auto labelSpan = [](const QImage& image) {
        int first = image.width(), last = -1;
        const int y = (image.height() - 4) / 2;
        for (int x = 8; x < image.width() - 10; ++x)
            for (int dy = -4; dy <= 4; ++dy)
                if (pixel(image, x, y + dy) == (Rgb{0, 0, 0})) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return last - first;
    };
    const QImage small = grab(plain), large = grab(big);
    EXPECT_NEAR(labelSpan(large), labelSpan(small) * 1.4, 4);
    // The shadow is 4 × 1.4 = 5.6 below the face.
    EXPECT_EQ(pixel(large, large.width() / 2, large.height() - 2), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(large, large.width() / 2, large.height() - 5), (Rgb{0, 0, 0}));
    EXPECT_EQ(pixel(large, large.width() / 2, 7), Ink::pink());  // inside the 4.2 border, above the label
    large.save(QString::fromStdString(screenshotPath("kit-button-scaled.png")));
}

TEST_F(Kit, ButtonSpringsWhenMotionIsAllowed) {
    Motion::setReducedOverride(false);
    BrutalButton button(QStringLiteral("Clean"));
    button.resize(button.sizeHint());
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_LT(button.pressDepth(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressDepth() > 1.0; }, 1000));  // a bouncy overshoot
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return button.pressDepth() == 0; }, 3000));
}

TEST_F(Kit, LookFlipRecoloursAPinkButtonAndItsLabelRule) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pink = new BrutalButton(QStringLiteral("Pink"));
    layout->addWidget(pink);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int midY = pink->height() / 2;
    EXPECT_EQ(pixel(grab(*pink), 6, midY), (Rgb{255, 111, 181}));
    LookSwitch::apply(true);
    EXPECT_EQ(pixel(grab(*pink), 6, midY), (Rgb{245, 169, 203}));
    LookSwitch::apply(false);
    EXPECT_EQ(pixel(grab(*pink), 6, midY), (Rgb{255, 111, 181}));
}

TEST_F(Kit, ReducedMotionStillsTheStripes) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bar = new StripedBar;
    bar->setFixedSize(600, 28);
    layout->addWidget(bar);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(bar->animating());
    const QImage first = grab(*bar);
    QTest::qWait(120);
    EXPECT_EQ(grab(*bar), first);
    EXPECT_EQ(pixel(first, 300, 14) == Ink::pink() || pixel(first, 300, 14) == Ink::canvas(), true);
    first.save(QString::fromStdString(screenshotPath("kit-striped-bar.png")));

    // Allowed motion runs the timer while the bar is visible, and only then.
    Motion::setReducedOverride(false);
    EXPECT_TRUE(bar->animating());
    window.hide();
    EXPECT_FALSE(bar->animating());
    window.show();
    EXPECT_TRUE(bar->animating());
    Motion::setReducedOverride(true);
    EXPECT_FALSE(bar->animating());
}

TEST_F(Kit, RingAtZeroShowsARedSliverAtTwelve) {
    BreathingRing ring(0, QStringLiteral("0 bytes"));
    ring.resize(150, 150);
    ring.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ring));
    EXPECT_EQ(ring.shown(), 0);
    const QImage image = grab(ring);
    // The 2 % sliver runs clockwise from twelve o'clock: just right of the top centre, in the band.
    EXPECT_EQ(pixel(image, 77, 5), Ink::red());
    EXPECT_NE(pixel(image, 70, 5), Ink::red());  // not before twelve
    EXPECT_EQ(pixel(image, 75, 144), Ink::grey());  // the track at six o'clock

    ring.setProgress(1.3);
    EXPECT_EQ(ring.shown(), 1.3);  // at once under reduced motion
    const QImage full = grab(ring);
    EXPECT_EQ(pixel(full, 75, 144), Ink::mint());
    full.save(QString::fromStdString(screenshotPath("kit-ring.png")));
}

TEST_F(Kit, CrumbsWrapAtWidth90) {
    QWidget box;
    auto* flow = new BreadcrumbFlowLayout(6, 4, &box);
    QWidget* crumbs[3];
    for (QWidget*& c : crumbs) {
        c = new QWidget;
        c->setFixedSize(40, 20);
        flow->addWidget(c);
    }
    EXPECT_EQ(flow->heightForWidth(90), 44);
    EXPECT_EQ(flow->heightForWidth(200), 20);
    EXPECT_EQ(flow->sizeHint(), QSize(132, 20));
    box.resize(90, 44);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(crumbs[0]->pos(), QPoint(0, 0));
    EXPECT_EQ(crumbs[1]->pos(), QPoint(46, 0));
    EXPECT_EQ(crumbs[2]->pos(), QPoint(0, 24));
}

TEST_F(Kit, CheckTagBadgeAndTilt) {
    BrutalCheck check(false);
    check.resize(check.sizeHint());
    EXPECT_EQ(check.scale(), 1.0);
    check.setOn(true);
    EXPECT_DOUBLE_EQ(check.scale(), 1.1);  // at once under reduced motion
    EXPECT_EQ(pixel(grab(check), 8, 6), Ink::pink());

    Tag plain(QStringLiteral("A long tag text that is never truncated at all"));
    Tag withIcon(QStringLiteral("A long tag text that is never truncated at all"), Ink::Name::paper,
                 QStringLiteral("checkmark"));
    EXPECT_EQ(withIcon.sizeHint().width(), plain.sizeHint().width() + 14);
    Classification leftAlone;
    TierBadge badge(leftAlone);
    badge.resize(badge.sizeHint());
    EXPECT_EQ(badge.text(), QStringLiteral("Left alone"));
    EXPECT_EQ(badge.color(), InkRef(Ink::Name::lilac));
    EXPECT_EQ(pixel(grab(badge), badge.width() - 5, badge.height() / 2), Ink::lilac());

    auto* card = new BrutalCard(Ink::Name::mint, 8, 3, 4, 8);
    card->setFixedSize(120, 60);
    TiltFrame tilt(card, -3);
    EXPECT_EQ(tilt.shownAngle(), -3);
    EXPECT_GT(tilt.sizeHint().height(), 60);
    Style::setCalm(true);
    tilt.resize(tilt.sizeHint());
    tilt.grab();  // a paint takes the calm angle
    EXPECT_EQ(tilt.shownAngle(), 0);
}

TEST_F(Kit, SymbolsDrawKnownNamesOnly) {
    for (const QString& name : {QStringLiteral("checkmark"), QStringLiteral("checkmark.circle.fill"),
                                QStringLiteral("questionmark.circle.fill"), QStringLiteral("lock.circle.fill"),
                                QStringLiteral("minus.circle.fill"), QStringLiteral("chevron.down"),
                                QStringLiteral("no.such.symbol")}) {
        QImage image(24, 24, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter p(&image);
        Symbols::paint(p, name, QRectF(2, 2, 20, 20), Qt::black);
        p.end();
        int inked = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x) inked += qAlpha(image.pixel(x, y)) > 128;
        EXPECT_EQ(inked > 0, Symbols::has(name)) << name.toStdString();
        if (name.endsWith(QStringLiteral(".circle.fill"))) {
            EXPECT_EQ(qAlpha(image.pixel(12, 3)), 255) << name.toStdString();  // the disc
            EXPECT_LT(inked, 24 * 24) << name.toStdString();
        }
    }
}

TEST_F(Kit, MotionOverrideIsAnnounced) {
    QSignalSpy spy(Motion::instance(), &Motion::changed);
    Motion::setReducedOverride(false);
    EXPECT_FALSE(Motion::reduced());
    Motion::setReducedOverride(false);
    EXPECT_EQ(spy.count(), 1);
    Motion::setReducedOverride(true);
    EXPECT_TRUE(Motion::reduced());
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(Kit, FractionalFontSizesAreDrawnAtTheirSize) {
    const QString sample = QStringLiteral("Swept 0123456789");
    for (auto face : {&Typeface::display, &Typeface::heavy, &Typeface::body, &Typeface::light}) {
        const double at9 = SizedFont(face, 9).width(sample);
        const double at95 = SizedFont(face, 9.5).width(sample);
        const double at10 = SizedFont(face, 10).width(sample);
        EXPECT_GT(at95, at9 + 0.25 * (at10 - at9));
        EXPECT_LT(at95, at10 - 0.25 * (at10 - at9));
    }
    // A whole size is the plain face.
    EXPECT_EQ(SizedFont(&Typeface::heavy, 13).font(), Typeface::heavy(13));
    EXPECT_EQ(SizedFont(&Typeface::heavy, 13).scale(), 1);
    EXPECT_EQ(SizedFont(&Typeface::heavy, 9.5).scale(), 0.5);
    // Drawn, 9.5 inks a span between those of 9 and 10.
    auto span = [&](double size) {
        QImage image(200, 30, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setPen(Qt::black);
        SizedFont(&Typeface::heavy, size).draw(p, QPointF(2, 20), sample);
        p.end();
        int last = 0;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 128) last = std::max(last, x);
        return last;
    };
    EXPECT_GT(span(9.5), span(9));
    EXPECT_LT(span(9.5), span(10));
}

TEST_F(Kit, DigitsLabelsKeepTheirWidthAndLineUpOnTheRight) {
    // The display face's own digits differ in width (the text face's happen to be equal).
    DigitsLabel ones(QStringLiteral("1,111.1 MB")), eights(QStringLiteral("8,888.8 MB"));
    for (DigitsLabel* l : {&ones, &eights}) {
        l->setFont(Typeface::display(18));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->resize(160, l->sizeHint().height());
    }
    EXPECT_EQ(ones.sizeHint().width(), eights.sizeHint().width());
    EXPECT_LT(QFontMetricsF(Typeface::display(18)).horizontalAdvance(ones.text()),
              QFontMetricsF(Typeface::display(18)).horizontalAdvance(eights.text()));
    // Right-aligned, the unit ends at the same column in both; the first digit starts at the same column too.
    auto inkColumns = [](const QImage& image) {
        int first = image.width(), last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y)
                if (qGray(image.pixel(x, y)) < 100 && qAlpha(image.pixel(x, y)) > 100) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair(first, last);
    };
    const auto [firstOnes, lastOnes] = inkColumns(grab(ones));
    const auto [firstEights, lastEights] = inkColumns(grab(eights));
    EXPECT_NEAR(lastOnes, lastEights, 1);
    EXPECT_GE(firstOnes, firstEights);  // a 1 sits in the middle of a cell as wide as an 8's
    EXPECT_LE(firstOnes, firstEights + 4);
    EXPECT_GT(firstOnes, 40);
}

TEST_F(Kit, ATiltFrameThatFillsItsWidthGivesTheChildTheWidthAndItsWrappedHeight) {
    auto* card = new BrutalCard(Ink::Name::orange, 0, 3, 4, 10);
    auto* row = new QVBoxLayout(card);
    auto* text = new QLabel(QStringLiteral("A message long enough to wrap onto a second line when the banner is narrow, "
                                           "and onto one line when it is wide."));
    text->setWordWrap(true);
    row->addWidget(text);
    TiltFrame tilt(card, -0.4);
    tilt.setFillsWidth(true);
    EXPECT_TRUE(tilt.hasHeightForWidth());
    EXPECT_GT(tilt.heightForWidth(300), tilt.heightForWidth(900));  // narrower: more lines
    tilt.resize(900, tilt.heightForWidth(900));
    tilt.grab();
    EXPECT_EQ(tilt.shownAngle(), -0.4);
    EXPECT_GE(card->width(), 890);
    EXPECT_LE(card->width(), 898);
    Style::setCalm(true);
    tilt.resize(600, tilt.heightForWidth(600));
    tilt.grab();
    EXPECT_EQ(tilt.shownAngle(), 0);
    EXPECT_EQ(card->width(), 598);
}

// A measured label answers every width as QLabel does, asked once or again, and after each change of what the
// answer depends on.
TEST_F(Kit, AMeasuredLabelNeedsTheHeightsOfAPlainOne) {
    const QString words = QStringLiteral("Nothing safe to clear right now. Your disk is tidy, have a look around.");
    struct Case {
        const char* change;
        std::function<void(QLabel&)> apply;
    };
    const std::vector<Case> cases = {
        {"as made", [](QLabel&) {}},
        {"wrapped", [](QLabel& l) { l.setWordWrap(true); }},
        {"new text", [](QLabel& l) { l.setText(QStringLiteral("Look for duplicate files, reads contents")); }},
        {"new font", [](QLabel& l) { l.setFont(Typeface::display(28)); }},
        {"margin", [](QLabel& l) { l.setMargin(5); }},
        {"indent", [](QLabel& l) { l.setIndent(12); }},
        {"contents margins", [](QLabel& l) { l.setContentsMargins(3, 9, 4, 7); }},
        {"minimum height", [](QLabel& l) { l.setMinimumHeight(140); }},
        {"centred", [](QLabel& l) { l.setAlignment(Qt::AlignCenter); }},
        {"a frame", [](QLabel& l) { l.setFrameStyle(QFrame::Box | QFrame::Plain); l.setLineWidth(3); }},
        {"rich text", [](QLabel& l) { l.setTextFormat(Qt::RichText); l.setText(QStringLiteral("<b>Big</b> and small words")); }},
        {"unwrapped", [](QLabel& l) { l.setWordWrap(false); }},
    };
    MeasuredLabel measured(words);
    QLabel plain(words);
    for (QLabel* l : {static_cast<QLabel*>(&measured), &plain}) l->setFont(Typeface::body(12));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.apply(measured);
        c.apply(plain);
        for (int round = 0; round < 2; ++round)
            for (int width : {40, 120, 301, 269, 120, 900})
                EXPECT_EQ(measured.heightForWidth(width), plain.heightForWidth(width)) << "width " << width;
    }
}

TEST_F(Kit, TypefacesUseTheInstalledFamilies) {
    EXPECT_EQ(Typeface::heavy(13).pixelSize(), 13);
    EXPECT_EQ(Typeface::display(17).weight(), QFont::Black);
    // The installed faces resolve to the named weights (the packages are part of the build's setup).
    const struct {
        QFont font;
        const char* family;
        const char* style;
    } faces[] = {
        {Typeface::display(17), "League Spartan", "Black"},
        {Typeface::heavy(11), "Lato", "Heavy"},
        {Typeface::body(12), "Lato", "Semibold"},
        {Typeface::light(12), "Lato", "Medium"},
    };
    for (const auto& f : faces) {
        const QFontInfo info(f.font);
        EXPECT_EQ(info.family(), QString::fromUtf8(f.family));
        EXPECT_EQ(info.styleName(), QString::fromUtf8(f.style)) << f.family;
    }
}

// The start prepares the painting's worker threads on a thread of its own: the first frame's first tall
// see-through fill (a scroll bar's groove, a card's veil) then starts none, and paints as it should.
TEST(Painting, PreparedThreadsLeaveTheFirstTallSeeThroughFillNoneToStart) {
    const auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
    std::thread([] { Painting::prepareThreads(); }).join();
    const qsizetype prepared = threads();
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32_Premultiplied}) {
        QImage image(12, 1400, format);
        image.fill(Qt::white);
        QPainter p(&image);
        p.fillRect(image.rect(), QColor(0, 0, 0, 128));
        p.end();
        // Far fewer threads than one per core, which the fill starts unprepared: an idle worker may end
        // meanwhile, and under load a few still on their way back to idle may be stood in for (one was, on a
        // busy eight-core machine, and two on a busier one).
        EXPECT_LE(threads(), prepared + std::max<qsizetype>(1, QThread::idealThreadCount() / 2)) << "format " << format;
        EXPECT_NEAR(image.pixelColor(6, 1399).red(), 127, 1);
    }
}

}  // namespace WidgetsTest
