#pragma once
#include "ScreenSource.h"

// The screens and pointer as Qt reports them. In a Wayland session, where a program cannot read the pointer
// outside its own windows, the pointer is the primary screen's centre.
class QtScreenSource : public ScreenSource {
public:
    QPoint pointer() const override;
    std::vector<ScreenInfo> screens() const override;
};
