#pragma once
// Linkwitz-Riley crossover tree: splits one signal into up to seven phase-aligned bands.
//
// Crossover i splits the remaining upper part into band i (low-pass) and the rest (high-pass);
// every band below a crossover also passes that crossover's all-pass, so all bands share one
// phase response and their sum has a flat magnitude. Band 0 lies below the first crossover,
// band `crossoverCount()` above the last (crossovers ascending).
//
// Threads: audio thread only. Memory: fixed size (the bands live in the tree so callers read
// them without copying), no allocation; blocks of at most 128 samples.

#include "qv/design/EqStages.h"
#include "qv/engine/WaveKernel.h"

#include <array>
#include <cstdint>

namespace qv::rvb {

class SplitTree {
public:
    static constexpr int kMaxEdges = 6;
    static constexpr int kMaxBands = kMaxEdges + 1;
    static constexpr int kMaxBlock = 128;
    // Vectors of the largest eight-wide pair plan whose coefficients a tree keeps (every
    // fourth-order tree; larger eighth-order ones gather them per span).
    static constexpr int kPairVectors = 12;

    // No crossover, identity sections, zero buffers: passes its input through as band 0.
    SplitTree() noexcept;
    // A tree may hold its partner's states (see `holder_`): it is neither copied nor moved.
    SplitTree(SplitTree const&) = delete;
    SplitTree& operator=(SplitTree const&) = delete;

    // Designs `count` crossovers at `edges` (Hz) of order 4 or 8 for rate `fs`, with every
    // state zero. Refuses (false, nothing changed) a count outside 0..6 or another order.
    bool init(double const* edges, int count, int order, double fs) noexcept;
    // Zeroes the state of every section, used or not.
    void clear() noexcept;
    // Splits n <= 128 samples into the band buffers. With `flush`, section states below 1e-30
    // are zeroed at the end.
    void run(float const* in, int n, bool flush) noexcept;

    int crossoverCount() const noexcept { return count_; }
    int bandCount() const noexcept { return count_ + 1; }
    float const* band(int k) const noexcept { return bands_[k].data(); }

    // Same result as `a.run(inA)` and `b.run(inB)`, in one interleaved pass; `b` must have
    // `a`'s crossover count and order.
    friend void runSplit2(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n,
                          bool flush) noexcept;
    friend struct SplitTreeEight;

private:
    static constexpr int kMaxSections = 4;     // per low- or high-pass filter (eighth order)
    static constexpr int kMaxAllPass = 2;      // per all-pass entry (eighth order)

    void flushStates() noexcept;
    // Takes the section states back from the vectors of the eight-wide pass that holds them, for
    // this tree and its partner there; every use of the sections' states but that pass's comes
    // after it.
    void settle() noexcept;

    // Identifies this tree's coefficients: a new value at every `init` (unique across trees).
    std::uint64_t stamp_ = 0;
    // The eight-wide pass's vectors for the pair of this tree and `pairPartner_` (stamped `pairB_`):
    // coefficients (b0, b1, b2, a1, a2) and states (s1, s2) of the section in each lane
    // (`pairLanes_`), kept so that a span neither gathers nor scatters them lane by lane. While
    // `holder_` of both trees points here, the vectors hold the live states, not the sections.
    std::uint64_t pairA_ = 0;
    std::uint64_t pairB_ = 0;
    int pairVectors_ = 0;
    SplitTree* pairPartner_ = nullptr;
    SplitTree* holder_ = nullptr;
    Sos* pairLanes_[kPairVectors][8]{};
    alignas(32) float pairCoefs_[5][kPairVectors][8]{};
    alignas(32) float pairStates_[2][kPairVectors][8]{};

    int count_ = 0;
    int sections_ = 2;
    std::array<std::array<Sos, kMaxSections>, kMaxEdges> lowPass_{};
    std::array<std::array<Sos, kMaxSections>, kMaxEdges> highPass_{};
    // [crossover][band below it][section]
    std::array<std::array<std::array<Sos, kMaxAllPass>, kMaxEdges>, kMaxEdges> allPass_{};
    int allPassSections_ = 1;
    std::array<std::array<float, kMaxBlock>, kMaxBands> bands_{};
    std::array<float, kMaxBlock> work_{};
};

void runSplit2(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n,
               bool flush) noexcept;

// `runSplit2` as one wavefront over both whole trees in eight-wide vectors (every crossover's
// chains and every band's all-pass chain advance together, each section on its own sample); the
// same bits. Only where `runs(WaveKernel::eight)`.
void runSplit2Eight(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n,
                    bool flush) noexcept;

// The form `kernel` names.
inline void runSplit2(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n, bool flush,
                      WaveKernel kernel) noexcept {
    if (kernel == WaveKernel::eight) runSplit2Eight(a, b, inA, inB, n, flush);
    else runSplit2(a, b, inA, inB, n, flush);
}

} // namespace qv::rvb
