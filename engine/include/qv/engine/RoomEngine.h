#pragma once
// The real-time reverb engine: renders the wet room signal from the design loaded in it and
// mixes it with the dry input.
//
// Per span (at most 128 samples): early stream and late bank, early/late balance, the post
// equaliser hook (or the built-in tone filter), the modelled direct sound, width, equal-power
// mix and output level. New records put in the pending slots by the host are taken over at
// slice boundaries (32, 64 or 128 samples by rate), so that designs start on a fixed grid; a
// late stream that would start in the same block as an early take-over starts 32 samples later,
// so that no block carries both set-ups.
// The wet path sees the input with non-finite samples replaced by 0 and magnitudes limited, so
// that a bad block cannot leave NaN or infinity in any recursive state.
//
// Threads: `prepare` and `loadDesign` while no audio runs; everything else on the audio thread,
// where the host also writes the pending slots between calls of `run`. After `prepare` nothing
// allocates, locks, waits or throws. `run` sets flush-to-zero and denormals-are-zero and
// restores the caller's mode.

#include "qv/design/DesignRecords.h"
#include "qv/engine/DirectStream.h"
#include "qv/engine/EarlyStream.h"
#include "qv/engine/LateBank.h"
#include "qv/engine/OutputStage.h"
#include "qv/engine/PostEqHook.h"
#include "qv/engine/PostEqProxy.h"
#include "qv/engine/RoomLimits.h"

#include <cstdint>

namespace qv::rvb::room {

class RoomEngine {
public:
    static constexpr int kMaxSpan = 128;
    // Samples by which a late stream start is put after an early take-over at the same time.
    static constexpr int kEarlyLateGap = 32;

    RoomEngine();

    // Sizes and clears everything for rate fs; no design loaded.
    void prepare(double fs, RoomLimits const& limits);
    // Plays `design` from silence (the host's load at prepare): false, with nothing loaded, when
    // the record is not valid, is for another rate or is refused by a stream.
    bool loadDesign(RoomDesignRT const& design) noexcept;

    // Offers a record to be taken over at the next slice boundary (copied; no allocation).
    void offerFull(RoomDesignRT const& design, std::int64_t stamp) noexcept;
    void offerEarly(EarlyDesignRT const& design) noexcept;

    // Output stage settings; `immediate` jumps without ramps.
    void setOutput(OutputParams const& params, bool immediate) noexcept { output_.set(params, immediate); }
    void attachPostEq(PostEqHook* postEq) noexcept { hook = postEq; }

    // Renders n samples (any n >= 0; in place allowed).
    void run(float const* inL, float const* inR, float* outL, float* outR, int n) noexcept;
    // Nothing pending, fading or moving.
    bool settled() const noexcept;
    // The engine's own size plus the bytes of every buffer its streams sized at prepare.
    std::uint64_t bytes() const noexcept {
        return sizeof(RoomEngine) + early_.bufferBytes() + late_.bufferBytes() + direct_.bufferBytes();
    }

    double sampleRate() const noexcept { return fs_; }
    int sliceLength() const noexcept { return slice_; }
    std::int64_t position() const noexcept { return position_; }
    EarlyStream const& earlyStream() const noexcept { return early_; }
    LateBank const& lateBank() const noexcept { return late_; }
    DirectStream const& directStream() const noexcept { return direct_; }
    OutputStage const& outputStage() const noexcept { return output_; }
    PostEqProxy const& toneFilter() const noexcept { return tone_; }

    // Written by the host.
    bool hasDesign = false;
    std::uint64_t currentEarlyHash = 0;
    std::int64_t currentSeq = 0;
    std::int32_t currentGeneration = 0;
    RoomDesignRT pendingFull{};
    std::int64_t pendingFullStamp = 0;
    std::int64_t arrivalCounter = 0;
    std::int64_t pendingFullArrival = 0;
    std::int64_t pendingEarlyArrival = 0;
    bool pendingFullFlag = false;
    bool pendingEarlyFlag = false;
    EarlyDesignRT pendingEarly{};
    PostEqHook* hook = nullptr;

private:
    void span(float const* inL, float const* inR, float* outL, float* outR, int n, bool flush) noexcept;
    void applyPending() noexcept;
    void applyEarly() noexcept;
    void takeEarlyParts(EarlyLoad const& early, DirectLoad const& direct) noexcept;

    double fs_ = 48000.0;
    std::int32_t slice_ = 32;
    std::int64_t position_ = 0;
    EarlyStream early_;
    LateBank late_;
    DirectStream direct_;
    PostEqProxy tone_;
    OutputStage output_;
};

} // namespace qv::rvb::room
