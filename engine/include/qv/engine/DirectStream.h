#pragma once
// The modelled direct sound of the current design: up to eight voices, each a fractional delay
// from one input side through a one-pole air filter and a gain to one output channel.
//
// A new load with the same voice layout (same output and input side per index) whose delays move
// by at most 2 ms glides every voice in place; anything else crossfades over 40 ms to a freshly
// built set (linearly when every delay matches within 0.2 ms).
//
// Threads: audio thread only, except `prepare`. Memory: `prepare` allocates the histories;
// nothing else allocates, locks or throws.

#include "qv/design/EarlyLoad.h"
#include "qv/engine/SineFade.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv::rvb::room {

class DirectStream {
public:
    static constexpr int kMaxVoices = DirectLoad::kMaxTaps;

    struct Voice {
        std::int32_t capsule = 0;
        std::int32_t source = 0;
        double delay = 1.0;
        double target = 1.0;
        float gain = 0.0f;
        float gainTarget = 0.0f;
        float gainStart = 0.0f;
        std::int32_t glideLeft = 0;
        std::array<float, 2> coef{1.0f, 0.0f};   // b0, pole
        float state = 0.0f;
        std::array<float, 2> coefTarget{1.0f, 0.0f};
        std::array<float, 2> coefStart{1.0f, 0.0f};
        // Interpolation weights of `weightsDelay` (recomputed only when the delay moves).
        double weightsDelay = -1.0;
        std::int32_t whole = 0;
        std::array<float, 4> weights{};
    };

    struct Set {
        std::int32_t count = 0;
        std::array<Voice, kMaxVoices> voices{};
    };

    DirectStream();
    ~DirectStream();
    DirectStream(DirectStream const&) = delete;
    DirectStream& operator=(DirectStream const&) = delete;

    // Sizes the histories for delays up to maxDelayS seconds at rate fs; empty and silent.
    void prepare(double fs, double maxDelayS);

    // Whether `load` would be taken: at most eight taps, each with 1 <= delay <= maxDelay and
    // side and output 0 or 1.
    bool accepts(DirectLoad const& load) const noexcept;
    // Plays `load` from silence; false (nothing changed) when not accepted.
    bool load(DirectLoad const& load) noexcept;
    // Glides to `load` when the layout persists and delays move little, else crossfades.
    // Only while not fading; the owner defers loads that arrive during a fade.
    void retarget(DirectLoad const& load) noexcept;
    void startFade(DirectLoad const& load) noexcept;
    // Keeps `load` to be retargeted when the running fade ends.
    void defer(DirectLoad const& load) noexcept;

    // Renders n <= 128 samples. With `emit` the result REPLACES outL/outR; without it the stream
    // only advances (histories, glides, fades, states) and writes nothing. With `flush`, voice
    // states below 1e-30 are zeroed at the end. A voice state gone non-finite or past
    // kRunawayLevel (HealthySpan.h) clears the histories and every state; an emitted span is silent.
    void process(float const* inL, float const* inR, float* outL, float* outR, int n, bool flush,
                 bool emit) noexcept;

    // For spans whose direct sound nobody hears (the owner's gain rests at zero) while the voices
    // hold still (`holdsStill`): only the histories advance. The voices' states are rebuilt from
    // the history the next time `process` runs, so that they carry on as if they had run
    // throughout (exactly, for any air filter that forgets within the rebuild's reach).
    void idle(float const* inL, float const* inR, int n) noexcept;
    // No fade and no glide: `idle` may stand in for `process` without `emit`.
    bool holdsStill() const noexcept { return steady(); }
    // Seconds of history the states are rebuilt from after idle spans (where the ring holds
    // them): an air pole of 0.9 at 48 kHz leaves 2e-9 of the zero start.
    static constexpr double kRebuildS = 0.004;

    // One sample of every voice of `set` at absolute history position t, times g, into out[capsule].
    void voices(Set& set, std::uint32_t t, float g, float out[2]) noexcept;

    // Not fading, nothing deferred, no voice of the current set still gliding.
    bool atRest() const noexcept;

    bool fading() const noexcept { return fading_; }
    bool deferred() const noexcept { return deferred_; }
    bool linearFade() const noexcept { return linearFade_; }
    double maxDelay() const noexcept { return maxDelay_; }
    int fadeLength() const noexcept { return fadeLen_; }
    int glideLength() const noexcept { return glideLen_; }
    // Bytes of the buffers sized at prepare.
    std::uint64_t bufferBytes() const noexcept;
    Set const& currentSet() const noexcept { return sets_[cur_]; }
    // Renders every span sample by sample (tests compare the block form with it).
    void usePerSampleForm(bool on) noexcept { perSampleOnly_ = on; }

private:
    void fill(Set& set, DirectLoad const& load) noexcept;
    bool steady() const noexcept;
    void steadySpan(float* outL, float* outR, int n, bool emit) noexcept;
    void writeHistory(float const* inL, float const* inR, int n) noexcept;
    void rebuildStates(int n) noexcept;

    double fs_ = 48000.0;
    double maxJump_ = 96.0;
    double linearTolerance_ = 9.6;
    double fadeExponent_ = 1.4948676426993133;
    double maxDelay_ = 0.0;
    bool perSampleOnly_ = false;

    std::array<std::unique_ptr<float[]>, 2> history_;
    std::uint32_t ring_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t writePos_ = 0;
    // The voices' states are stale: spans went by in `idle`.
    bool idled_ = false;

    std::int32_t fadeLen_ = 1;
    SineFade sineFade_;
    std::int32_t glideLen_ = 1;
    std::int32_t rebuild_ = 1;
    std::unique_ptr<float[]> glideTable_;

    std::array<Set, 2> sets_{};
    std::int32_t cur_ = 0;
    bool fading_ = false;
    bool deferred_ = false;
    bool linearFade_ = false;
    std::int32_t fadePos_ = 0;
    DirectLoad currentLoad_{};
    DirectLoad deferredLoad_{};
};

} // namespace qv::rvb::room
