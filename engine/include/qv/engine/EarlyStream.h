#pragma once
// The early reflections of the current design: up to 192 lanes, each a fractional delay from one
// input side, a one-pole air filter and two gains (to the output and into a scatter unit), plus per
// output channel a scatter unit (a short pre-delay and four all-pass sections) fed by the lanes.
//
// A new load that keeps every lane (same key, side and output) and moves each delay by at most
// 2 ms glides the lanes in place; anything else builds the new lanes in the second set and
// crossfades over 40 ms, linearly when every lane matches within 0.2 ms, otherwise along
// equal-power-like sine curves. Matching lanes carry their filter state into the new set.
//
// Threads: audio thread only, except `prepare`, which the owner calls while no audio runs.
// Memory: `prepare` allocates every buffer; nothing else allocates, locks or throws.

#include "qv/engine/WaveKernel.h"
#include "qv/engine/EarlyKernel.h"
#include "qv/engine/ScatterChannel.h"
#include "qv/design/EarlyLoad.h"
#include "qv/engine/SineFade.h"

#include <array>
#include <cstdint>
#include <memory>

namespace qv::rvb::room {

struct EarlyStaticTable;

class EarlyStream {
public:
    static constexpr int kMaxBlock = 128;
    static constexpr int kMaxGroups = 50;
    static constexpr int kSections = EarlyLoad::kScatterSections;
    using V4 = float __attribute__((vector_size(16)));

    // One scatter unit: a pre-delay shared in length by both output channels, then four
    // all-pass sections per channel. The channels' lengths and positions are kept as the kernel
    // takes them (both channels' pre-delays the same length and position).
    struct Scat {
        std::array<std::unique_ptr<float[]>, 2> pre;   // one ring of maxPre samples per channel
        std::array<std::array<std::unique_ptr<float[]>, kSections>, 2> rings;   // maxAllpass samples each
        std::array<ScatterChannel, 2> channels;   // views of the rings above
        float gain = 0.6f;
    };

    // Four lane slots writing to one output channel; their one-pole states update together.
    struct Grp {
        std::int32_t capsule = 0;
        std::array<std::int32_t, 4> source{};
        std::array<std::int32_t, 4> delayInt{2, 2, 2, 2};
        std::array<std::array<float, 4>, 4> weights{};   // [slot][tap], taps at delay+2 .. delay-1
        std::array<float, 4> b0{}, pole{}, gainDry{}, gainScatter{};
        std::array<float, 4> state{};
        std::array<bool, 4> active{};
        std::array<std::uint32_t, 4> key{};
        std::array<double, 4> delay{}, target{};
        std::array<float, 4> b0Target{}, poleTarget{}, gainDryTarget{}, gainScatterTarget{};
        std::array<float, 4> b0Start{}, poleStart{}, gainDryStart{}, gainScatterStart{};
        std::array<std::int32_t, 4> glideLeft{};
        bool moving = false;
    };

    struct Set {
        std::array<Grp, kMaxGroups> groups{};
        std::int32_t groupCount = 0;
        std::int32_t pathLanes = 0;
        std::int32_t mergedLanes = 0;
        std::int32_t scat = 0;   // the scatter unit the set feeds
        std::uint64_t stamp = 0;   // new whenever a group's values change (its static table is then stale)
    };

    EarlyStream();
    ~EarlyStream();
    EarlyStream(EarlyStream const&) = delete;
    EarlyStream& operator=(EarlyStream const&) = delete;

    // Sizes every buffer for rate fs (delays up to maxDelayS seconds, all-pass sections up to
    // maxScatterS), zeroes them and leaves the stream empty.
    void prepare(double fs, double maxDelayS, double maxScatterS);

    // Whether `load` fits the prepared buffers and tables.
    bool fits(EarlyLoad const& load) const noexcept;
    // Plays `load` from silence; false (nothing changed) when it does not fit.
    bool load(EarlyLoad const& load) noexcept;
    // Moves to `load` by gliding when every lane persists nearby, else by a crossfade.
    // Only while not fading; the owner defers loads that arrive during a fade.
    void retarget(EarlyLoad const& load) noexcept;
    // Crossfades to `load` (or leaves it pending while an old scatter tail is fading out).
    void startFade(EarlyLoad const& load) noexcept;
    // Keeps `load` to be retargeted when the running fade ends.
    void defer(EarlyLoad const& load) noexcept;

