#pragma once
#include "ExplorerViewFixture.h"

#include "Common/ShellContext.h"

#include <QTest>

#include <string>
#include <vector>

// The explorer's fixture (a model over a small scanned home, navigated to the home folder) with the shell's
// context around it: operations that only record their calls (a scan sets `scanning`, as the model does),
// the recording desktop, the program's own preferences and an empty screen table.
class ShellTest : public ExplorerViewTest {
protected:
    std::vector<std::string> calls;
    std::unique_ptr<ShellContext> context;

    void SetUp() override {
        ExplorerViewTest::SetUp();
        ShellOperations ops;
        ops.loadExisting = [this] { calls.push_back("loadExisting"); };
        ops.startScan = [this] {
            calls.push_back("startScan");
            change(AppState::Field::scanning, [](AppState& s) { s.scanning = true; });
        };
        ops.finishOnboarding = [this] { calls.push_back("finishOnboarding"); };
        ops.purgeOurTrash = [this] { calls.push_back("purgeOurTrash"); };
        ops.emptyEntireTrash = [this] { calls.push_back("emptyEntireTrash"); };
        context.reset(new ShellContext{*model, ops, desktop, ownPreferences(), ScreenFactory()});
    }

    void TearDown() override {
        settle();
        context.reset();
        ExplorerViewTest::TearDown();
    }

    // Puts a value in the model's state as its own operations would, and announces it.
    template <typename Edit>
    void change(AppState::Field field, Edit&& edit) {
        edit(AppModelTestAccess::state(*model));
        emit model->changed(field);
    }

    // The state before any index: onboarding finished or not.
    void withoutIndex(bool onboarded) {
        change(AppState::Field::onboarded, [&](AppState& s) { s.onboarded = onboarded; });
        change(AppState::Field::index, [](AppState& s) {
            s.index.reset();
            s.breadcrumb.clear();
            s.current.reset();
        });
    }

    int count(const std::string& call) const { return int(std::count(calls.begin(), calls.end(), call)); }
};
