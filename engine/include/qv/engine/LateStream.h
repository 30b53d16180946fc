#pragma once
// One late reverberant field, rendered from the late block of a design record.
//
// Signal path per block: input to mid/side; input equaliser; four all-pass diffusers per
// channel; predelay rings; up to four interpolated taps feeding the 16-line network with a
// mid/side pair each; the bridge (band-split, sparsely delayed copies of the raw input added to
// the network outputs); the coherence stage (per-band mix of the two network outputs).
//
// A stream can also move to a design of the same structure without restarting (`retarget`):
// taps cross-fade, the network's attenuation and the coherence weights ramp, the input
// equaliser warms up and fades, while the tail keeps ringing. Designs of another structure are
// refused there and started on another stream by the owner.
//
// Threads: audio thread only (the late bank calls it), except `prepare`, which the owner calls
// while no audio runs. Memory: `prepare` allocates every buffer; nothing else allocates, locks
// or throws. Blocks of at most 128 samples.

#include "qv/engine/AllPassSpan.h"
#include "qv/engine/DualEq.h"
#include "qv/design/EqStages.h"
#include "qv/engine/Fdn16.h"
#include "qv/engine/SplitTree.h"
#include "qv/design/LateLoad.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv::rvb::room {

class LateStream {
public:
    static constexpr int kMaxBlock = 128;
    static constexpr int kMaxTaps = LateLoad::kMaxTaps;

    // One set of late taps.
    struct Taps {
        std::int32_t count = 0;
        std::array<std::int32_t, kMaxTaps> delay{};                  // samples
        std::array<std::array<float, 4>, kMaxTaps> weights{};        // delays d-1, d, d+1, d+2
        std::array<float, kMaxTaps> gain{};
    };

    // Classification of a design against what the stream plays or moves to.
    enum Reach : int {
        kSame = 0,            // nothing to do
        kEqualiserOnly = 1,   // only the input equaliser differs
        kRetargetable = 2,    // reachable by ramps and fades
        kUnreachable = 3,     // another structure (or a record out of range)
    };

    LateStream();
    ~LateStream();
    LateStream(LateStream const&) = delete;
    LateStream& operator=(LateStream const&) = delete;

    // Allocates every buffer (zeroed) for rate `fs`: predelay rings for `maxPreS` seconds,
    // network lines for `maxLoopS`, bridge band rings for `maxBridgeS`. Positions, flags and
    // loaded data are left to the owner.
    void prepare(double fs, double maxPreS, double maxLoopS, double maxBridgeS);

    // Plays `late` from silence. Refuses (false, the stream keeps what it had) a record that
    // does not fit the prepared buffers or whose counts, lines or delays are out of range.
    // `primed`: `prime` was called with this same record since the stream last ran.
    bool load(LateLoad const& late, bool primed = false) noexcept;
    // Sets up the bridge and the coherence stage of `late` (filters, pulse lists, weights) ahead
    // of its `load` while the stream is idle, so that a start known a block ahead carries less
    // work in its own block; false (nothing changed) when `load` would refuse the record.
    bool prime(LateLoad const& late) noexcept;
    // Silences every state and buffer.
    void clear() noexcept;
    // Resets states and positions only, trusting the large buffers to be zero already.
    void clearSmall() noexcept;
    // Zeroes up to `budget` samples of the large buffers, continuing where the last call
    // stopped; true once all are zero.
    bool clearSlice(std::uint64_t budget) noexcept;

    // Renders n <= 128 samples into outL/outR (overwritten). With `flush`, filter states below
    // 1e-30 are zeroed at the end. A span that is not healthy (`healthySpan`: non-finite or
    // running away) moves the stream to the newest design it was heading for, clears it and comes
    // out silent.
    void process(float const* inL, float const* inR, float* outL, float* outR, int n,
                 bool flush) noexcept;

