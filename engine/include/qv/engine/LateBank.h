#pragma once
// The engine's late field: three late streams in three slots, so that a new late design is heard
// without a click and without cutting the tail that already rings.
//
// A design the playing stream can reach is retargeted in place. A design of another structure
// waits as the pending design and starts on another slot (at least 150 ms after the previous
// start): its input fades in over 10 ms while the old stream's input fades out; the old stream
// keeps sounding until the new field can reach the output, then fades over a quarter of its
// longest decay (at least 250 ms). A design whose network delays differ by at most 1.5 % is
// applied at once with the old delays, and the exact design follows once its delays have held
// still for 150 ms. Retiring streams that have gone silent end early; with all three slots busy
// the oldest retiring one is hurried out within 50 ms.
//
// Idle streams are zeroed a little in every block, and a stream only starts on a slot whose
// memory is already zero, so that no single block ever clears megabytes.
//
// Threads: audio thread only, except `prepare` and `load`, which the owner calls while no audio
// runs. Memory: `prepare` allocates; nothing else allocates, locks or throws.

#include "qv/design/LateLoad.h"
#include "qv/engine/LateStream.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

namespace qv::rvb::room {

class LateBank {
public:
    static constexpr int kSlots = 3;
    static constexpr int kMaxBlock = 128;
    enum State : std::int32_t { kIdle = 0, kLive = 1, kRetiring = 2 };

    // A raised-cosine gain fade, one step per sample after an optional delay.
    struct Fade {
        double current = 1.0, from = 1.0, to = 1.0;
        std::int32_t position = 0, length = 0, delay = 0;

        void start(double target, std::int32_t samples, std::int32_t wait) noexcept;
        // `shape`, when given, holds 0.5 - 0.5 cos(pi i / length) for i = 0..length.
        void advance(double const* shape = nullptr) noexcept;
        bool atRest() const noexcept { return position >= length && delay == 0; }
        bool restsAt(double value) const noexcept { return atRest() && current == value; }
    };

    struct Slot {
        std::int32_t state = kIdle;
        double decay = 0.0;            // seconds: longest maxDecayS since the record settled
        std::int64_t start = 0;        // bank clock at the start
        std::int64_t inputEnd = 0;     // set on retiring
        std::int64_t bridgeEnd = 0;
        std::int64_t inputQuiet = 0;
        std::int64_t outputQuiet = 0;
        std::int64_t span = 0;         // longest predelay or bridge span since the record settled
        std::int64_t latestSpan = 0;
        double latestDecay = 0.0;
        bool recordPending = false;
        Fade input{};
        Fade output{};
        std::int64_t stamp = -1;
        bool hurried = false;
        bool silenceFade = false;
    };

    LateBank();

    void prepare(double fs, double maxPreS, double maxLoopS, double maxBridgeS);
    // Plays `late` from silence in slot 0 (at prepare time); false leaves nothing live.
    bool load(LateLoad const& late) noexcept;
    // Offers a new late design (at slice boundaries).
    void adopt(LateLoad const& late, std::int64_t stamp) noexcept;
    // Keeps any stream start back until `samples` from now: the owner calls it after taking
    // over a new early part, whose set-up and crossfade would otherwise share one block with a
    // stream start (the one block that can never be shorter than both together).
    void holdStart(std::int32_t samples) noexcept { startAfter_ = std::max(startAfter_, clock_ + samples); }
    // Samples until a pending start may happen, when a hold keeps it back; else 0.
    std::int64_t startHeldFor() const noexcept { return pending_ && startAfter_ > clock_ ? startAfter_ - clock_ : 0; }
    // Renders n <= 128 samples into outL/outR (overwritten).
    void process(float const* inL, float const* inR, float* outL, float* outR, int n, bool flush) noexcept;
    // No design pending and one live stream at full level, at rest.
    bool steady() const noexcept;
    // Bytes of the buffers sized at prepare.
    std::uint64_t bufferBytes() const noexcept;

    // The earliest sample at which a new field from `late` can reach the output.
    static int onsetOf(LateLoad const& late) noexcept;

    Slot const& slot(int i) const noexcept { return slots_[i]; }
    LateStream const& stream(int i) const noexcept { return streams_[i]; }
    int activeSlot() const noexcept { return active_; }
    bool pending() const noexcept { return pending_; }
    bool tolerant() const noexcept { return tolerant_; }
    std::int64_t clock() const noexcept { return clock_; }
    int fadeLength() const noexcept { return fadeLen_; }
    int hurryLength() const noexcept { return hurryLen_; }
    std::int64_t hold() const noexcept { return hold_; }

private:
    static std::int64_t spanOf(LateLoad const& late) noexcept;
    void resetSlots() noexcept;
    void settleMeta() noexcept;
    void maybeStart() noexcept;
    void primeHeldStart() noexcept;
    void retire(int s) noexcept;
    int nextSlot() const noexcept;

    double fs_ = 48000.0;
    std::array<LateStream, kSlots> streams_;
    std::array<Slot, kSlots> slots_{};
    std::int32_t active_ = -1;
    std::int32_t fadeLen_ = 480;
    std::int32_t hurryLen_ = 2400;
    std::int64_t hold_ = 7200;
    std::int64_t clock_ = 0;
    std::int64_t lastStart_ = 0;
    std::int64_t startAfter_ = 0;
    std::int64_t pendingSince_ = 0;
    LateLoad pendingLoad_{};
    std::int64_t pendingStamp_ = -1;
    bool pending_ = false;
    bool tolerant_ = false;
    std::uint64_t warmCursor_ = 0;
    std::uint64_t warmOwed_ = 0;   // samples since the last warming
    std::unique_ptr<double[]> fadeShape_;   // the raised cosine of the 10 ms fades, tabulated
    std::size_t pendingCursor_ = 0;
    std::uint64_t pendingVersion_ = 0;   // counts writes of pendingLoad_
    std::int32_t primedSlot_ = -1;       // the idle stream primed with it
    std::uint64_t primedVersion_ = 0;
};

} // namespace qv::rvb::room
