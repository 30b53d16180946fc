#include "cp/DiffuseCells.h"
#include "qv/design/DesignJobs.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/cp/EarlySelection.h"
#include "qv/design/cp/SceneDecay.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace qv::rvb::room::design::cp {
namespace {

constexpr double kSpeedOfSound = 343.0;
constexpr std::int32_t kEndMarginMs = 50;
constexpr std::int32_t kCheckPoints[] = {20, 40, 80, 160, 320, 640, 1280};
constexpr std::size_t k1kEstBand = 3;

double sinc(double x) { return x < 1e-9 ? 1.0 : std::sin(x) / x; }

// Diffuse-field coherence of the two source points over band b (62.5 Hz and 16 kHz bands).
double sourceCoherence(double spread, int b) {
    double sum = 0.0;
    for (int r = 0; r < 16; ++r) {
        const double f = sb::mbandFc(b) * std::pow(2.0, (r + 0.5) / 16.0 - 0.5);
        sum += sinc(2.0 * M_PI * f * spread / kSpeedOfSound);
    }
    return sum / 16.0;
}

// The first n cells of v, taking over its storage.
std::vector<double> takePrefix(std::vector<double>& v, std::int32_t n) {
    std::vector<double> out = std::move(v);
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// The smoothed estimator curves over the length of the sums, a band per job; the raw sums are
// dropped once used.
void smoothEstimatorSums(detail::CellSums& sums, sb::EstCurves& D) {
    runSection(sb::kEstBands, [&](std::int32_t j) {
        const auto k = static_cast<std::size_t>(j);
        D[k] = detail::convResp(sums.est[k], j);
        sums.est[k] = {};
    });
}

// Phase one, task 0: the length of the model. Keeps the band sums over L cells so that phase
// two can take its curves from them instead of generating the cells again.
struct EndSearch {
    std::int32_t L = 0;
    detail::CellSums sums;
    sb::EstCurves D;   // smoothed estimator curves over L cells
};

std::int32_t findEnd(const a1::Frame& frame, const std::vector<double>& T, std::int32_t mixMs, EndSearch& out) {
    const double Tmax = std::max(0.0, *std::max_element(T.begin(), T.end()));
    out.L = mixMs + static_cast<std::int32_t>(std::ceil(1250.0 * Tmax)) + 1680;
    out.sums = detail::cellSums(frame, T, out.L);
    smoothEstimatorSums(out.sums, out.D);
    const std::vector<double>& d3 = out.D[k1kEstBand];
    std::int32_t J = mixMs;
    const double reach = std::max(1500.0 * frame.decay, 400.0) + mixMs;
    for (std::int32_t p : kCheckPoints) {
        if (mixMs < p && p <= reach && d3[static_cast<std::size_t>(p)] >= 1e-6 * d3[static_cast<std::size_t>(mixMs)]) J = p;
    }
    if (J >= out.L) throw std::runtime_error("t_end search ran out of length");
    std::int32_t kMax = 0;
    for (const std::vector<double>& d : out.D) {
        const double limit = 1e-7 * d[static_cast<std::size_t>(J)];   // 70 dB below
        std::int32_t k = J;
        while (k < out.L && !(d[static_cast<std::size_t>(k)] <= limit)) ++k;
        if (k >= out.L) throw std::runtime_error("t_end search ran out of length");
        kMax = std::max(kMax, k);
    }
    return kMax + kEndMarginMs;
}

// (1/4, 1/2, 1/4) smoothing with zeros beyond both ends.
std::vector<double> smooth3(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<double> out(n);
    for (std::size_t m = 0; m < n; ++m) {
        double v = x[m] / 2.0;
        if (m > 0) v = x[m - 1] / 4.0 + v;
        if (m + 1 < n) v += x[m + 1] / 4.0;
        out[m] = v;
    }
    return out;
}

} // namespace

sb::SceneModel buildSceneT(const CaseDef& c) {
    sb::SceneModel model;
    model.frame = a1::solve(c.params);
    const a1::Frame& frame = model.frame;

    const double P = frame.predelayS * 48000.0 + 1.0;
    model.origin = std::lround(P);
    if (std::abs(P - static_cast<double>(model.origin)) > 1e-9) throw std::runtime_error("non-integer aligned origin");
    // No order-2 path (never with a receiver) would leave the mixed field without a start.
    const double order2 = std::isfinite(frame.order2Ms) ? frame.order2Ms : 0.0;
    model.mixMs = static_cast<std::int32_t>(std::ceil(order2 - 1e-12));

    for (int b = 0; b < sb::kModelBands; ++b) {
        const auto k = static_cast<std::size_t>(b);
        if (b < 7) {
            model.sumGain[k] = frame.cohSum[k];
            model.diffGain[k] = frame.cohDiff[k];
        } else {
            const double coh = sourceCoherence(frame.spread, b);
            model.sumGain[k] = std::sqrt((1.0 + coh) / 2.0);
            model.diffGain[k] = std::sqrt(std::max(0.0, 1.0 - coh) / 2.0);
        }
    }

    const ModelGrid& grid = modelGrid();
    std::vector<double> T(grid.centres.size());
    for (std::size_t i = 0; i < T.size(); ++i) T[i] = tEff(grid.centres[i], c.params.decay, c.lowDecay, c.materialOffset);

    // Phase one: the model's end, and the early response.
    EndSearch end;
    runSection(2, [&](std::int32_t task) {
        if (task == 0) model.endMs = findEnd(frame, T, model.mixMs, end);
        else model.early = renderEarlyVar(frame, EarlyVar{128, 3.0, nullptr});
    });

    // Phase two: band energies of the four early responses, and the diffuse curves.
    const std::int32_t n = model.endMs;
    std::array<sb::BandCurves, 4> earlyBands;
    runSection(5, [&](std::int32_t task) {
        if (task < 4) {
            earlyBands[static_cast<std::size_t>(task)] =
                sb::maskEnergyBins(model.early[static_cast<std::size_t>(task)], 0.001, model.origin, n);
            return;
        }
        // The curves over n cells are the first n of those over L: a cell's terms do not depend
        // on the length, and the smoothing only looks back.
        if (n > end.L) {
            end.L = n;
            end.sums = detail::cellSums(frame, T, n);
            smoothEstimatorSums(end.sums, end.D);
        }
        for (std::size_t j = 0; j < sb::kEstBands; ++j) model.diffuseEst[j] = takePrefix(end.D[j], n);
        for (std::size_t b = 0; b < sb::kModelBands; ++b) model.diffuse[b] = takePrefix(end.sums.model[b], n);
    });

    for (std::size_t b = 0; b < sb::kModelBands; ++b) {
        std::vector<double> x(static_cast<std::size_t>(n));
        for (std::size_t m = 0; m < x.size(); ++m)
            x[m] = 0.5 * (earlyBands[0][b][m] + earlyBands[1][b][m] + earlyBands[2][b][m] + earlyBands[3][b][m]);
        model.earlyEnergy[b] = smooth3(x);
    }
    return model;
}

} // namespace qv::rvb::room::design::cp
