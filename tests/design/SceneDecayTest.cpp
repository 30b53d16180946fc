/*
 * Checks the scene-decay stage: the shared frequency grid, the tilted decay targets, the per-cell
 * diffuse rows and their band sums, the assembled scene model and the span search over its curves.
 * Most tests solve a frame with a1::solve or build a model with buildSceneT from a CaseDef, then
 * rebuild the same sums here with plain loops and compare them bit for bit. The reference loops
 * therefore keep the summation order and skip conditions of the code under test. The last two
 * tests feed hand-built models straight to spansAt, with no solver involved.
 */
#include "cp/DiffuseCells.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numeric>
#include <stdexcept>
#include <string>
#include <thread>

namespace qv::rvb::room::design::cp {
namespace {

// Baseline case with default params; each test copies it and changes only the field it exercises.
CaseDef defaultCase() {
    CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    return c;
}

// Compares raw bytes, not values, so +0.0 and -0.0 differ and identical NaNs match; this is
// stricter than EXPECT_EQ element by element.
bool sameBits(const std::vector<double>& a, const std::vector<double>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Band-by-band form for fixed arrays of curves; it stops at the first band that differs.
template <std::size_t N>
bool sameBits(const std::array<std::vector<double>, N>& a, const std::array<std::vector<double>, N>& b) {
    for (std::size_t k = 0; k < N; ++k)
        if (!sameBits(a[k], b[k])) return false;
    return true;
}

// sizeof a.sumGain is the size of the whole gain array, so each memcmp covers every band at once.
void expectSameModel(const sb::SceneModel& a, const sb::SceneModel& b) {
    EXPECT_EQ(a.origin, b.origin);
    EXPECT_EQ(a.mixMs, b.mixMs);
    EXPECT_EQ(a.endMs, b.endMs);
    EXPECT_TRUE(sameBits(a.early.ir, b.early.ir));
    EXPECT_TRUE(sameBits(a.diffuseEst, b.diffuseEst));
    EXPECT_TRUE(sameBits(a.diffuse, b.diffuse));
    EXPECT_TRUE(sameBits(a.earlyEnergy, b.earlyEnergy));
    EXPECT_EQ(std::memcmp(a.sumGain.data(), b.sumGain.data(), sizeof a.sumGain), 0);
    EXPECT_EQ(std::memcmp(a.diffGain.data(), b.diffGain.data(), sizeof a.diffGain), 0);
}

// One effective decay time per grid cell, in grid order, so T[i] pairs with
// modelGrid().centres[i], weights[i] and cellRow's index i.
std::vector<double> gridT(const CaseDef& c) {
    std::vector<double> T;
    for (double f : modelGrid().centres) T.push_back(tEff(f, c.params.decay, c.lowDecay, c.materialOffset));
    return T;
}

// Cell 0 spans 0 to 10 Hz, so its weight is 10/24000. Each later cell a spans 10*2^((a-1)/48) to
// 10*2^(a/48) Hz, and its centre is their geometric mean, 10*2^((2a-1)/96). Weights are widths
// over 24000, so they sum to 1.
TEST(ModelGrid, CellsCoverTheBandToTwentyFourKilohertz) {
    const ModelGrid& g = modelGrid();
    ASSERT_EQ(g.centres.size(), 540u);
    ASSERT_EQ(g.weights.size(), 540u);
    EXPECT_EQ(g.centres[0], 5.0);
    EXPECT_NEAR(g.weights[0], 0.0004166666666666667, 1e-19);
    EXPECT_NEAR(g.centres[1], 10.0 * std::pow(2.0, 1.0 / 96.0), 1e-12);
    EXPECT_NEAR(g.weights[1], 10.0 * (std::pow(2.0, 1.0 / 48.0) - 1.0) / 24000.0, 1e-18);
    // The last cell is cut at 24 kHz.
    const double lo = 10.0 * std::pow(2.0, 538.0 / 48.0);
    EXPECT_NEAR(g.centres[539], std::sqrt(lo * 24000.0), 1e-9);
    EXPECT_NEAR(g.weights[539], (24000.0 - lo) / 24000.0, 1e-15);
    EXPECT_NEAR(std::accumulate(g.weights.begin(), g.weights.end(), 0.0), 1.0, 1e-12);
    for (std::size_t a = 1; a < 540; ++a) EXPECT_GT(g.centres[a], g.centres[a - 1]);
    // modelGrid hands out one shared instance, not a fresh copy per call.
    EXPECT_EQ(&modelGrid(), &g);
}

// With zero offset tEff reduces to att::targetT. An offset of 0.15 at 2 kHz, one octave above the
// pivot, scales it by 2^0.15, about 1.1096. The last two rows pin exact results where the tilt is
// large.
TEST(SceneDecay, TiltedDecayTargets) {
    for (double f : {63.0, 1000.0, 2000.0, 16000.0}) EXPECT_EQ(tEff(f, 1.5, 1.3, 0.0), att::targetT(f, 1.5, 1.3)) << f;
    EXPECT_NEAR(tEff(2000.0, 2.0, 1.0, 0.15), att::targetT(2000.0, 2.0, 1.0) * std::pow(2.0, 0.15), 1e-12);
    EXPECT_NEAR(tEff(2000.0, 2.0, 1.0, 0.15) / att::targetT(2000.0, 2.0, 1.0), 1.1096, 1e-4);
    EXPECT_EQ(tEff(1000.0, 2.0, 1.0, 0.5), 2.0);   // the tilt pivots on 1 kHz
    EXPECT_EQ(tEff(125.0, 10.0, 1.0, -0.5), 12.0);
    EXPECT_EQ(tEff(16000.0, 0.1, 1.0, -1.0), 0.05);
}

// Rows are 1 ms cells, so 20000 cells cover 20 s. delta = ln(1e6)/T is the energy decay rate for a
// 60 dB fall in T seconds. F sums both source points' squared law-scaled direct gains, each
// already decayed over its direct travel time at 343 m/s.
TEST(DiffuseCells, RowsIntegrateTheExponentialDecay) {
    const a1::Frame frame = a1::solve(defaultCase().params);
    const double level = frame.capPower * M_PI * 343.0 / frame.dims.volume;
    std::vector<double> row;
    for (double T : {0.05, 0.8, 12.0}) {
        const std::size_t i = 300;
        detail::cellRow(frame, i, T, 20000, row);
        ASSERT_EQ(row.size(), 20000u);
        const double delta = std::log(1e6) / T;
        double F = 0.0;
        for (std::size_t k = 0; k < 2; ++k)
            F += level * std::pow(frame.directDist[k] * frame.lawGain[k], 2.0) * std::exp(-delta * frame.directDist[k] / 343.0);
        const double w = modelGrid().weights[i];
        // The cells hold the integral of w F e^(-delta t) from 0 to 20 s, and fall 60 dB per T.
        EXPECT_NEAR(std::accumulate(row.begin(), row.end(), 0.0), w * F / delta * (1.0 - std::exp(-20.0 * delta)),
                    1e-11 * w * F / delta)
            << T;
        // Cell index one decay time in: 50, 800 and 12000 for the three T values, all inside the
        // 20000 cells, so the 60 dB ratio is checked each time.
        const auto oneT = static_cast<std::size_t>(std::lround(1000.0 * T));
        if (oneT < row.size()) {
            EXPECT_NEAR(row[oneT] / row[0], 1e-6, 1e-14) << T;
        }
    }
}

// The streamed band sums against the cell array summed cell by cell.
TEST(DiffuseCells, StreamedSumsMatchTheMaterialisedArrayBitForBit) {
    // The case under test is a short decay, which makes many cells exactly zero, so the zero and
    // threshold branches below are exercised.
    CaseDef c = defaultCase();
    c.params.decay = 0.3;   // short high-frequency rows underflow to zero within the length
    const a1::Frame frame = a1::solve(c.params);
    const std::vector<double> T = gridT(c);
    const std::int32_t n = 3000;
    std::vector<std::vector<double>> cells(T.size());
    for (std::size_t i = 0; i < T.size(); ++i) detail::cellRow(frame, i, T[i], n, cells[i]);
    const detail::CellSums sums = detail::cellSums(frame, T, n);
    const auto& fc = modelGrid().centres;
    // Grid cells whose squared filter magnitude is below 1e-30 are left out. Cells are the outer
    // loop and grid cells the inner one, matching the order that sameBits requires.
    for (int j = 0; j < sb::kEstBands; ++j) {
        std::vector<double> mag(T.size());
        for (std::size_t i = 0; i < T.size(); ++i) mag[i] = a1::mag2(sb::estFilter(j), fc[i], 48000.0);
        std::vector<double> want(n, 0.0);
        for (std::size_t cell = 0; cell < static_cast<std::size_t>(n); ++cell)
            for (std::size_t i = 0; i < T.size(); ++i)
                if (mag[i] >= 1e-30) want[cell] += mag[i] * cells[i][cell];
        EXPECT_TRUE(sameBits(sums.est[static_cast<std::size_t>(j)], want)) << j;

        // The smoothing: out[i + m] += x[i] r[m].
        const std::vector<double>& r = sb::energyResp(j);
        // Reference smoothing, cut off at n cells; zero inputs contribute nothing and are skipped.
        std::vector<double> conv(n, 0.0);
        for (std::size_t i = 0; i < want.size(); ++i)
            for (std::size_t m = 0; m < r.size() && i + m < want.size(); ++m)
                if (want[i] != 0.0) conv[i + m] += want[i] * r[m];
        EXPECT_TRUE(sameBits(detail::convResp(want, j), conv)) << j;
    }
    // Model bands weight each grid cell by mband squared and, unlike the estimate bands, skip no
    // cells.
    for (int b = 0; b < sb::kModelBands; ++b) {
        std::vector<double> want(n, 0.0);
        for (std::size_t cell = 0; cell < static_cast<std::size_t>(n); ++cell)
            for (std::size_t i = 0; i < T.size(); ++i) want[cell] += std::pow(sb::mband(b, fc[i]), 2.0) * cells[i][cell];
        EXPECT_TRUE(sameBits(sums.model[static_cast<std::size_t>(b)], want)) << b;
    }
}

// Zero predelay gives origin 1. mixMs is order2Ms rounded up, with 1e-12 taken off first so that a
// value sitting on a whole millisecond is not pushed to the next cell.
TEST(SceneDecay, DefaultRoomModel) {
    const CaseDef c = defaultCase();
    const sb::SceneModel m = buildSceneT(c);
    EXPECT_EQ(m.origin, 1);
    EXPECT_EQ(m.mixMs, static_cast<std::int32_t>(std::ceil(m.frame.order2Ms - 1e-12)));
    EXPECT_GE(m.endMs, m.mixMs + 50);
    for (const auto* set : {&m.diffuse, &m.earlyEnergy})
        for (const auto& v : *set) EXPECT_EQ(v.size(), static_cast<std::size_t>(m.endMs));
    for (const auto& v : m.diffuseEst) EXPECT_EQ(v.size(), static_cast<std::size_t>(m.endMs));
    // Bands 0 to 6 copy the frame's coherence gains. Bands 7 and 8 are derived pairs whose squared
    // sum and difference gains add to 1.
    for (std::size_t b = 0; b < 7; ++b) {
        EXPECT_EQ(m.sumGain[b], m.frame.cohSum[b]);
        EXPECT_EQ(m.diffGain[b], m.frame.cohDiff[b]);
    }
    for (std::size_t b : {std::size_t{7}, std::size_t{8}})
        EXPECT_NEAR(m.sumGain[b] * m.sumGain[b] + m.diffGain[b] * m.diffGain[b], 1.0, 1e-12) << b;
    EXPECT_GT(m.sumGain[7], m.sumGain[0]);   // lower still, more coherent
    EXPECT_LT(m.sumGain[8], m.sumGain[7]);

    // The end: 50 cells after the last band falls 70 dB below its level at the last check point.
    const auto& d3 = m.diffuseEst[3];
    std::int32_t J = m.mixMs;
    for (std::int32_t p : {20, 40, 80, 160, 320, 640, 1280})
        if (m.mixMs < p && p <= std::max(1500.0 * m.frame.decay, 400.0) + m.mixMs && d3[p] >= 1e-6 * d3[m.mixMs]) J = p;
    ASSERT_LT(J + 50, m.endMs);
    const auto endK = static_cast<std::size_t>(m.endMs - 50);
    bool lastToFall = false;
    // For each estimate band, find the first cell 70 dB below its value at J, stopping at endMs -
    // 50. At least one band must only get there at that stop, which places the end 50 cells after
    // the slowest band.
    for (const auto& d : m.diffuseEst) {
        std::size_t first = static_cast<std::size_t>(J);
        while (first < endK && d[first] > 1e-7 * d[static_cast<std::size_t>(J)]) ++first;
        EXPECT_LE(d[first], 1e-7 * d[static_cast<std::size_t>(J)]);
        lastToFall = lastToFall || first == endK;
    }
    EXPECT_TRUE(lastToFall);

    // The model bands split the total diffuse energy; around 1 kHz it falls 60 dB per decay time.
    const std::vector<double> T = gridT(c);
    std::vector<double> row;
    std::vector<double> total(static_cast<std::size_t>(m.endMs), 0.0);
    for (std::size_t i = 0; i < T.size(); ++i) {
        detail::cellRow(m.frame, i, T[i], m.endMs, row);
        for (std::size_t k = 0; k < total.size(); ++k) total[k] += row[k];
    }
    for (std::size_t k : {std::size_t{0}, std::size_t{100}, std::size_t{600}}) {
        double sum = 0.0;
        for (const auto& v : m.diffuse) sum += v[k];
        EXPECT_NEAR(sum, total[k], 1e-12 * total[k]) << k;
    }
    // At 800 ms band 3 should be about 60*0.8/decay dB down; the 1.5 dB slack allows for the
    // band's spread of decay times.
    const double dropDb = 10.0 * std::log10(m.diffuse[3][800] / m.diffuse[3][0]);
    EXPECT_NEAR(dropDb, -60.0 * 0.8 / c.params.decay, 1.5);

    // The curves over endMs cells are the ones a fresh run over exactly endMs cells gives.
    const detail::CellSums fresh = detail::cellSums(m.frame, T, m.endMs);
    for (int j = 0; j < sb::kEstBands; ++j)
        EXPECT_TRUE(sameBits(m.diffuseEst[static_cast<std::size_t>(j)], detail::convResp(fresh.est[static_cast<std::size_t>(j)], j))) << j;
    EXPECT_TRUE(sameBits(m.diffuse, fresh.model));

    // Early energy: half the four responses' band energies, smoothed (1/4, 1/2, 1/4).
    std::array<sb::BandCurves, 4> bands;
    for (std::size_t e = 0; e < 4; ++e) bands[e] = sb::maskEnergyBins(m.early[e], 0.001, m.origin, m.endMs);
    for (std::size_t b : {std::size_t{0}, std::size_t{3}, std::size_t{8}}) {
        auto x = [&](std::size_t k) { return 0.5 * (bands[0][b][k] + bands[1][b][k] + bands[2][b][k] + bands[3][b][k]); };
        EXPECT_EQ(m.earlyEnergy[b][0], x(0) / 2.0 + x(1) / 4.0);
        EXPECT_EQ(m.earlyEnergy[b][40], x(39) / 4.0 + x(40) / 2.0 + x(41) / 4.0);
        const auto last = static_cast<std::size_t>(m.endMs - 1);
        EXPECT_EQ(m.earlyEnergy[b][last], x(last - 1) / 4.0 + x(last) / 2.0);
    }
}

// Origin is 1 plus the predelay in 48 kHz samples: 10 ms is 480 samples, giving 481, and 87 ms is
// 4176 samples, giving 4177.
TEST(SceneDecay, OriginFollowsTheWholeSamplePredelay) {
    struct Row {
        double predelayMs;
        std::int64_t origin;
    };
    const Row rows[] = {{0.0, 1}, {1000.0 / 48000.0, 2}, {10.0, 481}, {12.5, 601}, {87.0, 4177}};
    // Reference direct-sound energy from the zero-predelay model.
    const double direct = buildSceneT(defaultCase()).earlyEnergy[3][0];
    for (const Row& r : rows) {
        CaseDef c = defaultCase();
        c.params.predelayMs = r.predelayMs;
        const sb::SceneModel m = buildSceneT(c);
        EXPECT_EQ(m.origin, r.origin) << r.predelayMs;
        // Cell 0 of the early energy holds the direct sound, whatever the predelay.
        EXPECT_NEAR(m.earlyEnergy[3][0], direct, 1e-9 * direct) << r.predelayMs;
    }
    // 10.01 ms is 480.48 samples, 0.01 ms is 0.48 and 5 + 0.5/48 ms is 240.5, so none of them
    // lands on a whole sample.
    for (double ms : {10.01, 0.01, 5.0 + 0.5 / 48.0}) {
        CaseDef c = defaultCase();
        c.params.predelayMs = ms;
        try {
            (void)buildSceneT(c);
            ADD_FAILURE() << ms;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), "non-integer aligned origin") << ms;
        }
    }
}

// A mono input collapses the spread, so every model band is fully coherent: sum gain 1, difference
// gain 0.
TEST(SceneDecay, MonoInputHasNoSideField) {
    CaseDef c = defaultCase();
    c.params.inputs = "mono";
    const sb::SceneModel m = buildSceneT(c);
    EXPECT_EQ(m.frame.spread, 0.0);
    for (std::size_t b = 0; b < sb::kModelBands; ++b) {
        EXPECT_EQ(m.sumGain[b], 1.0) << b;
        EXPECT_EQ(m.diffGain[b], 0.0) << b;
    }
}

// Non-default decay, low decay and material offset are used so the tilted path is covered. Each
// thread writes only its own slot of got, which is sized before any thread starts, and all threads
// are joined before comparing.
TEST(SceneDecay, BitIdenticalTwiceAndAcrossThreads) {
    CaseDef c = defaultCase();
    c.params.decay = 1.6;
    c.lowDecay = 1.4;
    c.materialOffset = -0.1;
    const sb::SceneModel first = buildSceneT(c);
    expectSameModel(buildSceneT(c), first);
    std::vector<sb::SceneModel> got(3);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < got.size(); ++t) threads.emplace_back([&, t] { got[t] = buildSceneT(c); });
    for (auto& th : threads) th.join();
    for (const auto& m : got) expectSameModel(m, first);
}

