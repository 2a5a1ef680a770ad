#pragma once
#include <functional>

// The model operations the window's screens start. The program binds them to the model; tests count them.
// An operation left empty does nothing.
struct ShellOperations {
    std::function<void()> loadExisting;
    std::function<void()> startScan;
    std::function<void()> finishOnboarding;
    std::function<void()> purgeOurTrash;
    std::function<void()> emptyEntireTrash;

    static void run(const std::function<void()>& operation) {
        if (operation) operation();
    }
};
