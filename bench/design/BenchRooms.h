#pragma once
// The rooms the design benchmarks measure: the plug-in's default room (6 x 7 x 3 m, 0.8 s) and
// the long-decay extreme (20 x 25 x 10 m, 8 s, low decay 2 unless told otherwise).

#include "qv/design/cp/CaseDef.h"

namespace qv::bench {

inline rvb::room::design::cp::CaseDef defaultRoom() {
    rvb::room::design::cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    c.decayClass = "mid";
    c.sizeClass = "medium";
    return c;
}

inline rvb::room::design::cp::CaseDef extremeRoom(double lowDecay = 2.0) {
    auto c = defaultRoom();
    c.params.width = 20.0;
    c.params.depth = 25.0;
    c.params.height = 10.0;
    c.params.decay = 8.0;
    c.lowDecay = lowDecay;
    c.decayClass = "long";
    c.sizeClass = "large";
    return c;
}

inline rvb::room::design::cp::CaseDef roomCase(bool extreme) { return extreme ? extremeRoom() : defaultRoom(); }

} // namespace qv::bench
