#pragma once
#include "PieSession.h"

// The model behind the stand-in panel: it shows nothing and never sweeps.
class StandInSession : public PieSession {
public:
    explicit StandInSession(Inputs inputs) : inputs_(std::move(inputs)) {}
    bool busy() const override { return false; }
    const Inputs& inputs() const { return inputs_; }

private:
    Inputs inputs_;
};
