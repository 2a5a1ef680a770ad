// A real key chord through the X server, recorded by the settings view.
#include "Model/ModelFixture.h"
#include "RemoteX.h"

#include "Home/QuickSweepSettingsView.h"

#include "sweep/QuickSweepSettings.h"

#include <QTest>

#include <X11/keysym.h>

namespace ShortcutXvfbTest {

class ShortcutXvfbTest : public ModelFixture {};

TEST_F(ShortcutXvfbTest, ARealControlAltDIsRecordedAsTheDefaultCombination) {
    RemoteX x;
    ASSERT_TRUE(x.connected());
    auto model = makeModel();
    // Store a different combination first, so that finding the default one at the end proves the
    // recording wrote it.
    QuickSweepSettings(model->sharedSuite()).setCombo({49, 0x300});
    QuickSweepSettingsView view(*model);
    view.show();
    view.activateWindow();
    // The X server sends keys to the focused window, so the chord has to wait until the view is
    // active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    view.startRecording();
    x.chord({XK_Control_L, XK_Alt_L, XK_d});
    x.sync();
    // The server having handled the chord does not mean Qt has delivered it yet, so events are
    // processed until recording ends.
    EXPECT_TRUE(spinUntil([&] { return !view.recording(); }));
    EXPECT_EQ(QuickSweepSettings(model->sharedSuite()).combo(), HotKeyCombo::defaultCombo);
    EXPECT_EQ(posts, std::vector<QuickSweepSignal>{QuickSweepSignal::settingsChanged});
}

}  // namespace ShortcutXvfbTest
