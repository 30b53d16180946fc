#pragma once
// The engine's output stage: early/late balance and wet trim, stereo width of the wet signal, the
// modelled direct sound (added to the wet signal, so the wet gain scales it), the equal-power
// dry/wet mix and the output level. Every gain is a 50 ms ramp with a 5 ms smoother; gains at rest
// at 1 (or the direct gain at 0) cost nothing, and dry-only or wet-only mixes are copies.
//
// Threads: audio thread, except `prepare`. No allocation.

#include "qv/engine/GainRamp.h"
#include "qv/engine/OutputParams.h"

#include <cstdint>

namespace qv::rvb::room {

class OutputStage {
public:
    static constexpr int kMaxBlock = 128;

    // Ramp length and smoothing for rate fs; then the default settings, at once.
    void prepare(double fs) noexcept;
    void set(OutputParams const& params, bool immediate) noexcept;

    // early x early gain and late x late gain summed into the late buffers, times the wet trim.
    void wetSum(float* earlyL, float* earlyR, float* lateL, float* lateR, int n) noexcept;
    // Width, direct sound (null pointers: none), mix and output level; n <= 128.
    void finish(float const* dryL, float const* dryR, float const* wetL, float const* wetR,
                float const* directL, float const* directR, float* outL, float* outR, int n) noexcept;
    // Every ramp finished and its smoother landed.
    bool steady() const noexcept;

    bool postEq() const noexcept { return postEq_; }
    GainRamp const& directGain() const noexcept { return direct_; }
    GainRamp const& dryGain() const noexcept { return dry_; }
    GainRamp const& wetGain() const noexcept { return wet_; }
    GainRamp const& outputGain() const noexcept { return output_; }
    int rampLength() const noexcept { return rampLength_; }

private:
    void applyOutputGain(float* outL, float* outR, int n) noexcept;
    double fs_ = 48000.0;
    std::int32_t rampLength_ = 2400;
    GainRamp early_, late_, trim_, width_, direct_, dry_, wet_, output_;
    bool postEq_ = true;
};

} // namespace qv::rvb::room
