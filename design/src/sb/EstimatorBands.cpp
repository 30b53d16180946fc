#include "qv/design/sb/EstimatorBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qv::rvb::room::design::sb {
namespace {

constexpr double kEstRate = 48000.0;
constexpr std::size_t kCell = 48;   // samples per 1-ms cell

std::size_t band(int j) { return static_cast<std::size_t>(j); }

std::vector<double> buildEnergyResp(int j) {
    // Squares under the smallest normal double count as 0: they lie some 300 orders of magnitude
    // below the response. So the impulse is filtered only until the ringing has fallen under
    // 1e-160 (the rest would square to 0); running the recursions on into subnormal numbers
    // would make the build about ten times slower.
    const std::size_t total = kCell * kRespCells;
    std::vector<double> y;
    for (std::size_t n = 4096;; n = std::min(2 * n, total)) {
        std::vector<double> impulse(n, 0.0);
        impulse[0] = 1.0;
        y = a1::filt(estFilter(j), impulse);
        double tail = 0.0;
        for (std::size_t i = n - kCell; i < n; ++i) tail = std::max(tail, std::abs(y[i]));
        if (n == total || tail < 1e-160) break;
    }
    y.resize(total, 0.0);
    std::vector<double> y2(y.size());
    double E = 0.0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double e = y[i] * y[i];
        y2[i] = e < std::numeric_limits<double>::min() ? 0.0 : e;
        E += y2[i];
    }
    std::vector<double> r(kRespCells, 0.0);
    for (std::size_t i = 0; i < y2.size(); ++i) {
        // Mean over the last 48 samples, always divided by 48 (shorter at the start).
        double s = 0.0;
        for (std::size_t k = i + 1 >= kCell ? i + 1 - kCell : 0; k <= i; ++k) s += y2[k];
        r[i / kCell] += s / static_cast<double>(kCell);
    }
    for (double& v : r) v /= E;
    return r;
}

} // namespace

double estFc(int j) { return j <= 6 ? std::ldexp(125.0, j) : 8000.0; }
double estHalfOct(int j) { return j <= 6 ? 0.5 : 1.0 / 6.0; }

double estBandwidth(int j) {
    const double h = estHalfOct(j);
    return (std::pow(2.0, h) - std::pow(2.0, -h)) * estFc(j);
}

std::int32_t windowBins(int j) { return static_cast<std::int32_t>(std::lround(std::max(5.0, 35000.0 / estBandwidth(j)))); }

const std::vector<a1::Biquad>& estFilter(int j) {
    // Never destroyed: a design worker may still run while the process exits.
    static const auto& filters = *new const std::array<std::vector<a1::Biquad>, kEstBands>([] {
        std::array<std::vector<a1::Biquad>, kEstBands> f;
        for (int k = 0; k < kEstBands; ++k) f[band(k)] = a1::bandFilter(estFc(k), estHalfOct(k), kEstRate);
        return f;
    }());
    return filters.at(band(j));
}

const std::vector<double>& energyResp(int j) {
    static const auto& resp = *new const std::array<std::vector<double>, kEstBands>([] {
        std::array<std::vector<double>, kEstBands> r;
        for (int k = 0; k < kEstBands; ++k) r[band(k)] = buildEnergyResp(k);
        return r;
    }());
    return resp.at(band(j));
}

} // namespace qv::rvb::room::design::sb
