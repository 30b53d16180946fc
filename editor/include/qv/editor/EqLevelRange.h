#pragma once
// The equaliser plot's level range: the user's chosen preset, the preset in use (widened when
// the curve needs more room) and the shown range easing toward it. Times are passed in
// (milliseconds), so the easing is deterministic under a fake clock.

namespace qv::room::ui::eq
{
class LevelRange
{
public:
    static constexpr double kTimeConstantSeconds = 0.16;

    // A range read from the plug-in's state; true when it differs from the last one seen
    // (then it becomes the chosen range and the rung is fitted from it).
    bool takeStored (float storedDb, float extentDb);
    // The range chip: the next preset after the one in use; returns it (to be stored).
    float cycle (float extentDb);
    // One easing step: fits the rung, then moves the shown range; immediate snaps. True when
    // the shown range moved by more than 0.0001 dB.
    bool step (bool immediate, double nowMs, bool reducedMotion, float extentDb);

    float chosen() const { return targetRangeDb; }
    float rung() const { return rungDb; }
    float shown() const { return shownRangeDb; }

private:
    float targetRangeDb = 12.0f;
    float lastSeenDb = -1.0f;
    float rungDb = 12.0f;
    double eased = 12.0;
    float shownRangeDb = 12.0f;
    double previousStepMs = -1.0;
    bool primed = false;
};
} // namespace qv::room::ui::eq
