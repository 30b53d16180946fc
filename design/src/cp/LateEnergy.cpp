// The late field's predicted energy: on the model grid, an exponentially decaying energy per
// point shaped by the network rows' unit responses, smeared by the diffusers, delayed by each tap
// and summed over the tail window; plus the diffuse energy the scene model asks for.

#include "PlanWork.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/att/LineFit.h"
#include "qv/design/cp/Coherence.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/Diffusers.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"
#include "qv/design/sb/ModelBands.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <cmath>
#include <limits>

namespace qv::rvb::room::design::cp::detail {
namespace {

using cplx = std::complex<double>;
constexpr std::size_t kHistBins = 500;

// H(z)^2 of one Butterworth biquad (Q = 1/sqrt 2) at any complex z: a fourth-order
// Linkwitz-Riley section.
cplx lrResponse(bool low, double fc, cplx z, double fs) {
    const double w = 2.0 * M_PI * fc / fs;
    const double alpha = std::sin(w) / std::sqrt(2.0);
    const double a0 = 1.0 + alpha;
    const double a1 = -2.0 * std::cos(w) / a0;
    const double a2 = (1.0 - alpha) / a0;
    const double cw = std::cos(w);
    const double b0 = low ? (1.0 - cw) / (2.0 * a0) : (1.0 + cw) / (2.0 * a0);
    const double b1 = low ? (1.0 - cw) / a0 : -(1.0 + cw) / a0;
    const cplx zi = 1.0 / z;
    const cplx h = (b0 + b1 * zi + b0 * zi * zi) / (1.0 + a1 * zi + a2 * zi * zi);
    return h * h;
}

// Energy histogram (1-ms bins) of the two diffuser chains' responses, their mean; and its used
// length.
std::array<double, kHistBins> diffuserHistogram(double fs, std::size_t& used) {
    std::array<double, kHistBins> hist{};
    const long r = std::lround(fs);
    const bool whole = r % 1000 == 0;
    const long spm = std::lround(fs / 1000.0);
    const auto n = static_cast<std::size_t>(0.5 * fs);
    for (std::int32_t chain : {0, 1}) {
        const std::vector<double> h = allpassChainIR(delaysSamples(preDelaysMs(chain), fs), 0.6, n);
        for (std::size_t s = 0; s < h.size(); ++s) {
            const std::size_t bin = whole ? s / static_cast<std::size_t>(spm)
                                          : static_cast<std::size_t>(std::floor(static_cast<double>(s) * 1000.0 / fs));
            if (bin < kHistBins) hist[bin] += 0.5 * h[s] * h[s];
        }
    }
    used = 0;
    for (std::size_t m = kHistBins; m-- > 0;)
        if (hist[m] > 1e-14) {
            used = m + 1;
            break;
        }
    return hist;
}

double chainGain(const std::vector<std::int32_t>& delays, cplx logz) {
    double g = 1.0;
    for (std::int32_t d : delays) {
        const cplx w = std::exp(-static_cast<double>(d) * logz);
        g *= std::norm(w - 0.6) / std::norm(1.0 - 0.6 * w);
    }
    return g;
}

double cohGainAt(const CohGroups& groups, const std::vector<double>& theta, cplx z, double fs) {
    const std::size_t E = groups.edges.size();
    if (E == 0) return 1.0;
    std::vector<cplx> lp(E), hp(E);
    for (std::size_t k = 0; k < E; ++k) {
        lp[k] = lrResponse(true, groups.edges[k], z, fs);
        hp[k] = lrResponse(false, groups.edges[k], z, fs);
    }
    cplx sc = 0.0, ss = 0.0;
    for (std::size_t c = 0; c <= E; ++c) {
        cplx R = 1.0;
        for (std::size_t k = 0; k < c && k < E; ++k) R *= hp[k];
        if (c < E) {
            R *= lp[c];
            for (std::size_t k = c + 1; k < E; ++k) R *= lp[k] + hp[k];
        }
        sc += R * std::cos(theta[c]);
        ss += R * std::sin(theta[c]);
    }
    return std::norm(sc) + std::norm(ss);
}

// Step 8's envelopes for bins 0 .. bins - 1 (grid points in order for every band and bin). Each
// bin is its own sum, so runs of bins are jobs of a section.
S1Cache::DecayEnvelopes decayEnvelopes(const PlanWork& w, std::size_t n, std::int32_t bins) {
    S1Cache::DecayEnvelopes out;
    out.length = bins;
    const auto count = static_cast<std::size_t>(std::max(bins, 0));
    std::array<std::vector<double>, 9>& G = out.bands;
    for (auto& g : G) g.assign(count, 0.0);
    constexpr std::size_t kRuns = 8;
    const std::size_t run = (count + kRuns - 1) / kRuns;
    runSection(static_cast<std::int32_t>(kRuns), [&](std::int32_t job) {
        const std::size_t k0 = std::min(count, static_cast<std::size_t>(job) * run);
        const std::size_t k1 = std::min(count, k0 + run);
        for (std::size_t i = 0; i < n; ++i) {
            bool any = false;
            for (std::size_t b = 0; b < 9; ++b) any = any || w.bandWeight[b][i] > 0.0;
            if (!any) continue;
            for (std::size_t k = k0; k < k1; ++k) {
                const double e = std::exp(-w.kappa[i] * (static_cast<double>(k) + 0.5) / 1000.0);
                for (std::size_t b = 0; b < 9; ++b)
                    if (w.bandWeight[b][i] > 0.0) G[b][k] += w.bandWeight[b][i] * w.passFactor[i] * e;
            }
        }
    });
    return out;
}

// out[k] = sum over m <= min(k, Ld - 1) of hist[m] F[k - m], each summed from m = 0 up. From
// k = Ld - 1 on every bin has all Ld terms, so eight bins run side by side, each exactly as alone.
void smear(const std::array<double, kHistBins>& hist, std::size_t Ld, const std::vector<double>& F, std::vector<double>& out) {
    using V = double __attribute__((vector_size(16)));
    constexpr std::size_t kVecs = 4, kBins = 2 * kVecs;
    const std::size_t count = F.size();
    std::size_t k = 0;
    const auto one = [&](std::size_t kk) {
        double s = 0.0;
        if (Ld > 0)
            for (std::size_t m = 0; m <= std::min(kk, Ld - 1); ++m) s += hist[m] * F[kk - m];
        out[kk] = s;
    };
    for (; k < count && (Ld == 0 || k < Ld - 1); ++k) one(k);
    for (; k + kBins <= count; k += kBins) {
        V acc[kVecs] = {};
        for (std::size_t m = 0; m < Ld; ++m) {
            const V h = {hist[m], hist[m]};
            for (std::size_t v = 0; v < kVecs; ++v) {
                V f;
                std::memcpy(&f, &F[k + 2 * v - m], sizeof f);
                acc[v] += h * f;
            }
        }
        std::memcpy(&out[k], acc, sizeof acc);
    }
    for (; k < count; ++k) one(k);
}

} // namespace

void lateEnergy(const sb::SceneModel& model, const S1Opts& opts, S1Plan& p, PlanWork& w) {
    const ModelGrid& grid = modelGrid();
    const std::size_t n = grid.centres.size();
    const double fs = p.fs;
    const std::size_t len = static_cast<std::size_t>(std::max(p.lenMs, 0));
    const auto taps = static_cast<std::size_t>(p.tapCount);

    // 1-7, with the diffusers' delays and the coherence groups first: the grid quantities, the
    // damped points and the diffuser and coherence gains there are each point's own, so runs of
    // points are jobs, beside the band weights (a job per band) and the diffusers' energy
    // histogram.
    const std::vector<std::int32_t> dM = delaysSamples(preDelaysMs(0), fs);
    const std::vector<std::int32_t> dS = delaysSamples(preDelaysMs(1), fs);
    const CohGroups groups = cohMerged(p.coh, 0.02);
    std::vector<double> theta;
    for (double c : groups.values) theta.push_back(std::asin(c) / 2.0);
    w.kappa.resize(n);
    w.passFactor.resize(n);
    w.dampedPoint.resize(n);
    w.diffuserGain.resize(n);
    w.cohGain.resize(n);
    const auto points = [&](std::size_t i0, std::size_t i1) {
        for (std::size_t i = i0; i < i1; ++i) {
            const double f = grid.centres[i];
            w.kappa[i] = kappaOf(p.design, f);
            if (p.design.delays.empty()) {
                w.passFactor[i] = std::numeric_limits<double>::quiet_NaN();
            } else if (p.design.lines.empty()) {
                w.passFactor[i] = 1.0;
            } else {
                double sum = 0.0;
                for (const att::LineFit& l : p.design.lines) sum += std::pow(10.0, att::fittedAttDb(l, f, fs) / 10.0);
                w.passFactor[i] = sum / static_cast<double>(p.design.lines.size());
            }
            const cplx z = std::exp(cplx(-0.5 * w.kappa[i] / fs, 2.0 * M_PI * f / fs));
            w.dampedPoint[i] = z;
            const cplx logz = std::log(z);
            w.diffuserGain[i] = 0.5 * (chainGain(dM, logz) + chainGain(dS, logz));
            w.cohGain[i] = cohGainAt(groups, theta, z, fs);
        }
    };
    const auto bandWeights = [&](std::size_t b) {
        std::vector<double>& W = w.bandWeight[b];
        W.assign(n, 0.0);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (grid.centres[i] < fs / 2.0) {
                const double m = sb::mband(static_cast<int>(b), grid.centres[i]);
                W[i] = m * m * grid.weights[i];
            }
            sum += W[i];
        }
        if (sum > 0.0)
            for (double& v : W) v /= sum;
    };
    std::size_t Ld = 0;
    std::array<double, kHistBins> hist{};
    constexpr std::int32_t kPointRuns = 4;
    const std::size_t run = (n + kPointRuns - 1) / kPointRuns;
    runSection(kPointRuns + 1 + 9, [&](std::int32_t job) {
        if (job < kPointRuns) {
            const std::size_t i0 = std::min(n, static_cast<std::size_t>(job) * run);
            points(i0, std::min(n, i0 + run));
        } else if (job == kPointRuns) {
            hist = diffuserHistogram(fs, Ld);
        } else {
            bandWeights(static_cast<std::size_t>(job - kPointRuns - 1));
        }
    });

