/*
 * Splits a signal into count + 1 bands with a chain of Linkwitz-Riley crossovers made of cascaded
 * biquads. At each edge the low output becomes a band and the high output feeds the next edge. At
 * each later edge, the bands already split off pass through all-pass sections, so they get the
 * same phase shift as the split there. init computes float coefficients per edge; run processes
 * one tree, and runSplit2 runs two trees of the same layout four chains at a time. A paired tree
 * may hold this tree's states as vectors; settle writes them back and releases the pair, and every
 * entry point calls it before touching states.
 */
#include "qv/engine/SplitTree.h"

#include "qv/engine/EqStageKernels.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

namespace qv::rvb {

namespace {

// Butterworth section qualities: a fourth-order Linkwitz-Riley filter is two second-order
// Butterworth sections, an eighth-order one two fourth-order Butterworth cascades.
constexpr double kQ4[] = {0.7071067811865476, 0.7071067811865476};
// The two fourth-order Butterworth qualities, once per cascade: 0.5412 and 1.3066, each appearing
// twice.
constexpr double kQ8[] = {0.541196100146197, 1.3065629648763766, 0.541196100146197,
                          1.3065629648763766};
// sin w / alpha of the matching all-pass sections (2 Q of the Butterworth sections).
constexpr double kAllPass4[] = {1.4142135623730951};
constexpr double kAllPass8[] = {1.082392200292394, 2.613125929752753};

// Rounds each coefficient to float; callers pass a1 and a2 already divided by a0.
Sos section(double b0, double b1, double b2, double a1, double a2) noexcept {
    Sos s;
    s.b0 = static_cast<float>(b0);
    s.b1 = static_cast<float>(b1);
    s.b2 = static_cast<float>(b2);
    s.a1 = static_cast<float>(a1);
    s.a2 = static_cast<float>(a2);
    return s;
}

// Shared by every tree: each init takes the next value, starting at 1, so vectors cached under an
// older stamp can be told apart from current ones.
std::atomic<std::uint64_t> stamps{0};

} // namespace

SplitTree::SplitTree() noexcept = default;

bool SplitTree::init(double const* edges, int count, int order, double fs) noexcept {
    // Bad arguments return false before anything changes.
    if (count < 0 || count > kMaxEdges || (order != 4 && order != 8)) return false;
    // Hands back any states a pair holds, and releases the pair, before the sections are
    // overwritten.
    settle();
    count_ = count;
    // Order 4 uses two biquads per filter and one all-pass section; order 8 uses four and two.
    sections_ = order == 4 ? 2 : 4;
    allPassSections_ = order == 4 ? 1 : 2;
    double const* q = order == 4 ? kQ4 : kQ8;
    double const* apDivisor = order == 4 ? kAllPass4 : kAllPass8;

    stamp_ = stamps.fetch_add(1, std::memory_order_relaxed) + 1;
    lowPass_ = {};
    highPass_ = {};
    allPass_ = {};
    for (int i = 0; i < count; ++i) {
        // Normalised angle: an edge of 1000 Hz at 48000 Hz gives w ≈ 0.1309.
        double const w = 2.0 * std::numbers::pi * edges[i] / fs;
        double const cw = std::cos(w);
        double const sw = std::sin(w);
        for (int k = 0; k < sections_; ++k) {
            // Cookbook biquad terms with every coefficient divided by a0 = 1 + alpha; the low and
            // high pass share a1 and a2.
            double const alpha = sw / (2.0 * q[k]);
            double const a0 = 1.0 + alpha;
            double const a1 = -2.0 * cw / a0;
            double const a2 = (1.0 - alpha) / a0;
            lowPass_[i][k] = section((1.0 - cw) / 2.0 / a0, (1.0 - cw) / a0, (1.0 - cw) / 2.0 / a0, a1, a2);
            highPass_[i][k] = section((1.0 + cw) / 2.0 / a0, -(1.0 + cw) / a0, (1.0 + cw) / 2.0 / a0, a1, a2);
        }
        // Edge 0 has no band below it, so it needs no all-pass.
        if (i == 0) continue;
        for (int k = 0; k < allPassSections_; ++k) {
            double const alpha = sw / apDivisor[k];
            double const outer = (1.0 - alpha) / (1.0 + alpha);
            double const middle = -2.0 * cw / (1.0 + alpha);
            // The numerator is the denominator reversed, (outer, middle, 1) over (1, middle,
            // outer), which gives unit gain at every frequency.
            Sos const ap = section(outer, middle, 1.0, middle, outer);
            // Every band below edge i gets its own copy of the section, so each keeps its own
            // state.
            for (int j = 0; j < i; ++j) allPass_[i][j][k] = ap;
        }
    }
    return true;
}

// Writes the vector states held by the holder tree back into the sections they came from, then
// releases both trees of the pair.
void SplitTree::settle() noexcept {
    SplitTree* const h = holder_;
    if (h == nullptr) return;
    for (int v = 0; v < h->pairVectors_; ++v) {
        for (int l = 0; l < 8; ++l) {
            if (Sos* const s = h->pairLanes_[v][l]) {
                s->s1 = h->pairStates_[0][v][l];
                s->s2 = h->pairStates_[1][v][l];
            }
        }
    }
    h->holder_ = nullptr;
    if (h->pairPartner_ != nullptr) h->pairPartner_->holder_ = nullptr;
}

void SplitTree::clear() noexcept {
    settle();
    // Only states are zeroed; coefficients stay.
    auto zero = [](Sos& s) { s.s1 = s.s2 = 0.0f; };
    for (auto& filter : lowPass_) std::for_each(filter.begin(), filter.end(), zero);
    for (auto& filter : highPass_) std::for_each(filter.begin(), filter.end(), zero);
    for (auto& row : allPass_) {
        for (auto& entry : row) std::for_each(entry.begin(), entry.end(), zero);
    }
}

void SplitTree::flushStates() noexcept {
    for (int i = 0; i < count_; ++i) {
        for (int k = 0; k < sections_; ++k) {
            flushTiny(lowPass_[i][k]);
            flushTiny(highPass_[i][k]);
        }
        for (int j = 0; j < i; ++j) {
            for (int k = 0; k < allPassSections_; ++k) flushTiny(allPass_[i][j][k]);
        }
    }
}

void SplitTree::run(float const* in, int n, bool flush) noexcept {
    settle();
    float* work = work_.data();
    // The input is copied, so in is left as it was; work then carries the part above each edge in
    // turn.
    std::copy_n(in, n, work);
    for (int i = 0; i < count_; ++i) {
        float* low = bands_[i].data();
        std::copy_n(work, n, low);
        for (int k = 0; k < sections_; ++k) runStage(lowPass_[i][k], low, n);
        for (int k = 0; k < sections_; ++k) runStage(highPass_[i][k], work, n);
        // Bands split off lower pass through edge i's all-pass: with two edges, band 0 passes
        // allPass_[1][0], and bands 0 to 2 come out.
        for (int j = 0; j < i; ++j) {
            for (int k = 0; k < allPassSections_; ++k) runStage(allPass_[i][j][k], bands_[j].data(), n);
        }
    }
    // The last band is what remains above the top edge.
    std::copy_n(work, n, bands_[count_].data());
    if (flush) flushStates();
}

void runSplit2(SplitTree& a, SplitTree& b, float const* inA, float const* inB, int n,
               bool flush) noexcept {
    a.settle();
    b.settle();
    // The layout is taken from a, so b must have been built with the same count and order.
    int const count = a.count_;
    int const sections = a.sections_;
    int const allPassSections = a.allPassSections_;
    float* workA = a.work_.data();
    float* workB = b.work_.data();
    std::copy_n(inA, n, workA);
    std::copy_n(inB, n, workB);
    for (int i = 0; i < count; ++i) {
        float* lowA = a.bands_[i].data();
        float* lowB = b.bands_[i].data();
        std::copy_n(workA, n, lowA);
        std::copy_n(workB, n, lowB);
        // The low and high chains of a crossover, and the all-pass chains of different bands,
        // are independent: four of them run at once, each section still in its own order.
        {
            Sos* st[SplitTree::kMaxSections][4];
            for (int k = 0; k < sections; ++k) {
                st[k][0] = &a.lowPass_[i][k];
                st[k][1] = &b.lowPass_[i][k];
                st[k][2] = &a.highPass_[i][k];
                st[k][3] = &b.highPass_[i][k];
            }
            float* const xs[4] = {lowA, lowB, workA, workB};
            runQuadChain(st, sections, xs, n);
        }
        int j = 0;
        // Bands go in pairs, four chains per call: with i = 3, bands 0 and 1 go together and band
        // 2 goes through runStagePair.
        for (; j + 1 < i; j += 2) {
            Sos* st[SplitTree::kMaxAllPass][4];
            for (int k = 0; k < allPassSections; ++k) {
                st[k][0] = &a.allPass_[i][j][k];
                st[k][1] = &b.allPass_[i][j][k];
                st[k][2] = &a.allPass_[i][j + 1][k];
                st[k][3] = &b.allPass_[i][j + 1][k];
            }
            float* const xs[4] = {a.bands_[j].data(), b.bands_[j].data(), a.bands_[j + 1].data(),
                                  b.bands_[j + 1].data()};
            runQuadChain(st, allPassSections, xs, n);
        }
        for (; j < i; ++j) {
            for (int k = 0; k < allPassSections; ++k) {
                runStagePair(a.allPass_[i][j][k], a.bands_[j].data(), b.allPass_[i][j][k], b.bands_[j].data(), n);
            }
        }
    }
    std::copy_n(workA, n, a.bands_[count].data());
    std::copy_n(workB, n, b.bands_[count].data());
    // Flushing happens once, after the whole block, for both trees.
    if (flush) {
        a.flushStates();
        b.flushStates();
    }
}

} // namespace qv::rvb
