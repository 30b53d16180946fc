#pragma once
// The design cases of the full-design tables: the six factory rooms (positions in metres as the
// presets store them, normalised as the control layer does), the long-decay extreme and a booth
// whose long decay switches the bridge on.

#include "qv/design/cp/CaseDef.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace qv::rvb::room::design::testing {

struct NamedCase {
    std::string name;
    cp::CaseDef c;
};

inline double norm5(double n) { return n < 0.0 ? 0.0 : std::round(std::min(n, 1.0) * 1e5) / 1e5; }
inline double clearance(double extent) { return std::min(0.12 * extent, 0.3); }
inline double acrossToNorm(double x, double W) { return norm5((x + W / 2 - clearance(W)) / (W - 2 * clearance(W))); }
inline double depthToNorm(double y, double D) { return norm5((D - y - clearance(D)) / (D - 2 * clearance(D))); }
inline double heightToNorm(double z, double H) { return norm5((z - 0.3) / (H - 0.6)); }

inline cp::CaseDef caseOf(double w, double d, double h, double decay, int surface, double diffusion, double predelay, double sx,
                          double sy, double sz, double sw, double lx, double ly, double lz) {
    static const char* const kSurfaces[] = {"timber", "plaster", "masonry", "treated"};
    cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    a1::Params& p = c.params;
    p.width = w;
    p.depth = d;
    p.height = h;
    p.decay = decay;
    p.diffusion = diffusion;
    p.predelayMs = predelay;
    p.sourceX = acrossToNorm(sx, w);
    p.sourceY = depthToNorm(sy, d);
    p.sourceZ = heightToNorm(sz, h);
    p.sourceWidth = sw;
    p.listenerX = acrossToNorm(lx, w);
    p.listenerY = depthToNorm(ly, d);
    p.listenerZ = heightToNorm(lz, h);
    p.surface = kSurfaces[surface];
    c.materialOffset = surface == 2 ? 0.15 : surface == 3 ? -0.15 : 0.0;
    c.decayClass = decay < 0.5 ? "short" : decay < 2 ? "mid" : "long";
    const double V = w * d * h;
    c.sizeClass = V < 60 ? "small" : V < 600 ? "medium" : "large";
    return c;
}

inline std::vector<NamedCase> designCases() {
    std::vector<NamedCase> cases = {
        {"Wood Room", caseOf(6, 7, 3, 0.8, 0, 40, 0, -0.324, 5.676, 1.5, 1, 0.54, 2.476, 1.62)},
        {"Vocal Booth", caseOf(2.4, 2.2, 2.4, 0.28, 3, 60, 0, 0.0912, 1.4344, 1.11, 0, 0.228, 0.7014119, 1.245)},
        {"Drum Room", caseOf(8, 7, 3.6, 1.1, 2, 35, 0, -0.444, 5.676, 1.8, 1.6, -1.036, 1.58, 1.95)},
        {"Live Room", caseOf(11, 9, 4.2, 1.4, 0, 50, 0, -0.624, 7.356, 2.1, 1.4, 1.04, 2.82, 2.28)},
        {"Chamber", caseOf(4.5, 7.5, 5, 2.2, 1, 30, 12, 0, 6.165, 2.5, 1, 0, 1.335, 2.72)},
        {"Small Hall", caseOf(14, 20, 8, 2, 1, 60, 15, 0, 17.372, 4, 2.5, 0, 6.12, 4.37)},
    };
    cp::CaseDef x = caseOf(20, 25, 10, 8, 0, 40, 0, 0, 20, 5, 1, 0, 8, 1.6);
    x.lowDecay = 2.0;
    x.params.inputs = "mono";
    x.params.outputs = "mono";
    cases.push_back({"8 s extreme, mono", x});
    // A booth with a long decay: its network's shortest line reaches well past the last
    // reflection, so the bridge fills the gap.
    cp::CaseDef booth = cases[1].c;
    booth.params.decay = 3.0;
    booth.decayClass = "long";
    cases.push_back({"Vocal Booth, 3 s", booth});
    return cases;
}

} // namespace qv::rvb::room::design::testing
