// How much of the late energy each tap carries: in every fit window the late energy should lie
// between the diffuse energy less the early energy and the diffuse energy itself; the slack and
// floor are relaxed only as far as needed. Then the plan's late envelopes.

#include "PlanWork.h"

#include "qv/design/cp/MaxMin.h"
#include "qv/design/sb/EstimatorBands.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::cp::detail {
namespace {

constexpr double kMargin = 0.059253725177288885;   // 10^0.025 - 1: 0.25 dB

// One measurement window of a band, holding the window-weighted sums of the diffuse energy, the
// early energy and each tap's envelope.
struct Pos {
    std::int32_t band = 0;
    double diffuseSum = 0.0;
    double earlySum = 0.0;
    std::array<double, 4> tapSum{};
};

// Measurement windows per octave band over its fit span: sliding Hann windows, or for a span
// shorter than the window two plain ones (the whole span and its second half).
std::vector<Pos> measurements(const sb::SceneModel& model, const S1Plan& p, const PlanWork& w) {
    std::vector<Pos> out;
    const auto taps = static_cast<std::size_t>(p.tapCount);
    const std::int32_t f0 = p.fitFromMs;
    for (int j = 0; j < 7; ++j) {
        const auto uj = static_cast<std::size_t>(j);
        // A band whose taps predict no tail energy cannot be normalised (its tail window lies
        // past the model's end): its measurements are dropped like those without diffuse energy.
        double mj = 0.0;
        for (std::size_t t = 0; t < taps; ++t) mj += p.tailEnergy[uj][t];
        if (mj / static_cast<double>(taps) == 0.0) continue;
        const std::int32_t s = p.spanEndMs[uj];
        // A band whose fit span ends at or before fitFromMs gives no windows.
        if (s <= f0) continue;
        const std::int32_t W = sb::windowBins(j);
        const auto add = [&](std::int32_t from, std::int32_t to, const double* h) {
            Pos m;
            m.band = j;
            for (std::int32_t k = from; k < to; ++k) {
                const auto uk = static_cast<std::size_t>(k);
                const double hw = h ? h[k - from] : 1.0;
                m.diffuseSum += h ? hw * model.diffuse[uj][uk] : model.diffuse[uj][uk];
                m.earlySum += h ? hw * model.earlyEnergy[uj][uk] : model.earlyEnergy[uj][uk];
                for (std::size_t t = 0; t < taps; ++t) m.tapSum[t] += h ? hw * w.tapEnv[t][uj][uk] : w.tapEnv[t][uj][uk];
            }
            // Windows without diffuse energy are dropped, because the rows divide by diffuseSum.
            if (m.diffuseSum > 0.0) out.push_back(m);
        };
        // Take f0 = 10, s = 30 and W = 40: the span gives unweighted windows [10, 30) and [20,
        // 30).
        if (s - f0 < W) {
            add(f0, s, nullptr);
            add(f0 + (s - f0) / 2, s, nullptr);
        } else {
            const std::vector<double>& h = sb::hannWeights(W);
            // Every start from f0 to s - W is used. With f0 = 10, s = 60 and W = 40 that gives 11
            // overlapping Hann windows.
            for (std::int32_t q = f0; q <= s - W; ++q) add(q, q + W, h.data());
        }
    }
    return out;
}

// Turns the measurement windows into linear constraint rows over the tap weights. It holds a
// reference to the plan, so the plan must outlive it.
class Fit {
public:
    Fit(const S1Plan& p, std::vector<Pos> pos) : p_(p), pos_(std::move(pos)) {}

    // Row U gives U·w ≥ 0 exactly when the predicted late energy, targetLate times the weighted
    // tap sums over the weighted tailEnergy, stays at or below (1 + lambda) diffuse + kMargin
    // (diffuse + early). Row L gives L·w ≥ 0 exactly when it is at or above (1 + mu) diffuse -
    // early. Dividing by mj·a only rescales the rows.
    std::vector<Row4> rows(double lambda, bool lower, double mu) const {
        std::vector<Row4> r;
        const auto taps = static_cast<std::size_t>(p_.tapCount);
        for (const Pos& m : pos_) {
            const auto j = static_cast<std::size_t>(m.band);
            const double a = m.diffuseSum, b = m.earlySum;
            double mj = 0.0;
            for (std::size_t t = 0; t < taps; ++t) mj += p_.tailEnergy[j][t];
            mj /= static_cast<double>(taps);
            Row4 U{}, L{};
            for (std::size_t t = 0; t < taps; ++t) {
                const double te = p_.tailEnergy[j][t], e = m.tapSum[t];
                U[t] = (te * ((1.0 + lambda) * a + kMargin * (a + b)) - e * p_.targetLate[j]) / (mj * a);
                L[t] = (e * p_.targetLate[j] - te * ((1.0 + mu) * a - b)) / (mj * a);
            }
            r.push_back(U);
            if (lower) r.push_back(L);
        }
        return r;
    }

