#pragma once
// One output channel of an early scatter unit over a span: a pre-delay ring (none when its length
// is 0), then four Schroeder all-pass sections in series (each as `allPassSpan`), the result added
// into the output. The eight-wide form takes every sample through the delay and all four sections
// while it is in a register, in runs up to the nearest ring's end; each sample's arithmetic, and
// each section's order, are the section-after-section form's, so every form gives the same bits.
// Audio thread; no allocation.

#include "qv/engine/WaveKernel.h"

#include <cstdint>

namespace qv::rvb::room {

struct ScatterChannel {
    static constexpr int kSections = 4;
    float* pre = nullptr;            // preLength samples
    std::int32_t preLength = 0;
    std::int32_t prePosition = 0;    // read only: the unit advances it once for both channels
    float* rings[kSections]{};
    std::int32_t positions[kSections]{};   // advanced by the span
    std::int32_t lengths[kSections]{};
};

// Runs `feed` (n samples, left as scratch) through the channel and adds the result into `out`.
// feed, out and the rings must not overlap.
void scatterChannel(ScatterChannel& c, float* feed, float* out, int n, float g, float tiny, WaveKernel k) noexcept;

} // namespace qv::rvb::room
