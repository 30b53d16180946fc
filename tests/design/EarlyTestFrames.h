#pragma once
// Small hand-made scenes for the early selection and renderer tests.

#include "qv/design/a1/Frame.h"
#include "qv/design/a1/SceneGeometry.h"

#include <cstdlib>

namespace qv::rvb::room::design::testing {

inline a1::Frame twoCapsuleFrame() {
    a1::Frame f;
    f.dims = a1::dims(f.params);
    f.caps = a1::receiver({3.0, 4.0, 1.5}, "near", "stereo");
    return f;
}

// A reflection path with path energy (0.5 x gainNorm)^2.
inline a1::Tap path(int nx, int ny, int nz, double gainNorm, double delay48 = 100.0, int source = 0, int capsule = 0,
                    double pole = 0.0, double scatFrac = 0.0) {
    a1::Tap t;
    t.source = source;
    t.capsule = capsule;
    t.nx = nx;
    t.ny = ny;
    t.nz = nz;
    t.order = std::abs(nx) + std::abs(ny) + std::abs(nz);
    t.gainNorm = gainNorm;
    t.delay48 = delay48;
    t.pole = pole;
    t.scatFrac = scatFrac;
    return t;
}

} // namespace qv::rvb::room::design::testing
