/*
 * Runs QuickSweepSettingsView::keyOutcome over a table of key presses and checks which stop the
 * recording, which are ignored and which become a shortcut. The function is called without a view,
 * so no window or keyboard focus is involved.
 */
#include "Home/QuickSweepSettingsView.h"

#include <gtest/gtest.h>

namespace ShortcutKeysPureTest {

using Kind = QuickSweepSettingsView::KeyOutcome::Kind;

TEST(ShortcutKeys, WhatEachPressDoesWhileRecording) {
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        Kind kind;
        // Compared for record rows alone; the other rows leave it empty.
        HotKeyCombo combo;
    };
    // Escape stops even with Control held. Shift by itself does not make a letter a shortcut, yet
    // it is kept when Meta is held as well, as the last row shows.
    const Case cases[] = {
        {Qt::Key_Escape, Qt::ControlModifier, Kind::stop, {}},
        {Qt::Key_D, Qt::NoModifier, Kind::ignore, {}},
        {Qt::Key_D, Qt::ShiftModifier, Kind::ignore, {}},
        // Modifiers pressed alone arrive as key presses of their own, already holding themselves.
        {Qt::Key_Control, Qt::ControlModifier, Kind::ignore, {}},
        {Qt::Key_Alt, Qt::ControlModifier | Qt::AltModifier, Kind::ignore, {}},
        {Qt::Key_Super_L, Qt::MetaModifier, Kind::ignore, {}},
        {Qt::Key_AltGr, Qt::GroupSwitchModifier, Kind::ignore, {}},
        {Qt::Key_CapsLock, Qt::ControlModifier, Kind::ignore, {}},
        // A key the helper could not grab is not stored.
        {Qt::Key_MediaPlay, Qt::ControlModifier, Kind::ignore, {}},
        {Qt::Key_D, Qt::ControlModifier | Qt::AltModifier, Kind::record, {2, 0x1800}},
        {Qt::Key_Space, Qt::MetaModifier | Qt::ShiftModifier, Kind::record, {49, 0x300}},
    };
    for (const Case& c : cases) {
        const auto outcome = QuickSweepSettingsView::keyOutcome(c.key, c.modifiers, 0);
        EXPECT_EQ(outcome.kind, c.kind) << std::hex << c.key << " " << outcome.combo.keyCode;
        if (c.kind == Kind::record) {
            EXPECT_EQ(outcome.combo, c.combo) << std::hex << c.key;
        }
    }
}

}  // namespace ShortcutKeysPureTest
