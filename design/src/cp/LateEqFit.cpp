// The late field's mid and side input equalisers: band gains that make the predicted tail energy
// meet the scene model's, corrected over up to five passes because the fitted cascades only
// approximate their targets and the energy is predicted at the modes' damped points.

#include "PlanWork.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::rvb::room::design::cp::detail {
namespace {

using cplx = std::complex<double>;

// Power response of a cascade at a complex point (through 1 / z); an empty cascade is 1.
double powerAt(const std::vector<sb::Biq>& eq, cplx z) {
    const cplx zi = 1.0 / z;
    double g = 1.0;
    for (const sb::Biq& s : eq) {
        const cplx h = (s.b0 + s.b1 * zi + s.b2 * zi * zi) / (1.0 + s.a1 * zi + s.a2 * zi * zi);
        g *= (std::isinf(h.real()) || std::isinf(h.imag())) ? std::numeric_limits<double>::infinity() : std::norm(h);
    }
    return g;
}

// Floors a channel's gains at 1e-10, or silences it when every band is below.
std::int32_t floorGains(Band9& g) {
    std::int32_t below = 0;
    for (double v : g) below += v < 1e-10 ? 1 : 0;
    for (double& v : g)
        if (v < 1e-10) v = below == 9 ? 0.0 : 1e-10;
    return below;
}

} // namespace

void lateEqFit(const sb::SceneModel& model, S1Plan& p, const PlanWork& w) {
    const std::size_t n = w.kappa.size();
    const auto taps = static_cast<std::size_t>(p.tapCount);
    // W X Y V Q per band and point: the tail energy of a unit-level mode.
    std::array<std::vector<double>, 9> base;
    for (std::size_t b = 0; b < 9; ++b) {
        base[b].assign(n, 0.0);
        for (std::size_t i = 0; i < n; ++i) {
            const double W = w.bandWeight[b][i];
            if (W > 0.0) base[b][i] = W * w.passFactor[i] * w.diffuserGain[i] * w.cohGain[i] * w.tailSum[i];
        }
    }

    Band9 gM2{}, gS2{}, g{};
    for (std::size_t b = 0; b < 9; ++b) {
        gM2[b] = model.sumGain[b] * model.sumGain[b];
        gS2[b] = model.diffGain[b] * model.diffGain[b];
        double s = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            if (!(w.bandWeight[b][i] > 0.0)) continue;
            double taps0 = 0.0;
            for (std::size_t t = 0; t < taps; ++t)
                taps0 += p.tapWeight[t] * (gM2[b] * w.levelM[t][b] + gS2[b] * w.levelS[t][b]) * w.tapShift[i][t];
            s += base[b][i] * taps0;
        }
        p.predLate[b] = s;
        p.bandNorm[b] = g[b] = s > 0.0 ? p.targetLate[b] / s : 0.0;
    }

    std::vector<double> HM(n), HS(n);
    for (std::int32_t pass = 0; pass <= 4; ++pass) {
        Band9 rawM{}, rawS{};
        for (std::size_t b = 0; b < 9; ++b) {
            rawM[b] = gM2[b] * g[b] * p.residGain[b] * p.lateScale;
            rawS[b] = gS2[b] * g[b] * p.residGain[b] * p.lateScale;
        }
        p.gainM = rawM;
        p.gainS = rawS;
        p.flooredM = floorGains(p.gainM);
        p.flooredS = floorGains(p.gainS);
        p.eqM = sb::fitBandEq(p.gainM, &p.realM, p.fs);
        p.eqS = sb::fitBandEq(p.gainS, &p.realS, p.fs);
        for (std::size_t i = 0; i < n; ++i) {
            HM[i] = powerAt(p.eqM, w.dampedPoint[i]);
            HS[i] = powerAt(p.eqS, w.dampedPoint[i]);
        }
        Band9 c{};
        double err = 0.0;
        for (std::size_t b = 0; b < 9; ++b) {
            double L = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                if (!(w.bandWeight[b][i] > 0.0)) continue;
                double t0 = 0.0;
                for (std::size_t t = 0; t < taps; ++t)
                    t0 += p.tapWeight[t] * (w.levelM[t][b] * HM[i] + w.levelS[t][b] * HS[i]) * w.tapShift[i][t];
                L += base[b][i] * t0;
            }
            const double tau = p.residGain[b] * p.lateScale * p.targetLate[b];
            c[b] = tau > 0.0 && L > 0.0 ? tau / L : 1.0;
            if (rawM[b] < 1e-10 && rawS[b] < 1e-10) c[b] = 1.0;
            err = std::max(err, std::fabs(10.0 * std::log10(c[b])));
        }
        p.eqPasses = pass;
        p.eqErrDb = err;
        if (pass == 4 || err <= 0.02) break;
        for (std::size_t b = 0; b < 9; ++b) g[b] *= c[b];
    }
}

} // namespace qv::rvb::room::design::cp::detail