    // Whether `late` is what the stream plays or moves to (kSame), differs only in the input
    // equaliser, can be reached by `retarget`, or not. With `anyDelays`, network delays that
    // differ do not count.
    int classify(LateLoad const& late, bool anyDelays) const noexcept;
    // Moves the stream to `late` by smooth transitions; false (nothing changed) when
    // unreachable. `stamp` (when >= 0) identifies the equaliser's newest list.
    bool retarget(LateLoad const& late, std::int64_t stamp, bool anyDelays) noexcept;
    // Whether `late` carries exactly the taps of `taps` (floats compared exactly).
    static bool sameTaps(Taps const& taps, LateLoad const& late) noexcept;

    // Tap reading during a tap cross-fade: fills 2 T buffers (mid, side per tap) and returns T.
    int fadeTaps(float const* midRing, float const* sideRing, unsigned mask,
                 float (*tapBuffers)[kMaxBlock], int n) noexcept;
    // Coherence mix while the coherence ramp runs (adds into outL/outR).
    void cohRamp(float* outL, float* outR, int n) noexcept;

    // No tap fade running or queued, no coherence ramp, equaliser steady, no network ramp.
    bool atRest() const noexcept;

    // Owner's view and controls.
    Fdn16& network() noexcept { return fdn_; }
    Fdn16 const& network() const noexcept { return fdn_; }
    DualEq const& inputEq() const noexcept { return eq_; }
    bool zeroed() const noexcept { return zeroed_; }
    // Prefetches the next `bytes` (rounded to cache lines) of what a start touches first: the stream's
    // own members and the first block of every buffer; `cursor` keeps the place between calls.
    // Keeps an idle stream's memory in cache so that starting it costs no cache misses.
    void warm(std::uint64_t& cursor, std::uint64_t bytes) const noexcept;
    // Marks the large buffers as dirty so that `clearSlice` starts over.
    void markDirty() noexcept;
    double loadedRung() const noexcept { return decayRung_; }
    std::int64_t loadedBridgeSpan() const noexcept { return bridgeSpan_; }
    bool bridgePresent() const noexcept { return bridgePresent_; }
    bool bridgeActive() const noexcept { return bridgeActive_; }
    bool bridgeRetiring() const noexcept { return bridgeRetiring_; }
    // Starts retiring the bridge: it waits for `quietNeeded` samples below -90 dB, then fades
    // out over `fadeLength` samples and stays off.
    void retireBridge(int fadeLength, std::int64_t quietNeeded) noexcept;
    Taps const& currentTaps() const noexcept { return current_; }
    int tapFadeLeft() const noexcept { return tapFadeLeft_; }
    bool tapsQueued() const noexcept { return queuedFlag_; }
    bool gainsOnlyFade() const noexcept { return gainsOnly_; }
    int cohRampLeft() const noexcept { return cohRampLeft_; }
    float cohSameWeight(int band) const noexcept { return cohSameF_[band]; }
    float cohCrossWeight(int band) const noexcept { return cohCrossF_[band]; }
    std::uint32_t ringLength() const noexcept { return ringLength_; }
    std::uint32_t bandRingLength() const noexcept { return bandRingLength_; }
    int diffuserCapacity() const noexcept { return diffuserCapacity_; }
    // Bytes of the buffers sized at prepare.
    std::uint64_t bufferBytes() const noexcept;

private:
    static constexpr int kDiffusers = LateLoad::kDiffusers;
    static constexpr int kBridgeRings = 6;   // mid low/middle/high, side low/middle/high
    static constexpr int kMaxEq = LateLoad::kMaxEqStages;
    static constexpr int kMaxPulses = LateLoad::kMaxPulses;
    static constexpr int kMaxCohBands = LateLoad::kMaxCohBands;

