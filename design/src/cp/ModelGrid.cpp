/*
 * Builds a process-wide frequency grid for the decay model and gives the effective decay time at a
 * frequency.
 */
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp {

const ModelGrid& modelGrid() {
    // Never destroyed: a design worker may still run while the process exits.
    static const auto& grid = *new const ModelGrid([] {
        constexpr double kTop = 24000.0;
        ModelGrid g;
        g.centres.reserve(kGridSize);
        g.weights.reserve(kGridSize);
        g.centres.push_back(5.0);
        g.weights.push_back(10.0 / kTop);
        // Point a covers the 1/48-octave band from 10·2^((a-1)/48) to 10·2^(a/48) Hz, centred at
        // its geometric mean. While hi stays below kTop the weights telescope, so the weights of
        // points 0..a sum to hi/kTop. For a = 1: lo = 10, hi ≈ 10.145, centre ≈ 10.07.
        for (int a = 1; a < kGridSize; ++a) {
            const double lo = 10.0 * std::pow(2.0, (a - 1) / 48.0);
            const double hi = std::min(10.0 * std::pow(2.0, a / 48.0), kTop);
            g.centres.push_back(std::sqrt(lo * hi));
            g.weights.push_back((hi - lo) / kTop);
        }
        return g;
    }());
    return grid;
}

double tEff(double f, double T1k, double lowDecay, double tilt) {
    const double T = att::targetT(f, T1k, lowDecay);
    // A zero tilt returns the target unclamped. Otherwise it is scaled by (f/1000)^tilt and held
    // to 0.05..12; for example, tilt -0.5 at 2 kHz multiplies by about 0.707.
    if (tilt == 0.0) return T;
    return std::clamp(T * std::pow(f / 1000.0, tilt), 0.05, 12.0);
}

} // namespace qv::rvb::room::design::cp
