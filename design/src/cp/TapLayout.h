#pragma once
// Internal: where the late taps sit and the predelay they are counted from.

#include "qv/design/cp/S1Plan.h"

namespace qv::rvb::room::design::cp::detail {

// The predelay as the plan uses it at fs. Throws std::runtime_error "non-integer predelay at fs"
// when it is not a whole number of samples (within 1e-9) at a multiple of 48 kHz; at the other
// whole-kilohertz rates it is rounded to whole samples (half away from zero); elsewhere unchanged.
double wholeSamplePredelay(double fs, double predelayMs);

// Taps from the plan's tapFromMs (a) and tapToMs (b): candidates a (+), a + 0.283 (b - a) (-),
// a + 0.617 (b - a) (+) and b (+), each after the first kept only at least 1 ms after the last
// kept one; then positions (with predelayMs and fs) and injection rows.
void placeTaps(S1Plan& p);

} // namespace qv::rvb::room::design::cp::detail
