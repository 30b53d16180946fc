#pragma once

namespace qv::rvb::room {

// Settings of the engine's output stage.
struct OutputParams {
    double earlyLateDb = 0.0;   // positive lowers the early part, negative the late part
    double wetTrimDb = 0.0;     // on the whole wet signal
    bool postEqOn = true;       // the built-in tone filter runs when no hook is attached
    double stereo = 1.0;        // wet width factor, 1 = as designed, 0..1.5
    double directDb = 0.0;      // level of the modelled direct sound; non-finite silences it
    double mix = 0.25;          // wet fraction 0..1 (equal-power)
    double outputDb = 0.0;
    bool bypass = false;        // dry at unity, wet silent, output level ignored
};

} // namespace qv::rvb::room