    // Renders n <= 128 samples and ADDS them to outL/outR. With `flush`, lane states below
    // 1e-30 are zeroed at the end. A span that is not healthy (`healthySpan`: non-finite or
    // running away) clears the stream and leaves outL/outR silent.
    void process(float const* inL, float const* inR, float* outL, float* outR, int n,
                 bool flush) noexcept;
    // Silences histories, scatter units and lane states.
    void clear() noexcept;

    // Not fading, no fade waiting, no scatter tail fading out, no lane of the current set moving.
    bool atRest() const noexcept;

    bool fading() const noexcept { return fading_; }
    bool deferred() const noexcept { return deferred_; }
    bool linearFade() const noexcept { return linearFade_; }
    bool pendingFade() const noexcept { return pendingFade_; }
    int fadingScat() const noexcept { return fadingScat_; }
    int fadeLength() const noexcept { return fadeLen_; }
    int glideLength() const noexcept { return glideLen_; }
    // Bytes of the buffers sized at prepare.
    std::uint64_t bufferBytes() const noexcept;
    double maxJump() const noexcept { return maxJump_; }
    double linearTolerance() const noexcept { return linearTolerance_; }
    std::uint32_t ring() const noexcept { return ring_; }
    Set const& currentSet() const noexcept { return sets_[cur_]; }
    Scat const& scatterUnit(int i) const noexcept { return scat_[i]; }
    // The static groups' kernel form (the fastest this processor runs, unless a test picks one
    // that `runs`); every form gives the same bits.
    void useKernel(EarlyKernel k) noexcept { kernel_ = k; }

private:
    bool build(Set& set, EarlyLoad const& load) noexcept;
    bool sameScatter(EarlyLoad const& load, Scat const& unit) const noexcept;
    void configureScatter(Scat& unit, EarlyLoad const& load) noexcept;
    void clearScatter(Scat& unit, bool inUseOnly) noexcept;
    void renderSet(Set& set, float* dryL, float* dryR, float* feedL, float* feedR, int n) noexcept;
    void renderMoving(Grp& g, float* dry, float* feed, int n) noexcept;
    void scatter(Scat& unit, float* feedL, float* feedR, float* outL, float* outR, int n) noexcept;
    void emptySet(Set& set) noexcept;
    void warmSpare(int n) noexcept;
    void refreshTable(Set const& set) noexcept;
    void touch(Set& set) noexcept { set.stamp = ++stamps_; }
    // Whether set i's table was built for the set as it stands: then it was built with every
    // group at rest, and none has moved since.
    bool tableCurrent(int i) const noexcept;

    double fs_ = 48000.0;
    EarlyKernel kernel_ = fastestEarlyKernel();
    WaveKernel spanKernel_ = fastestWaveKernel();   // the scatter's all-pass spans
    double maxJump_ = 96.0;
    double linearTolerance_ = 9.6;
    double fadeExponent_ = 1.4948676426993133;

    std::array<std::unique_ptr<float[]>, 2> history_;
    std::uint32_t ring_ = 0;
    std::uint32_t mask_ = 0;
    std::uint32_t writePos_ = 0;

    std::int32_t maxPre_ = 1;
    std::int32_t maxAllpass_ = 1;
    std::array<Scat, 2> scat_;
    std::array<Set, 2> sets_;
    std::unique_ptr<EarlyStaticTable[]> tables_;   // sets_[i]'s static groups, prepared; [2] a scratch for runs
    std::int32_t refreshCursor_ = 0;
    std::uint64_t stamps_ = 0;

    std::int32_t cur_ = 0;
    bool fading_ = false;
    bool deferred_ = false;
    bool linearFade_ = false;
    bool pendingFade_ = false;
    std::int32_t fadePos_ = 0;
    std::int32_t fadeLen_ = 1;
    SineFade sineFade_;
    std::int32_t glideLen_ = 1;
    std::unique_ptr<float[]> glideTable_;
    std::int32_t fadingScat_ = -1;
    std::int32_t scatFadeLeft_ = 0;
    std::int32_t scatFadeLen_ = 1;

    EarlyLoad currentLoad_{};
    EarlyLoad deferredLoad_{};
    std::size_t warmCursor_ = 0;
    std::size_t warmTableCursor_ = 0;
};

} // namespace qv::rvb::room