    bool accepts(LateLoad const& late) const noexcept;
    bool coherenceTargetsDiffer(LateLoad const& late) const noexcept;
    Taps const& newestTaps() const noexcept;
    static Taps tapsOf(LateLoad const& late) noexcept;
    static bool gainsOnlyBetween(Taps const& from, Taps const& to) noexcept;
    void readTaps(float const* midRing, float const* sideRing, unsigned mask,
                  float (*tapBuffers)[kMaxBlock], int n) const noexcept;
    void runBridge(float* left, float* right, float* bridgeMid, float* bridgeSide, int n,
                   bool flush) noexcept;
    void resetSmallState() noexcept;
    void setUpSplits(LateLoad const& late) noexcept;
    // The regions `warm` walks, listed once the buffers are allocated (they stay until the next
    // prepare).
    void listWarmRegions() noexcept;

    double fs_ = 48000.0;
    DualEq eq_;
    // The diffusers' rings, and the diffusers as two chains of all-passes (mid, then side) over them.
    std::array<std::unique_ptr<float[]>, kDiffusers> diffuserRings_;
    std::array<AllPassStage, kDiffusers> diffusers_;
    std::int32_t diffuserCapacity_ = 0;

    std::unique_ptr<float[]> midRing_, sideRing_;
    std::uint32_t ringLength_ = 0;
    std::int32_t ringWrite_ = 0;

    Taps current_, next_, queued_;
    std::int32_t tapFadeLeft_ = 0;
    std::int32_t tapFadeLength_ = 1920;
    bool gainsOnly_ = false;
    bool queuedFlag_ = false;
    double fadeExponent_ = 1.495;

    std::array<Sos, kMaxEq> bridgeRefMid_{}, bridgeRefSide_{};
    double bridgeRefEdge0_ = 0.0, bridgeRefEdge1_ = 0.0;

    std::int32_t cohEdgeCount_ = 0;
    std::array<double, LateLoad::kMaxCohEdges> cohEdges_{};
    std::array<double, kMaxCohBands> cohSameNow_{}, cohCrossNow_{}, cohSameTarget_{},
        cohCrossTarget_{}, cohSameStep_{}, cohCrossStep_{};
    std::int32_t cohRampLeft_ = 0;
    std::int32_t rampLength_ = 960;

    double decayRung_ = 0.0;
    bool zeroed_ = false;
    std::uint64_t clearCursor_ = 0;

    Fdn16 fdn_;

    bool bridgePresent_ = false, bridgeActive_ = false, bridgeRetiring_ = false;
    std::int32_t retirePos_ = -1;
    std::int32_t retireLength_ = 480;
    std::int64_t bridgeSpan_ = 0;
    std::int64_t bridgeQuiet_ = 0;
    std::int64_t bridgeQuietNeeded_ = 2400;

    std::array<Sos, kMaxEq> bridgeMid_{}, bridgeSide_{};
    std::int32_t bridgeMidCount_ = 0, bridgeSideCount_ = 0;
    SplitTree bridgeTreeMid_, bridgeTreeSide_;
    std::array<std::unique_ptr<float[]>, kBridgeRings> bandRings_;
    std::uint32_t bandRingLength_ = 0;
    std::int32_t bandWrite_ = 0;
    std::int64_t bandWritten_ = 0;   // samples written since the band rings were all zero

    std::array<std::int32_t, LateLoad::kPulseLists> pulseCount_{};
    std::array<std::array<std::int32_t, kMaxPulses>, LateLoad::kPulseLists> pulseDelay_{};
    std::array<std::array<std::array<float, 3>, kMaxPulses>, LateLoad::kPulseLists> pulseWeights_{};

    SplitTree cohTreeL_, cohTreeR_;
    WaveKernel kernel_ = fastestWaveKernel();

    struct WarmRegion {
        void const* data = nullptr;
        std::uint64_t size = 0;
    };
    std::array<WarmRegion, 1 + Fdn16::kLines + 2 + kDiffusers + kBridgeRings> warmRegions_{};
    int warmRegionCount_ = 0;
    std::uint64_t warmTotal_ = 0;
    std::int32_t cohBandCount_ = 1;
    std::array<float, kMaxCohBands> cohSameF_{}, cohCrossF_{};
};

} // namespace qv::rvb::room
