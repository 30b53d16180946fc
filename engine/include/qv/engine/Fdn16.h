#pragma once
// The 16-line feedback delay network of a late field.
//
// Per sample: read the 16 lines, take the two outputs from the raw line outputs, filter each
// line with up to four first-order sections, apply the per-line gains, mix with the 16-point
// Hadamard matrix scaled by 1/4, apply the row signs, add the Hadamard-spread injections and
// write row i into line (5 i) mod 16. The attenuation (gains and sections) can glide to a new
// design while the lines keep ringing, and a level monitor counts how long every line has stayed
// below a threshold.
//
// Threads: audio thread only. Memory: `prepare` allocates the delay lines; nothing else
// allocates, locks or throws.

#include "qv/design/Fdn16Coefs.h"
#include "qv/engine/WaveKernel.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv::rvb {

class Fdn16 {
public:
    static constexpr int kLines = Fdn16Coefs::kLines;
    static constexpr int kMaxStages = Fdn16Coefs::kMaxStages;
    static constexpr int kMaxPairs = 4;

    Fdn16();
    ~Fdn16();
    Fdn16(Fdn16 const&) = delete;
    Fdn16& operator=(Fdn16 const&) = delete;

    // Allocates a zeroed arena of 16 lines of `capacity` samples each (at least 1), freeing the
    // previous one. Delays, coefficients and positions are left as they are.
    void prepare(int capacity);

    // Whether `load` would take `coefs`: delays 1..capacity, stages 0..4, lines 0..15.
    bool accepts(Fdn16Coefs const& coefs) const noexcept { return fits(coefs, capacity_); }

    // Takes a design and silences the network. Refuses (false, nothing changed) a delay outside
    // 1..capacity, a stage count outside 0..4 or an injection line outside 0..15.
    bool load(Fdn16Coefs const& coefs) noexcept;
    // As `load`, but trusts the delay lines to be all zero already: only positions, section
    // states and the ramp are reset.
    bool loadOnZeroArena(Fdn16Coefs const& coefs) noexcept;
    // Cancels any ramp, rewinds the lines and zeroes every sample in use and every section state.
    void clear() noexcept;
    // Completes a running attenuation ramp at once: its target becomes the attenuation in use.
    void finishRamp() noexcept;

    // One sample. `pairs` holds `count` (<= 4) interleaved (mid, side) injection values.
    void step(float const* pairs, int count, float& outLeft, float& outRight) noexcept;
    // n samples (any n), the same bits as n calls of `step`. inject[2k][t] and inject[2k+1][t]
    // are the (mid, side) injection pair k at sample t. While no ramp runs and every line is at
    // least min(n, 128) long, a span's line reads all precede its writes, so the span runs as
    // whole-span reads, the sections' per-sample recursion, the mixing with samples side by side
    // in vector lanes, and whole-span writes.
    void run(float const* const* inject, int count, float* outLeft, float* outRight, int n) noexcept;
    // The vector width of the block form's stateless parts (the fastest this processor runs,
    // unless a test picks one that `runs`); every form gives the same bits.
    void useKernel(WaveKernel k) noexcept { kernel_ = k; }
    // One sample of the attenuation ramp (called by `step` while a ramp runs).
    void rampStep() noexcept;

    // Whether `coefs` holds the newest attenuation: the ramp's target while one runs, else the
    // coefficients in use. Stage count, gains and all four sections compared exactly.
    bool sameAttenuation(Fdn16Coefs const& coefs) const noexcept;
    // Moves gains, sections and stage count to `coefs` over `rampLength` samples (at once when
    // below 1), keeping delays, signs, output weights and injection lines. Unless `anyDelays`,
    // refuses (false, nothing changed) when any delay differs from the network's; always refuses
    // a stage count outside 0..4.
    bool setAttenuation(Fdn16Coefs const& coefs, bool anyDelays, int rampLength) noexcept;

    // Sum of squares of every sample held in the lines plus the states of the sections in use.
    double storageEnergy() const noexcept;

    // Sets each section state below 1e-30 in magnitude to zero (end-of-span hygiene).
    void flushTinyStates() noexcept;

    int capacity() const noexcept { return capacity_; }
    int delay(int line) const noexcept { return delays_[line]; }
    int stagesInUse() const noexcept { return stages_; }
    int rampSamplesLeft() const noexcept { return rampLeft_; }
    float sectionState(int section, int line) const noexcept { return state_[section][line]; }
    float sign(int row) const noexcept { return sign_[row]; }
    float outWeightL(int line) const noexcept { return outL_[line]; }
    float outWeightR(int line) const noexcept { return outR_[line]; }
    int injectMid(int k) const noexcept { return injectMid_[k]; }
    int injectSide(int k) const noexcept { return injectSide_[k]; }
    // The whole arena (16 * capacity samples), for piecewise clearing by the owner.
    float* arena() noexcept { return arena_.get(); }
    std::uint64_t arenaSize() const noexcept {
        return static_cast<std::uint64_t>(kLines) * static_cast<std::uint64_t>(capacity_);
    }

    // Level monitor, driven by the late bank: when enabled, every step with all 16 line outputs
    // below `monitorThreshold` in magnitude adds one to `quietCount`; any other step resets it.
    bool monitorEnabled = false;
    float monitorThreshold = 0.0f;
    std::uint64_t quietCount = 0;

private:
    using Lines = std::array<float, kLines>;
    using Sections = std::array<Lines, kMaxStages>;
    enum Coef { kDirect, kOut, kIn, kFeed, kCoefs };

    static bool fits(Fdn16Coefs const& coefs, int capacity) noexcept;
    void copyDesign(Fdn16Coefs const& coefs) noexcept;
    void zeroStatesFrom(int firstSection) noexcept;
    void runSpan(float const* const* inject, int count, float* outLeft, float* outRight, int n) noexcept;

    WaveKernel kernel_ = fastestWaveKernel();
    int capacity_ = 0;
    std::array<std::int32_t, kLines> delays_{};
    std::int32_t shortest_ = 0;   // the shortest delay
    std::array<std::int32_t, kLines> positions_{};
    std::array<std::int32_t, kLines> permutation_{};
    int stages_ = 0;

    std::unique_ptr<float[]> arena_;
    std::array<float*, kLines> line_{};

    Lines sign_{}, gain_{}, outL_{}, outR_{};
    std::array<Sections, kCoefs> sec_{};   // [coefficient][section][line]
    Sections state_{};
    std::array<std::int32_t, 4> injectMid_{3, 7, 9, 13};
    std::array<std::int32_t, 4> injectSide_{6, 11, 12, 14};
    bool usualLines_ = true;   // the injection lines are the designs' usual ones
    std::array<std::int32_t, 2 * kMaxPairs> injectLines_{3, 6, 7, 11, 9, 12, 13, 14};   // mid, side of pair 0, of pair 1, ...

    int rampLength_ = 0;
    int rampLeft_ = 0;
    int rampTargetStages_ = 0;
    Lines gainFrom_{}, gainTo_{};
    std::array<Sections, kCoefs> secFrom_{}, secTo_{};
};

} // namespace qv::rvb
