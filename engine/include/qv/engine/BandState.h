#pragma once

#include <cstdint>

namespace qv {

// One equaliser band as the processor hands it to the engine and the editor draws it.
// A plain value; the defaults are a switched-off neutral bell. A band is active only when
// it is on and not bypassed: a bypassed band behaves exactly like one that is off.
struct BandState
{
    bool on = false;
    bool bypass = false;
    // 0 bell, 1 low shelf, 2 high shelf, 3 high pass (low cut), 4 low pass (high cut),
    // 5 notch, 6 band pass, 7 tilt; any other value designs nothing.
    std::int32_t type = 0;
    // 0 stereo, 1 left, 2 right, 3 mid, 4 side.
    std::int32_t placement = 0;
    double freqHz = 1000.0;
    double gainDb = 0.0;
    // Resonance for bell, notch and cuts; 1 / bandwidth in octaves for the band pass.
    double q = 0.7071;
    // Shelf shape 0..1 (shelves and tilt); 0.5 is the neutral, matched design.
    double shape = 0.5;
    // dB per octave: the order of cuts and band pass, the cascade order of the bell.
    double slopeDb = 12.0;

    bool active() const noexcept { return on && !bypass; }
};

} // namespace qv
