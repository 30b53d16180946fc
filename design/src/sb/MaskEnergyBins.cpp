#include "qv/rvb/room/design/a1/SignalHelpers.h"
#include "qv/rvb/room/design/sb/ModelBands.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace qv::rvb::room::design::sb {

std::array<std::vector<double>, kModelBands> maskEnergyBins(const std::vector<double>& x, double binS,
                                                            std::int64_t start, std::int32_t B) {
    std::array<std::vector<double>, kModelBands> out;
    for (auto& v : out) v.assign(static_cast<std::size_t>(std::max<std::int32_t>(B, 0)), 0.0);
    // Room after the signal so that no band's ringing wraps round onto its start.
    const std::size_t N = a1::nextPow2(x.size() + 4096);
    std::vector<std::complex<double>> X(N);
    for (std::size_t i = 0; i < x.size(); ++i) X[i] = x[i];
    a1::fft(X, false);
    // Bins of at least one sample.
    const std::int64_t L = std::max<std::int64_t>(std::lround(binS * 48000.0), 1);
    const auto n = static_cast<std::int64_t>(x.size());
    std::vector<std::complex<double>> Y(N);
    for (int b = 0; b < kModelBands; ++b) {
        Y[0] = X[0] * mband(b, 0.0);
        for (std::size_t i = 1; i < N / 2; ++i) {
            const double w = mband(b, static_cast<double>(i) * 48000.0 / static_cast<double>(N));
            Y[i] = X[i] * w;
            Y[N - i] = X[N - i] * w;
        }
        Y[N / 2] = X[N / 2] * mband(b, 24000.0);
        a1::fft(Y, true);
        auto& dst = out[static_cast<std::size_t>(b)];
        for (std::int64_t i = std::max<std::int64_t>(start, 0); i < n; ++i) {
            const std::int64_t q = (i - start) / L;
            if (q >= B) break;
            const double re = Y[static_cast<std::size_t>(i)].real();
            dst[static_cast<std::size_t>(q)] += re * re;
        }
    }
    return out;
}

} // namespace qv::rvb::room::design::sb
