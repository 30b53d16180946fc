/*
 * Renders one late-reverb stream. Each block is split into mid and side, equalised, passed through
 * all-pass diffusers (the first half on mid, the second on side) and written to power-of-two
 * pre-delay rings. Interpolated taps read the rings into per-tap mid and side buffers that feed
 * the sixteen-line network. The network's left and right output may gain the bridge's
 * band-filtered pulses, and is then split into coherence bands and mixed across channels. prepare
 * allocates once, load or prime set a design, retarget moves it, and clearSlice and warm zero and
 * prefetch memory piecewise for the bank.
 */
#include "qv/engine/LateStream.h"

#include "qv/engine/AllPassSpan.h"
#include "qv/engine/BandMix.h"
#include "qv/engine/EqStageKernels.h"
#include "qv/engine/HealthySpan.h"
#include "qv/engine/TapRead.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <numbers>

namespace qv::rvb::room {

namespace {

// Below this magnitude (-90 dB) the late path counts as silent.
constexpr float kSilence = 3.1622778e-05f;
// Ring slack beyond the longest need: one block plus the interpolation taps.
constexpr int kRingSlack = 136;
// Beyond any ring length: from here on every pulse reads written samples.
constexpr std::int64_t kWrittenCap = std::int64_t{1} << 40;
// Fade exponent that puts each tap weight at -4.5 dB half-way (4.5 / (10 log10 2)).
constexpr double kTapFadeExponent = 1.4948676426993133;

// One pulse list of the bridge: pulse delays, per-pulse band weights, and its three band rings.
struct PulseList {
    // Pulses used, clamped to kMaxPulses.
    int count;
    std::int32_t const* delay;
    // Three band weights per pulse; a zero weight skips that band's read.
    std::array<float, 3> const* weights;
    // The three band rings of mid or of side, in the same order as the weights.
    float const* rings[3];
};

// Adds two pulse lists into dest[0..n): for every sample, in list, pulse and band order,
// dest += w * ring[write - delay + i]. `written` counts the samples written since the rings were
// last all zero: a pulse that reaches back before them would only add zeros and is skipped,
// which keeps a newly started stream from reading megabytes of cold, empty ring. Sixteen samples at a time, the running sums stay in
// vector registers across all pulses (each lane rounds exactly as the scalar form); this loop
// is the bridge's whole cost.
void addPulseLists(float* dest, PulseList const (&lists)[2], unsigned write, unsigned mask,
                   unsigned ringLength, int n, std::int64_t written) noexcept {
    using Lanes = float __attribute__((vector_size(16)));
    // Sixteen samples, held as four vectors of four lanes.
    constexpr int kChunk = 16;
    auto load = [](float const* from) {
        Lanes v;
        std::memcpy(&v, from, sizeof v);
        return v;
    };
    int i0 = 0;
    for (; i0 + kChunk <= n; i0 += kChunk) {
        // Four named sums, so that they live in registers rather than on the stack.
        Lanes acc0 = load(dest + i0), acc1 = load(dest + i0 + 4), acc2 = load(dest + i0 + 8), acc3 = load(dest + i0 + 12);
        for (PulseList const& list : lists) {
            for (int p = 0; p < list.count; ++p) {
                // Skipped when even the chunk's last sample would read before the first written
                // one, that is delay > written + i0 + 15.
                if (list.delay[p] > written + i0 + kChunk - 1) continue;
                unsigned const start = write - static_cast<unsigned>(list.delay[p]) + static_cast<unsigned>(i0);
                unsigned const first = start & mask;
                // A chunk running past the ring's end is gathered into scratch through the mask;
                // otherwise it is read in place.
                bool const contiguous = first + kChunk <= ringLength;
                for (int b = 0; b < 3; ++b) {
                    float const w = list.weights[p][b];
                    if (w == 0.0f) continue;
                    float wrapped[kChunk];
                    float const* src = list.rings[b] + first;
                    if (!contiguous) {
                        for (int k = 0; k < kChunk; ++k) wrapped[k] = list.rings[b][(start + static_cast<unsigned>(k)) & mask];
                        src = wrapped;
                    }
                    acc0 += w * load(src);
                    acc1 += w * load(src + 4);
                    acc2 += w * load(src + 8);
                    acc3 += w * load(src + 12);
                }
            }
        }
        std::memcpy(dest + i0, &acc0, sizeof acc0);
        std::memcpy(dest + i0 + 4, &acc1, sizeof acc1);
        std::memcpy(dest + i0 + 8, &acc2, sizeof acc2);
        std::memcpy(dest + i0 + 12, &acc3, sizeof acc3);
    }
    // The tail shorter than a chunk, one sample at a time, with the same skip and summing order.
    for (int i = i0; i < n; ++i) {
        float d = dest[i];
        for (PulseList const& list : lists) {
            for (int p = 0; p < list.count; ++p) {
                if (list.delay[p] > written + i) continue;
                unsigned const at = (write - static_cast<unsigned>(list.delay[p]) + static_cast<unsigned>(i)) & mask;
                for (int b = 0; b < 3; ++b) {
                    float const w = list.weights[p][b];
                    if (w != 0.0f) d += w * list.rings[b][at];
                }
            }
        }
        dest[i] = d;
    }
}

// Rounds the need up to a power of two so positions wrap with a mask: 0.5 s at 48 kHz needs 24136
// and gets 32768.
std::uint32_t ringLengthFor(double seconds, double fs) {
    auto const need = static_cast<std::uint32_t>(static_cast<int>(seconds * fs) + kRingSlack);
    return std::bit_ceil(need);
}

} // namespace

LateStream::LateStream() = default;
LateStream::~LateStream() = default;

std::uint64_t LateStream::bufferBytes() const noexcept {
    std::uint64_t const samples = 2ull * ringLength_ + static_cast<std::uint64_t>(kDiffusers) * diffuserCapacity_
                                  + fdn_.arenaSize() + static_cast<std::uint64_t>(kBridgeRings) * bandRingLength_;
    return samples * sizeof(float);
}

// Allocates every buffer for the largest design: pre-delay rings for maxPreS, diffusers of 2 ms
// (96 samples at 48 kHz), a network arena for maxLoopS and band rings for maxBridgeS. Tap fades
// are set to 40 ms and coherence ramps to 20 ms. The warm list is built last, from the buffers now
// in place.
void LateStream::prepare(double fs, double maxPreS, double maxLoopS, double maxBridgeS) {
    // Until every buffer is in place the cache warming walks nothing: an allocation that throws
    // below would leave the list pointing at buffers already freed.
    warmRegionCount_ = 0;
    warmTotal_ = 0;
    fs_ = fs;
    ringLength_ = ringLengthFor(maxPreS, fs);
    midRing_ = std::make_unique<float[]>(ringLength_);
    sideRing_ = std::make_unique<float[]>(ringLength_);

    diffuserCapacity_ = std::max(static_cast<int>(std::ceil(0.002 * fs)), 1);
    for (int i = 0; i < kDiffusers; ++i) {
        diffuserRings_[i] = std::make_unique<float[]>(diffuserCapacity_);
        diffusers_[i].ring = diffuserRings_[i].get();
    }

    fdn_.prepare(std::max(static_cast<int>(std::ceil(maxLoopS * fs)), 1));

    bandRingLength_ = ringLengthFor(maxBridgeS, fs);
    for (auto& ring : bandRings_) ring = std::make_unique<float[]>(bandRingLength_);

    tapFadeLength_ = std::max(static_cast<int>(std::lround(0.04 * fs)), 1);
    rampLength_ = std::max(static_cast<int>(std::lround(0.02 * fs)), 1);
    fadeExponent_ = kTapFadeExponent;
    listWarmRegions();
}

// Checks every count and delay in the record against the sizes prepare chose, so that load,
// classify and process index without further checks.
bool LateStream::accepts(LateLoad const& late) const noexcept {
    // The unsigned cast rejects negative counts together with counts above kMaxTaps.
    if (static_cast<std::uint32_t>(late.tapCount) > static_cast<std::uint32_t>(kMaxTaps)) return false;
    if (late.predelaySpan > static_cast<std::int64_t>(ringLength_)) return false;
    if (late.bridgeOn && late.bridgeSpan > static_cast<std::int64_t>(bandRingLength_)) return false;
    for (std::int32_t d : late.diffuserDelay) {
        if (d < 1 || d > diffuserCapacity_) return false;
    }
    // Counts and indices are checked here so that nothing below indexes past a table.
    for (int t = 0; t < late.tapCount; ++t) {
        std::int64_t const d = late.tapDelay[t];
        // Room for the interpolation's extra reach and a whole block behind the tap.
        if (d < 0 || d + 2 + kMaxBlock > static_cast<std::int64_t>(ringLength_)) return false;
    }
    if (late.eqMidCount < 0 || late.eqMidCount > kMaxEq) return false;
    if (late.eqSideCount < 0 || late.eqSideCount > kMaxEq) return false;
    if (!fdn_.accepts(late.fdn)) return false;
    if (late.bridgeOn) {
        if (late.bridgeEqMidCount < 0 || late.bridgeEqMidCount > kMaxEq) return false;
        if (late.bridgeEqSideCount < 0 || late.bridgeEqSideCount > kMaxEq) return false;
        for (int list = 0; list < LateLoad::kPulseLists; ++list) {
            if (late.pulseCount[list] < 0) return false;
            // Counts above kMaxPulses are not refused but clamped, here and wherever the lists are
            // used.
            int const count = std::min(late.pulseCount[list], kMaxPulses);
            for (int p = 0; p < count; ++p) {
                std::int64_t const d = late.pulseDelay[list][p];
                if (d < 0 || d + kMaxBlock > static_cast<std::int64_t>(bandRingLength_)) return false;
            }
        }
    }
    if (late.cohEdgeCount < 0 || late.cohEdgeCount > LateLoad::kMaxCohEdges) return false;
    // Edges split the spectrum, so there must be exactly one more band than edges.
    if (late.cohBandCount != late.cohEdgeCount + 1) return false;
    return true;
}

LateStream::Taps LateStream::tapsOf(LateLoad const& late) noexcept {
    Taps t;
    t.count = late.tapCount;
    t.delay = late.tapDelay;
    t.weights = late.tapWeights;
    t.gain = late.tapGain;
    return t;
}

// Runs ahead of a start the checks and split set-up that depend only on the record; load with
// primed set skips both.
bool LateStream::prime(LateLoad const& late) noexcept {
    if (!accepts(late)) return false;
    setUpSplits(late);
    return true;
}

// The bridge sections are copied twice: the working copies filter and carry state, while the
// reference copies stay as loaded for classify. Each bridge tree splits at two edges into three
// bands. Coherence gains start at their targets with no ramp: in float for bandMix and in double
// for later ramps.
void LateStream::setUpSplits(LateLoad const& late) noexcept {
    bridgePresent_ = bridgeActive_ = late.bridgeOn;
    bridgeRetiring_ = false;
    retirePos_ = -1;
    bridgeSpan_ = late.bridgeOn ? late.bridgeSpan : 0;
    if (late.bridgeOn) {
        bridgeMidCount_ = late.bridgeEqMidCount;
        bridgeSideCount_ = late.bridgeEqSideCount;
        bridgeMid_ = {};
        bridgeSide_ = {};
        bridgeRefMid_ = {};
        bridgeRefSide_ = {};
        std::copy_n(late.bridgeEqMid.begin(), bridgeMidCount_, bridgeMid_.begin());
        std::copy_n(late.bridgeEqSide.begin(), bridgeSideCount_, bridgeSide_.begin());
        std::copy_n(late.bridgeEqMid.begin(), bridgeMidCount_, bridgeRefMid_.begin());
        std::copy_n(late.bridgeEqSide.begin(), bridgeSideCount_, bridgeRefSide_.begin());
        bridgeRefEdge0_ = late.bridgeEdges[0];
        bridgeRefEdge1_ = late.bridgeEdges[1];
        bridgeTreeMid_.init(late.bridgeEdges.data(), 2, 4, fs_);
        bridgeTreeSide_.init(late.bridgeEdges.data(), 2, 4, fs_);
        for (int list = 0; list < LateLoad::kPulseLists; ++list) {
            int const count = std::min(late.pulseCount[list], kMaxPulses);
            pulseCount_[list] = count;
            std::copy_n(late.pulseDelay[list].begin(), count, pulseDelay_[list].begin());
            std::copy_n(late.pulseWeights[list].begin(), count, pulseWeights_[list].begin());
        }
    }

    cohEdgeCount_ = late.cohEdgeCount;
    cohEdges_ = late.cohEdges;
    cohTreeL_.init(late.cohEdges.data(), late.cohEdgeCount, 4, fs_);
    cohTreeR_.init(late.cohEdges.data(), late.cohEdgeCount, 4, fs_);
    cohBandCount_ = late.cohBandCount;
    for (int k = 0; k < cohBandCount_; ++k) {
        cohSameF_[k] = late.cohSame[k];
        cohCrossF_[k] = late.cohCross[k];
        cohSameNow_[k] = cohSameTarget_[k] = late.cohSame[k];
        cohCrossNow_[k] = cohCrossTarget_[k] = late.cohCross[k];
    }
}

// A network refusal returns false before any other state changes. On zeroed memory the network
// loads through loadOnZeroArena and only the small state is reset; otherwise every buffer is
// cleared here. Afterwards the memory is no longer zero.
bool LateStream::load(LateLoad const& late, bool primed) noexcept {
    // A primed record passed the same check then and has not changed since.
    if (!primed && !accepts(late)) return false;
    bool const networkTaken = zeroed_ ? fdn_.loadOnZeroArena(late.fdn) : fdn_.load(late.fdn);
    if (!networkTaken) return false;

    current_ = tapsOf(late);
    tapFadeLeft_ = 0;
    queuedFlag_ = false;
    gainsOnly_ = false;
    cohRampLeft_ = 0;
    decayRung_ = late.decayRung;

    eq_.init(late.eqMid.data(), late.eqMidCount, late.eqSide.data(), late.eqSideCount, fs_, 0.04, 0.02);

    for (int i = 0; i < kDiffusers; ++i) {
        diffusers_[i].length = late.diffuserDelay[i];
        diffusers_[i].gain = late.diffuserGain;
    }
    if (!primed) setUpSplits(late);

    if (zeroed_) clearSmall();
    else clear();
    zeroed_ = false;
    clearCursor_ = 0;
    return true;
}

// Filter states, write positions and the bridge's written count; the large rings and the network
// arena are left alone.
void LateStream::resetSmallState() noexcept {
    eq_.reset();
    for (AllPassStage& d : diffusers_) d.position = 0;
    ringWrite_ = 0;
    for (Sos& s : bridgeMid_) s.s1 = s.s2 = 0.0f;
    for (Sos& s : bridgeSide_) s.s1 = s.s2 = 0.0f;
    bridgeTreeMid_.clear();
    bridgeTreeSide_.clear();
    bandWrite_ = 0;
    bandWritten_ = 0;
    cohTreeL_.clear();
    cohTreeR_.clear();
}

// Zeroes everything at once; load uses this on dirty memory, and process after a health fault.
void LateStream::clear() noexcept {
    resetSmallState();
    for (auto& ring : diffuserRings_) {
        if (ring) std::fill_n(ring.get(), diffuserCapacity_, 0.0f);
    }
    if (midRing_) std::fill_n(midRing_.get(), ringLength_, 0.0f);
    if (sideRing_) std::fill_n(sideRing_.get(), ringLength_, 0.0f);
    fdn_.clear();
    for (auto& ring : bandRings_) {
        if (ring) std::fill_n(ring.get(), bandRingLength_, 0.0f);
    }
}

void LateStream::clearSmall() noexcept { resetSmallState(); }

// Lists what a start touches first: the stream object, the first block of each network line, both
// pre-delay rings, each diffuser ring and each band ring. The ring write positions restart at zero
// on load, which is why only the heads are listed.
void LateStream::listWarmRegions() noexcept {
    constexpr std::uint64_t kHead = kMaxBlock * sizeof(float);
    int count = 0;
    warmRegions_[count++] = {this, sizeof(*this)};
    float const* arena = fdn_.arena();
    auto const capacity = static_cast<std::uint64_t>(fdn_.capacity());
    for (int i = 0; i < Fdn16::kLines && arena != nullptr; ++i)
        warmRegions_[count++] = {arena + static_cast<std::uint64_t>(i) * capacity, std::min(capacity * sizeof(float), kHead)};
    if (midRing_) warmRegions_[count++] = {midRing_.get(), kHead};
    if (sideRing_) warmRegions_[count++] = {sideRing_.get(), kHead};
    for (auto const& ring : diffuserRings_) {
        if (ring) warmRegions_[count++] = {ring.get(), std::min<std::uint64_t>(diffuserCapacity_ * sizeof(float), kHead)};
    }
    for (auto const& ring : bandRings_) {
        if (ring) warmRegions_[count++] = {ring.get(), kHead};
    }
    warmRegionCount_ = count;
    warmTotal_ = 0;
    for (int r = 0; r < count; ++r) warmTotal_ += warmRegions_[r].size;
}

// Prefetches, for writing, the next `bytes` of the region list from a cursor the caller keeps
// between calls, wrapping at warmTotal_, at most one cycle per call. Example: regions of 4032 and
// 512 bytes, cursor 3968, 128 bytes: the first region's last line, then the second's first line,
// leaving the cursor at 4096.
void LateStream::warm(std::uint64_t& cursor, std::uint64_t bytes) const noexcept {
    constexpr std::uint64_t kLine = 64;
    auto const& regions = warmRegions_;
    int const count = warmRegionCount_;
    std::uint64_t const total = warmTotal_;
    if (total == 0) return;
    std::uint64_t at = cursor % total;
    // The region under the cursor is found once; then the lines step on from it, a region's run
    // of lines at a time.
    std::uint64_t offset = at;
    int r = 0;
    while (offset >= regions[r].size) offset -= regions[r++].size;
    std::uint64_t const limit = std::min(bytes, total);
    for (std::uint64_t done = 0; done < limit;) {
        // Lines until the region, the budget or the whole cycle ends (whichever comes first).
        auto lines = [](std::uint64_t span) { return (span + kLine - 1) / kLine; };
        std::uint64_t const steps = std::min({lines(regions[r].size - offset), lines(limit - done), lines(total - at)});
        char const* base = static_cast<char const*>(regions[r].data) + offset;
        for (std::uint64_t k = 0; k < steps; ++k) __builtin_prefetch(base + k * kLine, 1, 3);
        at += steps * kLine;
        offset += steps * kLine;
        done += steps * kLine;
        // The cycle ends here, so the walk restarts at the first region.
        if (at >= total) {
            at = offset = 0;
            r = 0;
        }
        while (r < count && offset >= regions[r].size) offset -= regions[r++].size;
    }
    cursor = at;
}

// Marks the memory as unknown; clearSlice restarts from its first part.
void LateStream::markDirty() noexcept {
    zeroed_ = false;
    clearCursor_ = 0;
}

// Zeroes up to `budget` floats in a fixed order (mid and side rings, diffuser rings, band rings,
// network arena), carrying clearCursor_ across calls. It returns true once all is zero, and an
// absent buffer counts as size zero. Example: a budget of 65536 with 32768-float rings clears mid
// and then side.
bool LateStream::clearSlice(std::uint64_t budget) noexcept {
    if (zeroed_) return true;
    struct Part {
        float* data;
        std::uint64_t size;
    };
    std::array<Part, 2 + kDiffusers + kBridgeRings + 1> parts{};
    int count = 0;
    parts[count++] = {midRing_.get(), midRing_ ? ringLength_ : 0u};
    parts[count++] = {sideRing_.get(), sideRing_ ? ringLength_ : 0u};
    for (auto& ring : diffuserRings_) {
        parts[count++] = {ring.get(), ring ? static_cast<std::uint64_t>(diffuserCapacity_) : 0u};
    }
    for (auto& ring : bandRings_) parts[count++] = {ring.get(), ring ? bandRingLength_ : 0u};
    parts[count++] = {fdn_.arena(), fdn_.arena() ? fdn_.arenaSize() : 0u};

    std::uint64_t total = 0;
    for (Part const& p : parts) total += p.size;

    std::uint64_t start = 0;
    for (Part const& p : parts) {
        if (budget == 0 || clearCursor_ >= total) break;
        std::uint64_t const end = start + p.size;
        if (clearCursor_ < end) {
            std::uint64_t const offset = clearCursor_ - start;
            std::uint64_t const amount = std::min(p.size - offset, budget);
            std::fill_n(p.data + offset, amount, 0.0f);
            clearCursor_ += amount;
            budget -= amount;
        }
        start = end;
    }
    if (clearCursor_ >= total) {
        zeroed_ = true;
        return true;
    }
    return false;
}

// Only arms the retirement: runBridge keeps the pulses at full level until quietNeeded samples of
// silence, then fades them over fadeLength.
void LateStream::retireBridge(int fadeLength, std::int64_t quietNeeded) noexcept {
    bridgeRetiring_ = true;
    retirePos_ = -1;
    bridgeQuiet_ = 0;
    retireLength_ = std::max(fadeLength, 1);
    bridgeQuietNeeded_ = quietNeeded;
}

void LateStream::readTaps(float const* midRing, float const* sideRing, unsigned mask,
                          float (*tapBuffers)[kMaxBlock], int n) const noexcept {
    TapPairSet const set{current_.count, current_.delay.data(), current_.weights.data(), current_.gain.data()};
    tapReadFreshPairs(midRing, sideRing, mask, static_cast<unsigned>(ringWrite_), set, tapBuffers[0], kMaxBlock, n,
                      kernel_);
}

void LateStream::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                         bool flush) noexcept {
    alignas(16) float mid[kMaxBlock];
    alignas(16) float side[kMaxBlock];
    alignas(16) float bridgeMid[kMaxBlock];
    alignas(16) float bridgeSide[kMaxBlock];
    alignas(16) float taps[2 * kMaxTaps][kMaxBlock];
    alignas(16) float left[kMaxBlock];
    alignas(16) float right[kMaxBlock];

    for (int i = 0; i < n; ++i) {
        // With 0.5, L = M + S and R = M - S, so mid and side stay at the input's scale.
        mid[i] = 0.5f * (inL[i] + inR[i]);
        side[i] = 0.5f * (inL[i] - inR[i]);
    }
    bool const bridgeRuns = bridgePresent_ && bridgeActive_;
    if (bridgeRuns) {
        // The bridge takes mid and side before the equaliser and the diffusers.
        std::copy_n(mid, n, bridgeMid);
        std::copy_n(side, n, bridgeSide);
    }

    eq_.process(mid, side, n, flush);

    // No flushing of tiny values here (a threshold of zero keeps every v).
    allPassChain(mid, n, diffusers_.data(), kDiffusers / 2, 0.0f, kernel_);
    allPassChain(side, n, diffusers_.data() + kDiffusers / 2, kDiffusers / 2, 0.0f, kernel_);

    unsigned const mask = ringLength_ - 1u;
    {
        unsigned const at = static_cast<unsigned>(ringWrite_) & mask;
        auto const first = static_cast<int>(std::min(static_cast<unsigned>(n), ringLength_ - at));
        std::copy_n(mid, first, midRing_.get() + at);
        std::copy_n(side, first, sideRing_.get() + at);
        std::copy_n(mid + first, n - first, midRing_.get());
        std::copy_n(side + first, n - first, sideRing_.get());
    }

    int tapCount;
    // Taps are read after the block is written and before ringWrite_ advances, so a delay of zero
    // reads this block's own samples.
    if (tapFadeLeft_ >= 1) {
        tapCount = fadeTaps(midRing_.get(), sideRing_.get(), mask, taps, n);
    } else {
        tapCount = current_.count;
        readTaps(midRing_.get(), sideRing_.get(), mask, taps, n);
    }
    ringWrite_ = static_cast<std::int32_t>((static_cast<unsigned>(ringWrite_) + static_cast<unsigned>(n)) & mask);

    float const* inject[2 * kMaxTaps];
    for (int k = 0; k < 2 * tapCount; ++k) inject[k] = taps[k];
    fdn_.run(inject, tapCount, left, right, n);
    if (flush) fdn_.flushTinyStates();

    if (bridgeRuns) runBridge(left, right, bridgeMid, bridgeSide, n, flush);

    runSplit2(cohTreeL_, cohTreeR_, left, right, n, flush, kernel_);
    // While a coherence ramp runs, the bands are mixed per sample with moving gains; otherwise
    // bandMix uses the settled float gains.
    if (cohRampLeft_ > 0) {
        std::fill_n(outL, n, 0.0f);
        std::fill_n(outR, n, 0.0f);
        cohRamp(outL, outR, n);
    } else {
        float const* bandsL[kMaxCohBands];
        float const* bandsR[kMaxCohBands];
        for (int k = 0; k < cohBandCount_; ++k) {
            bandsL[k] = cohTreeL_.band(k);
            bandsR[k] = cohTreeR_.band(k);
        }
        bandMix(bandsL, bandsR, cohSameF_.data(), cohCrossF_.data(), cohBandCount_, outL, outR, n, kernel_);
    }
    // Every state of the stream reaches the output within its longest delay, so a non-finite or
    // runaway state shows here. The stream moves at once to the newest equaliser and attenuation
    // it was heading for (a fade from the faulty ones would carry the fault along) and starts
    // again from silence; clearing every buffer costs a few milliseconds, only when it trips.
    if (!healthySpan(outL, outR, n)) {
        eq_.jumpToNewest();
        fdn_.finishRamp();
        clear();
        std::fill_n(outL, n, 0.0f);
        std::fill_n(outR, n, 0.0f);
    }
}

