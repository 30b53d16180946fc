#include "cp/DiffuseCells.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

namespace qv::rvb::room::design::cp::detail {
namespace {

constexpr double kSpeedOfSound = 343.0;
constexpr double kLn1e6 = 13.815510557964274;
constexpr std::int32_t kBlock = 64;

// Squared estimator magnitudes and model weights per grid frequency, built once.
struct GridBandWeights {
    std::array<std::vector<double>, sb::kEstBands> est;
    std::array<std::vector<double>, sb::kModelBands> model;
};

const GridBandWeights& gridBandWeights() {
    // Never destroyed: a design worker may still run while the process exits.
    static const auto& w = *new const GridBandWeights([] {
        GridBandWeights g;
        const auto& fc = modelGrid().centres;
        for (int j = 0; j < sb::kEstBands; ++j) {
            auto& v = g.est[static_cast<std::size_t>(j)];
            for (double f : fc) v.push_back(a1::mag2(sb::estFilter(j), f, 48000.0));
        }
        for (int b = 0; b < sb::kModelBands; ++b) {
            auto& v = g.model[static_cast<std::size_t>(b)];
            for (double f : fc) {
                const double m = sb::mband(b, f);
                v.push_back(m * m);
            }
        }
        return g;
    }());
    return w;
}

using V2 = double __attribute__((vector_size(16)));

// d[c] += w x r[c]. Each cell gets the same single product and sum as a scalar loop; cells only
// run side by side, W at a time (the optimiser leaves the plain loop scalar).
template <typename V>
[[gnu::always_inline]] inline void addScaledBy(double* d, const double* r, double w, std::size_t n) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    const V wv = V{} + w;
    std::size_t c = 0;
    for (; c + 2 * W <= n; c += 2 * W) {
        V d0, d1, r0, r1;
        std::memcpy(&d0, d + c, sizeof d0);
        std::memcpy(&d1, d + c + W, sizeof d1);
        std::memcpy(&r0, r + c, sizeof r0);
        std::memcpy(&r1, r + c + W, sizeof r1);
        d0 += wv * r0;
        d1 += wv * r1;
        std::memcpy(d + c, &d0, sizeof d0);
        std::memcpy(d + c + W, &d1, sizeof d1);
    }
    for (; c < n; ++c) d[c] += w * r[c];
}

void addScaled128(double* d, const double* r, double w, std::size_t n) { addScaledBy<V2>(d, r, w, n); }

// Each element is one multiplication and one addition whatever the width: the same bits.
[[gnu::target("avx512f")]] void addScaled512(double* d, const double* r, double w, std::size_t n) {
    using V8 = double __attribute__((vector_size(64)));
    addScaledBy<V8>(d, r, w, n);
}

void addScaled(double* d, const double* r, double w, std::size_t n) {
    static const bool wide = __builtin_cpu_supports("avx512f");
    if (wide)
        addScaled512(d, r, w, n);
    else
        addScaled128(d, r, w, n);
}


// The factors of one grid frequency's cells: cell j = wF (M^j) E, with M^j as M^(64 q) x M^r
// (two short power tables instead of one pow per cell, each factor correctly rounded, so the
// product stays within two roundings of M^j).
struct RowTerms {
    double wF = 0.0, M = 0.0, E = 0.0;
    std::array<double, kBlock> fine{};

    RowTerms(const a1::Frame& frame, std::size_t i, double T) {
        const ModelGrid& grid = modelGrid();
        const double delta = kLn1e6 / T;   // energy decay rate, 1/s
        const double level = frame.capPower * M_PI * kSpeedOfSound / frame.dims.volume;
        double F = 0.0;
        for (std::size_t k = 0; k < 2; ++k) {
            const double dd = frame.directDist[k], g = frame.lawGain[k];
            const double A = level * (dd * dd) * (g * g);
            F += A * std::exp(-delta * dd / kSpeedOfSound);
        }
        M = std::exp(-delta / 1000.0);
        E = (1.0 - std::exp(-delta / 1000.0)) / delta;
        wF = grid.weights[i] * F;
        for (std::int32_t r = 0; r < kBlock; ++r) fine[static_cast<std::size_t>(r)] = std::pow(M, r);
    }

    // Cells from..to - 1 into row[0 .. to - from); from is a multiple of kBlock.
    void cells(std::size_t from, std::size_t to, double* row) const {
        for (std::size_t start = from; start < to; start += kBlock) {
            const double coarse = std::pow(M, static_cast<double>(start));
            const std::size_t end = std::min(to, start + kBlock);
            for (std::size_t c = start; c < end; ++c) row[c - from] = wF * (coarse * fine[c - start]) * E;
        }
    }
};

} // namespace

void cellRow(const a1::Frame& frame, std::size_t i, double T, std::int32_t n, std::vector<double>& row) {
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(n, 0));
    row.resize(count);
    RowTerms(frame, i, T).cells(0, count, row.data());
}

CellSums cellSums(const a1::Frame& frame, const std::vector<double>& T, std::int32_t n) {
    const auto count = static_cast<std::size_t>(std::max<std::int32_t>(n, 0));
    CellSums s;
    for (auto& v : s.est) v.assign(count, 0.0);
    for (auto& v : s.model) v.assign(count, 0.0);
    const GridBandWeights& w = gridBandWeights();
    // The frequencies' factors first, then runs of cells as jobs: every cell still receives its
    // terms in grid order, whichever run it is in.
    std::vector<std::optional<RowTerms>> terms(T.size());
    constexpr std::int32_t kTermRuns = 4;
    const std::size_t termRun = (T.size() + kTermRuns - 1) / kTermRuns;
    runSection(kTermRuns, [&](std::int32_t job) {
        const std::size_t i0 = std::min(T.size(), static_cast<std::size_t>(job) * termRun);
        const std::size_t i1 = std::min(T.size(), i0 + termRun);
        for (std::size_t i = i0; i < i1; ++i) terms[i].emplace(frame, i, T[i]);
    });
    constexpr std::size_t kCellRuns = 8;
    const std::size_t run = ((count + kCellRuns - 1) / kCellRuns + kBlock - 1) / kBlock * kBlock;
    const std::size_t runs = run == 0 ? 0 : (count + run - 1) / run;
    runSection(static_cast<std::int32_t>(runs), [&](std::int32_t job) {
        const std::size_t c0 = static_cast<std::size_t>(job) * run;
        const std::size_t c1 = std::min(count, c0 + run);
        std::vector<double> row(c1 - c0);
        for (std::size_t i = 0; i < T.size(); ++i) {
            terms[i]->cells(c0, c1, row.data());
            // Past the row's last nonzero cell every term would add +0.
            std::size_t used = row.size();
            while (used > 0 && row[used - 1] == 0.0) --used;
            for (std::size_t j = 0; j < s.est.size(); ++j) {
                const double m = w.est[j][i];
                if (m >= 1e-30) addScaled(s.est[j].data() + c0, row.data(), m, used);
            }
            for (std::size_t b = 0; b < s.model.size(); ++b) {
                const double m = w.model[b][i];
                if (m != 0.0) addScaled(s.model[b].data() + c0, row.data(), m, used);
            }
        }
    });
    return s;
}

std::vector<double> convResp(const std::vector<double>& x, int j) {
    const std::vector<double>& r = sb::energyResp(j);
    const std::size_t n = x.size();
    std::vector<double> out(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        const double xi = x[i];
        if (xi == 0.0) continue;
        const std::size_t len = std::min(r.size(), n - i);
        addScaled(out.data() + i, r.data(), xi, len);
    }
    return out;
}

} // namespace qv::rvb::room::design::cp::detail