    // 8. Per-band decay envelopes over lenMs + 1 bins. They depend on the network only, so a
    // cache keeps them for the next plan of the same network (when only positions move).
    const auto envelopesOf = [&w, n](std::int32_t bins) { return decayEnvelopes(w, n, bins); };
    const std::shared_ptr<const S1Cache::DecayEnvelopes> decay =
        opts.cache ? opts.cache->envelopes(p.design, static_cast<std::int32_t>(len + 1), envelopesOf)
                   : std::make_shared<const S1Cache::DecayEnvelopes>(envelopesOf(static_cast<std::int32_t>(len + 1)));
    const std::array<std::vector<double>, 9>& G = decay->bands;

    // 9. Per-tap envelopes: unit envelope x decay, smeared by the diffusers, delayed by the tap;
    // one job per tap and band.
    runSection(static_cast<std::int32_t>(taps * 9), [&](std::int32_t job) {
        const auto t = static_cast<std::size_t>(job) / 9;
        const auto b = static_cast<std::size_t>(job) % 9;
        std::vector<double> F(len + 1), F2(len + 1);
        const std::vector<double>& u = w.unitEnv[t][b];
        for (std::size_t k = 0; k <= len; ++k) F[k] = (k < u.size() ? u[k] : w.level[t][b]) * G[b][k];
        smear(hist, Ld, F, F2);
        std::vector<double>& env = w.tapEnv[t][b];
        env.assign(len, 0.0);
        for (std::size_t k = 0; k < len; ++k) {
            const double x = static_cast<double>(k) - p.tapMs[t];
            if (x < 0.0) continue;
            const double q = std::floor(x);
            const double r = x - q;
            const auto qi = static_cast<std::size_t>(q);
            env[k] = (1.0 - r) * F2[qi] + r * (qi + 1 <= len ? F2[qi + 1] : 0.0);
        }
    });

