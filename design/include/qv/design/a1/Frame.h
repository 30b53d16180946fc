#pragma once
// A solved scene: the room, the receiver's capsules, the constrained source with its two width
// points, absorption and scattering, and every image-source path up to order 3.

#include "qv/design/a1/Params.h"

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

namespace qv::rvb::room::design::a1 {

// One microphone capsule. Its amplitude response to sound arriving from unit direction u
// (pointing from the capsule towards the sound) is omni + fig8 (u . dir).
struct Cap {
    Point pos{};
    Point dir{};
    double omni = 0.0;
    double fig8 = 0.0;
};

// One path from a source point to a capsule; order 0 is the direct path.
struct Tap {
    std::int32_t source = 0;    // source point, 0 (lower x) or 1
    std::int32_t capsule = 0;   // index into Frame::caps
    std::int32_t order = 0;     // |nx| + |ny| + |nz|
    std::int32_t nx = 0;
    std::int32_t ny = 0;
    std::int32_t nz = 0;
    double length = 0.0;      // m
    double arrival = 0.0;     // s after the direct sound (plus predelay for reflections)
    double delay48 = 0.0;     // arrival x 48000 + 1, samples at 48 kHz
    double gainScale = 0.5;   // lane gain factor
    double specAmp = 0.0;     // specular amplitude
    double scatAmp = 0.0;     // scattered amplitude
    double amp1k = 0.0;       // amplitude at 1 kHz including air absorption
    double scatFrac = 0.0;    // scattered energy fraction
    double pole = 0.0;        // one-pole air-absorption coefficient at 48 kHz
    double gainNorm = 0.0;    // amp1k over the one-pole's gain at 1 kHz
    double excessNorm = 1.0;  // 1 / sqrt(1 + excess)
    double excess = 0.0;      // specular-scatter cross energy
    double airRatio = 1.0;    // air amplitude at 8 kHz over that at 1 kHz along the excess path
    bool culled = false;      // masked by the diffuse tail or too weak
};

struct Frame {
    Params params{};
    Dims dims{};
    Point listener{};
    Point sourceReq{};     // requested source position
    Point source{};        // source centre after constrain
    double sourceWidth = 0.0;
    double halfWidth = 0.0;
    std::array<Point, 2> sourcePts{};
    std::vector<Cap> caps;
    double decay = 0.0;
    double alpha = 0.0;        // mean absorption (Eyring, from the decay time)
    double reflGain = 0.0;     // sqrt(1 - alpha)
    double alphaAir = 0.0;     // mean absorption with the air's share removed
    double reflGainAir = 0.0;
    double scatter = 0.0;
    double lawExp = 0.5;       // 1 physical, 0.5 gentle, 0 constant
    double predelayS = 0.0;
    double capPower = 0.0;     // mean diffuse-field power response of the capsules
    std::array<double, 2> directDist{};
    std::array<double, 2> lawGain{};
    std::vector<Tap> refl;     // orders 1..3
    std::vector<Tap> direct;   // order 0
    double order2Ms = 0.0;     // earliest order-2 arrival after the predelay, ms (+inf if none)
    double lastReflMs = 0.0;   // latest reflection arrival after the predelay, ms
    double spread = 0.0;       // distance between the source points, m
    std::array<double, 7> coh{};       // diffuse-field coherence of the source points, 125 Hz..8 kHz
    std::array<double, 7> cohSum{};    // sqrt((1 + coh) / 2)
    std::array<double, 7> cohDiff{};   // sqrt(max(0, 1 - coh) / 2)
    std::int32_t culledCount = 0;
};

} // namespace qv::rvb::room::design::a1
