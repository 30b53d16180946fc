#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::rvb::room {

// One gain the engine changes at run time: a linear ramp to the target followed by a one-pole
// smoother, so that neither the start nor the end of a change has a corner. The applied value
// is `smoothed`. Plain value; audio thread only; no allocation.
struct GainRamp
{
    double current = 0.0;     // the linearly ramped value
    double target = 0.0;
    double step = 0.0;        // per sample
    double smoothed = 0.0;    // the value applied
    double coefficient = 1.0; // of the one-pole smoother
    std::int32_t remaining = 0; // samples of linear ramp left

    // Starts a ramp of `length` samples towards `value`; length 0 jumps.
    void retarget(double value, std::int32_t length) noexcept
    {
        target = value;
        if (length <= 0)
        {
            snap();
            return;
        }
        step = (target - current) / length;
        remaining = length;
    }

    void snap() noexcept
    {
        current = target;
        smoothed = target;
        step = 0.0;
        remaining = 0;
    }

    // One sample: the ramp lands exactly on its target, and the smoother snaps once it is
    // within 1e-9 of it so that a settled gain compares equal to its target.
    void advance() noexcept
    {
        if (remaining > 0)
        {
            current += step;
            if (--remaining == 0)
                current = target;
        }
        if (smoothed != current)
        {
            smoothed += (current - smoothed) * coefficient;
            if (remaining == 0 && std::abs(smoothed - current) <= 1e-9 * std::max(1.0, std::abs(current)))
                smoothed = current;
        }
    }

    // Not moving: advance() changes nothing, so a span may apply `smoothed` as a constant.
    bool resting() const noexcept { return remaining == 0 && smoothed == current; }

    // Not moving, and both the ramped and the applied value exactly `value`.
    bool restsAt(double value) const noexcept
    {
        return remaining == 0 && current == value && smoothed == value;
    }
};

} // namespace qv::rvb::room