    // 10. Tail sums in closed form.
    w.tailSum.assign(n, 0.0);
    if (p.tailFromMs < p.lenMs) {
        const double N = p.lenMs - p.tailFromMs;
        for (std::size_t i = 0; i < n; ++i) {
            const double kap = w.kappa[i];
            w.tailSum[i] = kap * 0.001 < 1e-12 ? N
                                               : std::exp(-kap * (p.tailFromMs + 0.5) / 1000.0) * (1.0 - std::exp(-kap * N / 1000.0)) /
                                                     (1.0 - std::exp(-kap / 1000.0));
        }
    }

    // 11. The diffuse energy of the tail window.
    const auto tail0 = static_cast<std::size_t>(std::max(p.tailFromMs, 0));
    for (std::size_t b = 0; b < 9; ++b) {
        double s = 0.0;
        for (std::size_t k = tail0; k < len; ++k) s += model.diffuse[b][k];
        p.targetLate[b] = s;
    }

    // 12-13. Tail energy per tap; each envelope takes it over the tail window.
    w.tapShift.assign(n, {});
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t t = 0; t < taps; ++t) w.tapShift[i][t] = std::exp(w.kappa[i] * p.tapMs[t] / 1000.0);
    for (std::size_t b = 0; b < 9; ++b)
        for (std::size_t t = 0; t < taps; ++t) {
            double s = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                const double W = w.bandWeight[b][i];
                if (W > 0.0) s += W * w.passFactor[i] * w.diffuserGain[i] * w.cohGain[i] * w.tailSum[i] * w.tapShift[i][t];
            }
            p.tailEnergy[b][t] = w.level[t][b] * s;
            std::vector<double>& env = w.tapEnv[t][b];
            double sum = 0.0;
            for (std::size_t k = tail0; k < len; ++k) sum += env[k];
            if (sum > 0.0) {
                const double scale = p.tailEnergy[b][t] / sum;
                for (double& v : env) v *= scale;
            }
        }

    // 14. Do the early reflections alone carry the diffuse energy at 1 kHz over its first 60 dB?
    const std::int32_t f0 = p.fitFromMs;
    p.earlyCovers = true;
    if (f0 < p.lenMs) {
        const std::vector<double>& d = model.diffuse[3];
        const std::vector<double>& e = model.earlyEnergy[3];
        const double ref = d[static_cast<std::size_t>(f0)];
        for (auto k = static_cast<std::size_t>(std::max(f0, 0)); k < len && !(d[k] < 1e-6 * ref); ++k)
            if (!(e[k] >= d[k])) {
                p.earlyCovers = false;
                break;
            }
    }
}

} // namespace qv::rvb::room::design::cp::detail