// The bridge's mid and side are filtered by its sections and split into three bands each, stored
// in rings 0 to 2 (mid) and 3 to 5 (side). The pulse lists are then added to the network's left
// and right output. Bands are stored before pulses are read, so a zero-delay pulse reads this
// block.
void LateStream::runBridge(float* left, float* right, float* bridgeMid, float* bridgeSide, int n,
                           bool flush) noexcept {
    unsigned const mask = bandRingLength_ - 1u;
    auto const write = static_cast<unsigned>(bandWrite_);

    // Mid and side are independent: their sections and split trees run side by side.
    auto filter = [&](float* x, Sos* sections, int count) {
        for (int s = 0; s < count; ++s) runStage(sections[s], x, n);
        if (flush) {
            for (int s = 0; s < count; ++s) flushTiny(sections[s]);
        }
    };
    filter(bridgeMid, bridgeMid_.data(), bridgeMidCount_);
    filter(bridgeSide, bridgeSide_.data(), bridgeSideCount_);
    runSplit2(bridgeTreeMid_, bridgeTreeSide_, bridgeMid, bridgeSide, n, flush, kernel_);
    auto store = [&](SplitTree const& tree, int firstRing) {
        for (int b = 0; b < 3; ++b) {
            float* ring = bandRings_[firstRing + b].get();
            float const* band = tree.band(b);
            for (int i = 0; i < n; ++i) ring[(write + static_cast<unsigned>(i)) & mask] = band[i];
        }
    };
    store(bridgeTreeMid_, 0);
    store(bridgeTreeSide_, 3);

    alignas(16) float separateL[kMaxBlock];
    alignas(16) float separateR[kMaxBlock];
    float* destL = left;
    float* destR = right;
    // A retiring bridge sums into scratch buffers so it can be measured and faded apart from the
    // network.
    if (bridgeRetiring_) {
        std::fill_n(separateL, n, 0.0f);
        std::fill_n(separateR, n, 0.0f);
        destL = separateL;
        destR = separateR;
    }

    // Lists 0 and 1 add mid and side to the left, 2 and 3 to the right.
    auto list = [&](int i) {
        int const firstRing = (i % 2 == 0) ? 0 : 3;
        return PulseList{pulseCount_[i], pulseDelay_[i].data(), pulseWeights_[i].data(),
                         {bandRings_[firstRing].get(), bandRings_[firstRing + 1].get(), bandRings_[firstRing + 2].get()}};
    };
    PulseList const toLeft[2] = {list(0), list(1)};
    PulseList const toRight[2] = {list(2), list(3)};
    addPulseLists(destL, toLeft, write, mask, bandRingLength_, n, bandWritten_);
    addPulseLists(destR, toRight, write, mask, bandRingLength_, n, bandWritten_);
    bandWrite_ = static_cast<std::int32_t>((write + static_cast<unsigned>(n)) & mask);
    // Capped so the count cannot overflow; past the cap every pulse counts as reaching written
    // samples.
    bandWritten_ = std::min<std::int64_t>(bandWritten_ + n, kWrittenCap);

    if (!bridgeRetiring_) return;
    // Until the fade starts, the pulses pass at full level; a block counts as quiet only if its
    // peak is below kSilence, and any louder block restarts the count.
    if (retirePos_ == -1) {
        float peak = 0.0f;
        for (int i = 0; i < n; ++i) peak = std::max({peak, std::fabs(separateL[i]), std::fabs(separateR[i])});
        bridgeQuiet_ = peak < kSilence ? bridgeQuiet_ + n : 0;
        if (bridgeQuiet_ >= bridgeQuietNeeded_) retirePos_ = 0;
        for (int i = 0; i < n; ++i) {
            left[i] += separateL[i];
            right[i] += separateR[i];
        }
        return;
    }
    // Cosine fade from 1 to 0: at length 480, position 240 gives 0.5 and 480 gives 0, and the
    // weight stays 0 after that.
    for (int i = 0; i < n; ++i) {
        float w = 0.0f;
        if (retirePos_ < retireLength_) {
            ++retirePos_;
            w = static_cast<float>(0.5 + 0.5 * std::cos(std::numbers::pi * retirePos_ / retireLength_));
        }
        left[i] += w * separateL[i];
        right[i] += w * separateR[i];
    }
    // The bridge stops here, and process skips it from the next block on.
    if (retirePos_ >= retireLength_) {
        bridgeActive_ = false;
        bridgeRetiring_ = false;
    }
}

} // namespace qv::rvb::room
