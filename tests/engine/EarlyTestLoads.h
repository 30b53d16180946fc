#pragma once
// Hand-built early and direct loads for the early and direct stream tests.

#include "qv/design/EarlyLoad.h"

#include <cstdint>

namespace qv::rvb::test {

// A plain lane: no air filter, dry gain only.
inline room::EarlyLane plainLane(std::uint32_t key, int capsule, int source, double delay, float gain = 1.0f) {
    room::EarlyLane l;
    l.capsule = capsule;
    l.source = source;
    l.delay = delay;
    l.b0 = 1.0f;
    l.pole = 0.0f;
    l.gainDry = gain;
    l.gainScatter = 0.0f;
    l.key = key;
    return l;
}

// A load with the given lanes and a short scatter unit (all-pass lengths 7..14, no pre-delay).
template <class... Lanes>
room::EarlyLoad earlyLoad(Lanes... lanes) {
    room::EarlyLoad e;
    ((e.lanes[e.laneCount++] = lanes), ...);
    e.pathLanes = e.laneCount;
    e.scatterDelays = {{{7, 9, 11, 13}, {8, 10, 12, 14}}};
    e.scatterPre = 0;
    e.allpassGain = 0.6f;
    e.windowEnd = 0.1;
    return e;
}

inline room::DirectTap directTap(int capsule, int source, double delay, float gain = 1.0f) {
    room::DirectTap t;
    t.capsule = capsule;
    t.source = source;
    t.delay = delay;
    t.gain = gain;
    t.b0 = 1.0f;
    t.pole = 0.0f;
    return t;
}

} // namespace qv::rvb::test
