#pragma once
// The late field's input equaliser: a cascade of up to ten state-variable stages for the mid
// signal and one for the side signal.
//
// A new stage list is never switched in abruptly: it first runs silently beside the heard one
// for the warm-up (so its states settle on the same input), then a raised-cosine cross-fade
// moves to it; a list that arrives meanwhile is queued and follows once the running fade ends,
// a later one replacing it.
//
// Both cascades always run the same number of stages, which grows (never past ten) when a
// request brings more stages than are running: the added stages start as identity stages with
// zero state in every list, so nothing already heard changes.
//
// Threads: audio thread only. Memory: fixed size, no allocation; blocks of at most 128 samples.

#include "qv/design/EqStages.h"
#include "qv/engine/WaveKernel.h"

#include <array>
#include <cstdint>

namespace qv::rvb {

class DualEq {
public:
    static constexpr int kMaxStages = 10;
    static constexpr int kMaxBlock = 128;

    // Both lists become current, target and queued list (missing stages are identity stages);
    // states zeroed; warm-up lround(warmSeconds fs) samples, cross-fade lround(fadeSeconds fs),
    // at least 1. Counts outside 0..10 are limited to that range.
    void init(SV const* mid, int midCount, SV const* side, int sideCount, double fs,
              double warmSeconds, double fadeSeconds) noexcept;

    // Whether a request with these lists would change nothing in the newest list (queued when
    // pending, else the target while warming up or fading, else the current list).
    bool sameAsNewest(SV const* mid, int midCount, SV const* side, int sideCount) const noexcept;

    // Asks for new lists: warm-up then cross-fade, retargeting a warm-up that has not started,
    // or queued behind a running one. A negative `seq` takes the last request's plus one.
    void request(SV const* mid, int midCount, SV const* side, int sideCount,
                 std::int64_t seq) noexcept;

    // Filters both blocks in place (n <= 128). With `flush`, states below 1e-30 are zeroed at
    // the end of the call.
    void process(float* mid, float* side, int n, bool flush) noexcept;

    // Zeroes the heard list's states and drops any warm-up, cross-fade and queued list.
    void reset() noexcept;

    // The newest list becomes the heard one at once and every state is zeroed: for a stream whose
    // state went non-finite, where a fade from the heard list would carry the fault along.
    void jumpToNewest() noexcept;

    // Records `seq` as the identity of the newest list.
    void stampNewest(std::int64_t seq) noexcept;

    int stageCount() const noexcept { return n_; }
    int phase() const noexcept { return phase_; }
    bool pending() const noexcept { return pending_; }
    bool steady() const noexcept { return phase_ == kSteady; }
    std::int64_t currentSeq() const noexcept { return currentSeq_; }
    std::int64_t targetSeq() const noexcept { return targetSeq_; }
    std::int64_t queuedSeq() const noexcept { return queuedSeq_; }
    // Stage i of the heard list: mid stages 0..9, side stages 10..19.
    SV const& currentStage(int i) const noexcept { return current_[i]; }

private:
    enum Phase { kSteady = 0, kWarmUp = 1, kCrossFade = 2 };
    // Ten mid stages followed by ten side stages.
    using List = std::array<SV, 2 * kMaxStages>;

    void runList(List& list, float* mid, float* side, int n) const noexcept;
    static void flushList(List& list, int stages) noexcept;
    List const& newest() const noexcept;
    // The coefficients a request with these lists asks for, stage by stage.
    static SV wanted(SV const* given, int count, int i) noexcept;

    WaveKernel kernel_ = fastestWaveKernel();
    int n_ = 0;
    int phase_ = kSteady;
    int warmLeft_ = 0;
    int fadePos_ = 0;
    int warmLength_ = 0;
    int fadeLength_ = 1;
    bool pending_ = false;
    std::int64_t currentSeq_ = 0;
    std::int64_t targetSeq_ = -1;
    std::int64_t queuedSeq_ = -1;
    std::int64_t lastRequest_ = 0;
    List current_{};
    List target_{};
    List queued_{};
};

} // namespace qv::rvb
