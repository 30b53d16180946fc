/*
 * Tracks the EQ plot's dB range in three layers. The target comes from the stored preset or from
 * cycling. The rung is the target after fitRange has matched it against the curve's gain extent.
 * The shown value eases toward the rung. takeStored and cycle set the target; step must run each
 * frame to refit the rung and animate, and it reports whether the shown value moved.
 */
#include "qv/editor/EqLevelRange.h"

#include "qv/editor/EqResponse.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui::eq
{
bool LevelRange::takeStored (float storedDb, float extentDb)
{
    const float snapped = snapToRangePreset (storedDb);
    // A stored value that is read again on each refresh but has not changed leaves the user's rung
    // alone.
    if (snapped == lastSeenDb)
        return false;
    targetRangeDb = lastSeenDb = snapped;
    rungDb = fitRange (targetRangeDb, targetRangeDb, extentDb);
    return true;
}

float LevelRange::cycle (float extentDb)
{
    const auto inUse = [this] (float p) { return std::abs (rungDb - p) <= 0.5f; };
    // Steps 6 → 12 → 30 → 3 → 6, within 0.5 dB of each preset. Any rung not near 6, 12 or 30 goes
    // to 6.
    const float next = inUse (30.0f) ? 3.0f : inUse (12.0f) ? 30.0f : inUse (6.0f) ? 12.0f : 6.0f;
    targetRangeDb = lastSeenDb = next;
    rungDb = fitRange (next, next, extentDb);
    return next;
}

bool LevelRange::step (bool immediate, double nowMs, bool reducedMotion, float extentDb)
{
    rungDb = fitRange (std::max (targetRangeDb, rungDb), targetRangeDb, extentDb);
    const double dt = previousStepMs < 0.0 ? 0.0 : (nowMs - previousStepMs) * 0.001;
    previousStepMs = nowMs;
    // Snaps instead of easing on the first call (previousStepMs < 0 gives dt = 0), on request,
    // under reduced motion, or before the first step.
    if (immediate || dt <= 0.0 || reducedMotion || ! primed)
    {
        eased = rungDb;
        primed = true;
    }
    else
        eased += (rungDb - eased) * (1.0 - std::exp (-dt / kTimeConstantSeconds));

    const float before = shownRangeDb;
    // Within 0.01 dB the value snaps to the rung, so the animation ends exactly.
    shownRangeDb = std::abs (eased - rungDb) < 0.01 ? rungDb : static_cast<float> (eased);
    return std::abs (shownRangeDb - before) > 0.0001f;
}
} // namespace qv::room::ui::eq