// A 20-cell model with mixMs 3. Band 0 halves each cell (about -3 dB), band 1 is 1 up to cell 4
// and zero from cell 5, band 2 is zero throughout, and every other band stays at 1.
sb::SceneModel handModel() {
    sb::SceneModel m;
    m.endMs = 20;
    m.mixMs = 3;
    for (auto& v : m.diffuseEst) v.assign(20, 1.0);   // flat: nothing ever falls
    for (std::size_t c = 0; c < 20; ++c) m.diffuseEst[0][c] = std::pow(0.5, static_cast<double>(c));
    for (std::size_t c = 5; c < 20; ++c) m.diffuseEst[1][c] = 0.0;
    m.diffuseEst[2].assign(20, 0.0);
    return m;
}

TEST(Spans, HandBuiltCurves) {
    const sb::SceneModel m = handModel();
    struct Row {
        std::int32_t f;
        std::size_t band;
        std::int32_t end20, end60, mixEnd60;
    };
    // Band 0 from cell 2: 0.5^6 is above 0.01 and 0.5^7 below, so the 20 dB point is cell 9. A 60
    // dB fall would take about 20 cells, past the end. When the curve is already zero at f, end20
    // is f + 1 and end60 is f. A flat band gives the curve length for end20 and the last cell for
    // end60.
    const Row rows[] = {
        {2, 0, 9, 19, 19},    // -3 dB a cell: 20 dB after 7 cells, 60 dB beyond the curve
        {5, 1, 6, 5, 5},      // silent from f on
        {7, 1, 8, 7, 5},
        {2, 1, 5, 5, 5},
        {4, 2, 5, 4, 3},      // silent everywhere: mixEnd60 is mixMs
        {2, 3, 20, 19, 19},   // flat: nothing found
        {19, 3, 20, 19, 19},  // last cell
    };
    for (const Row& r : rows) {
        const sb::Spans s = sb::spansAt(m, r.f);
        EXPECT_EQ(s.first, r.f);
        EXPECT_EQ(s.end20[r.band], r.end20) << r.f << " " << r.band;
        EXPECT_EQ(s.end60[r.band], r.end60) << r.f << " " << r.band;
        EXPECT_EQ(s.mixEnd60[r.band], r.mixEnd60) << r.f << " " << r.band;
    }
    // A mixed field starting at the last cell or later ends there.
    sb::SceneModel late = m;
    late.mixMs = 19;
    EXPECT_EQ(sb::spansAt(late, 0).mixEnd60[2], 19);
    late.mixMs = 40;
    EXPECT_EQ(sb::spansAt(late, 0).mixEnd60[0], 19);
    // First cells outside the curves are clamped; an empty model has no spans.
    EXPECT_EQ(sb::spansAt(m, 25).first, 19);
    EXPECT_EQ(sb::spansAt(m, -4).first, 0);
    EXPECT_EQ(sb::spansAt(m, -4).end20[0], sb::spansAt(m, 0).end20[0]);
    const sb::Spans none = sb::spansAt(sb::SceneModel{}, 3);
    EXPECT_EQ(none.first, 3);
    EXPECT_EQ(none.end60[0], 0);
}

// Flat curves with a single zero at f + 299 in band 0 and at f + 300 in band 1. The 20 dB search
// finds the first but not the second, whose end20 is then 310. The 60 dB search does find the zero
// 300 cells ahead.
TEST(Spans, TwentyDecibelSearchLooksAtMost299CellsAhead) {
    sb::SceneModel m;
    m.endMs = 1000;
    for (auto& v : m.diffuseEst) v.assign(1000, 1.0);
    m.diffuseEst[0][10 + 299] = 0.0;   // just inside the window
    m.diffuseEst[1][10 + 300] = 0.0;   // just outside
    const sb::Spans s = sb::spansAt(m, 10);
    EXPECT_EQ(s.end20[0], 309);
    EXPECT_EQ(s.end20[1], 310);
    EXPECT_EQ(s.end60[1], 310);
    // Near the end the fallback is the curve's length.
    EXPECT_EQ(sb::spansAt(m, 990).end20[2], 1000);
}

} // namespace
} // namespace qv::rvb::room::design::cp