    bool feasible(const std::vector<Row4>& rows, std::int32_t& iters) const {
        std::array<double, 4> w{};
        std::int32_t it = 0;
        const double margin = maxMin(rows, p_.tapCount, w, &it);
        iters += it;
        // A margin slightly below zero, down to -1e-10, still counts as feasible.
        return margin >= -1e-10;
    }

private:
    const S1Plan& p_;
    std::vector<Pos> pos_;
};

std::array<double, 4> fitWeights(const sb::SceneModel& model, S1Plan& p, const PlanWork& work) {
    const Fit fit(p, measurements(model, p, work));
    std::int32_t iters = 0;

    // The slack is 0 if that works. It is capped at 4 with fitCapped set if even 4 fails.
    // Otherwise 40 bisection steps narrow [0, 4] to about 3.6e-12 and keep the feasible end, hi.
    if (fit.feasible(fit.rows(0.0, false, 0.0), iters)) {
        p.fitSlack = 0.0;
    } else if (!fit.feasible(fit.rows(4.0, false, 0.0), iters)) {
        p.fitSlack = 4.0;
        p.fitCapped = 1.0;
    } else {
        double lo = 0.0, hi = 4.0;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2.0;
            (fit.feasible(fit.rows(mid, false, 0.0), iters) ? hi : lo) = mid;
        }
        p.fitSlack = hi;
    }

    // The lower rows are now added at the chosen slack. If they fail, mu is bisected on [-1, 0].
    // lo only moves to feasible midpoints, so if none of them works the floor stays -1.
    if (fit.feasible(fit.rows(p.fitSlack, true, 0.0), iters)) {
        p.fitFloor = 0.0;
    } else {
        double lo = -1.0, hi = 0.0;
        for (int i = 0; i < 40; ++i) {
            const double mid = (lo + hi) / 2.0;
            (fit.feasible(fit.rows(p.fitSlack, true, mid), iters) ? lo : hi) = mid;
        }
        p.fitFloor = lo;
    }

    // The floor is loosened by 1e-6. fitRows counts only these constraint rows, not the tie row
    // added below.
    std::vector<Row4> rows = fit.rows(p.fitSlack, true, p.fitFloor - 1e-6);
    p.fitRows = static_cast<std::int32_t>(rows.size());
    for (Row4& r : rows)
        for (double& v : r) v *= 1e6;
    Row4 tie{};
    // With 4 taps the tie row is 1e-9, 1e-6, 1e-3 and 1, so the last tap carries the largest
    // coefficient.
    for (std::int32_t t = 0; t < p.tapCount; ++t) tie[static_cast<std::size_t>(t)] = std::pow(0.001, p.tapCount - 1 - t);
    rows.push_back(tie);
    std::array<double, 4> w{};
    std::int32_t it = 0;
    maxMin(rows, p.tapCount, w, &it);
    iters += it;
    p.fitIters = iters;

    double sum = 0.0;
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t) {
        // Negative weights are clipped to 0 and the rest are normalised to sum to 1.
        w[t] = std::max(w[t], 0.0);
        sum += w[t];
    }
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t) w[t] /= sum;
    return w;
}

} // namespace

void tapWeights(const sb::SceneModel& model, const S1Opts& opts, S1Plan& p, const PlanWork& work) {
    const auto taps = static_cast<std::size_t>(p.tapCount);
    std::array<double, 4> w{};
    // An explicit tapWeights48 overrides everything. With one tap, or when earlyCovers is set, all
    // weight goes to the last tap; otherwise the weights are fitted.
    if (opts.tapWeights48) w = *opts.tapWeights48;
    else if (p.tapCount == 1 || p.earlyCovers) w[taps - 1] = 1.0;
    else w = fitWeights(model, p, work);
    for (std::size_t t = 0; t < taps; ++t) {
        p.tapWeight[t] = w[t];
        // The gain is the square root of the weight, because the weights act on energy.
        p.tapGain[t] = std::sqrt(w[t]);
    }

    const auto len = static_cast<std::size_t>(std::max(p.lenMs, 0));
    for (std::size_t b = 0; b < 9; ++b) {
        double P = 0.0;
        // P is the weighted tail energy, and dividing by it scales the mixed envelope to
        // targetLate. If P is 0, the envelope stays all zeros.
        for (std::size_t t = 0; t < taps; ++t) P += w[t] * p.tailEnergy[b][t];
        std::vector<double>& env = p.lateEnv[b];
        env.assign(len, 0.0);
        if (P > 0.0)
            for (std::size_t k = 0; k < len; ++k) {
                double s = 0.0;
                for (std::size_t t = 0; t < taps; ++t) s += w[t] * work.tapEnv[t][b][k];
                env[k] = s * p.targetLate[b] / P;
            }
        // Only bands 0..6 take residDb. For example, 3 dB gives 10^-0.3 ≈ 0.501, while bands 7 and
        // 8 keep 1.
        p.residGain[b] = b < 7 ? std::pow(10.0, -opts.residDb[b] / 10.0) : 1.0;
        for (double& v : env) v *= p.residGain[b];
    }

    p.lateScale = 1.0;
    // lateScale starts at 1 and only falls. From fitFromMs on, it is lowered until no late
    // envelope value exceeds a fixed fraction of the diffuse energy at the same bin.
    if (p.earlyCovers && p.fitFromMs < p.lenMs) {
        for (std::size_t b = 0; b < 9; ++b)
            for (auto k = static_cast<std::size_t>(std::max(p.fitFromMs, 0)); k < len; ++k)
                if (p.lateEnv[b][k] > 0.0)
                    p.lateScale = std::min(p.lateScale, model.diffuse[b][k] * 0.029626862588644443 / p.lateEnv[b][k]);
    }
    for (auto& env : p.lateEnv)
        for (double& v : env) v *= p.lateScale;
}

} // namespace qv::rvb::room::design::cp::detail
