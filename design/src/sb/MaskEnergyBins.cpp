#include "qv/design/ReferenceKernels.h"
#include "qv/design/a1/RealFft.h"
#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/sb/ModelBands.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <memory>
#include <mutex>

namespace qv::rvb::room::design::sb {
namespace {

// The nine band weights at the bins 0..N/2 of one transform size. Each band is nonzero over one
// run of bins; only that run is stored (outside it the weight is 0).
struct BandMasks {
    std::array<std::size_t, kModelBands> first{};
    std::array<std::vector<double>, kModelBands> w;

    double at(std::size_t b, std::size_t i) const {
        const std::size_t k = i - first[b];
        return i >= first[b] && k < w[b].size() ? w[b][k] : 0.0;
    }
};

std::shared_ptr<const BandMasks> makeMasks(std::size_t N) {
    auto m = std::make_shared<BandMasks>();
    std::vector<double> all(N / 2 + 1);
    for (int b = 0; b < kModelBands; ++b) {
        for (std::size_t i = 0; i <= N / 2; ++i) all[i] = mband(b, static_cast<double>(i) * 48000.0 / static_cast<double>(N));
        const auto nz = [](double v) { return v != 0.0; };
        const auto lo = std::find_if(all.begin(), all.end(), nz);
        const auto hi = std::find_if(all.rbegin(), all.rend(), nz).base();
        const auto ub = static_cast<std::size_t>(b);
        m->first[ub] = static_cast<std::size_t>(lo - all.begin());
        if (lo < hi) m->w[ub].assign(lo, hi);
    }
    return m;
}

// Built once per transform size and kept for the process (a handful of sizes occur).
std::shared_ptr<const BandMasks> masksFor(std::size_t N) {
    // Never destroyed: a design worker may still run while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& tables = *new std::map<std::size_t, std::shared_ptr<const BandMasks>>;
    {
        std::lock_guard lock(mutex);
        if (const auto it = tables.find(N); it != tables.end()) return it->second;
    }
    auto m = makeMasks(N);
    std::lock_guard lock(mutex);
    return tables.emplace(N, std::move(m)).first->second;
}

// The split with the complex radix-2 transform: the reference the real transform is checked against.
std::array<std::vector<double>, kModelBands> maskEnergyBinsRadix2(const std::vector<double>& x, double binS,
                                                            std::int64_t start, std::int32_t B) {
    std::array<std::vector<double>, kModelBands> out;
    for (auto& v : out) v.assign(static_cast<std::size_t>(std::max<std::int32_t>(B, 0)), 0.0);
    // Room after the signal so that no band's ringing wraps round onto its start.
    const std::size_t N = a1::nextPow2(x.size() + 4096);
    std::vector<std::complex<double>> X(N);
    for (std::size_t i = 0; i < x.size(); ++i) X[i] = x[i];
    a1::fft(X, false);
    const std::shared_ptr<const BandMasks> masks = masksFor(N);
    // Bins of at least one sample.
    const std::int64_t L = std::max<std::int64_t>(std::lround(binS * 48000.0), 1);
    const auto n = static_cast<std::int64_t>(x.size());
    std::vector<std::complex<double>> Y(N);
    for (int b = 0; b < kModelBands; ++b) {
        const auto ub = static_cast<std::size_t>(b);
        Y[0] = X[0] * masks->at(ub, 0);
        for (std::size_t i = 1; i < N / 2; ++i) {
            const double w = masks->at(ub, i);
            Y[i] = X[i] * w;
            Y[N - i] = X[N - i] * w;
        }
        Y[N / 2] = X[N / 2] * masks->at(ub, N / 2);
        a1::fft(Y, true);
        auto& dst = out[ub];
        for (std::int64_t i = std::max<std::int64_t>(start, 0); i < n; ++i) {
            const std::int64_t q = (i - start) / L;
            if (q >= B) break;
            const double re = Y[static_cast<std::size_t>(i)].real();
            dst[static_cast<std::size_t>(q)] += re * re;
        }
    }
    return out;
}

} // namespace

std::array<std::vector<double>, kModelBands> maskEnergyBins(const std::vector<double>& x, double binS,
                                                            std::int64_t start, std::int32_t B) {
    if (ReferenceKernels::active()) return maskEnergyBinsRadix2(x, binS, start, B);
    std::array<std::vector<double>, kModelBands> out;
    for (auto& v : out) v.assign(static_cast<std::size_t>(std::max<std::int32_t>(B, 0)), 0.0);
    // Room after the signal so that no band's ringing wraps round onto its start.
    const std::size_t N = a1::nextPow2(x.size() + 4096);
    const std::size_t H = N / 2 + 1;
    a1::RealFft fft(N);
    std::copy(x.begin(), x.end(), fft.time());
    std::fill(fft.time() + x.size(), fft.time() + N, 0.0);
    fft.forward();
    const std::vector<std::complex<double>> X(fft.bins(), fft.bins() + H);
    const std::shared_ptr<const BandMasks> masks = masksFor(N);
    // Bins of at least one sample.
    const std::int64_t L = std::max<std::int64_t>(std::lround(binS * 48000.0), 1);
    const auto n = static_cast<std::int64_t>(x.size());
    const double scale = 1.0 / static_cast<double>(N);
    for (int b = 0; b < kModelBands; ++b) {
        const auto ub = static_cast<std::size_t>(b);
        // Each band's weights are nonzero over one run of bins; outside it the product is 0.
        std::complex<double>* Y = fft.bins();
        std::fill(Y, Y + H, std::complex<double>{});
        const std::size_t first = masks->first[ub];
        const std::vector<double>& w = masks->w[ub];
        for (std::size_t k = 0; k < w.size() && first + k < H; ++k) Y[first + k] = X[first + k] * w[k];
        fft.inverse();
        const double* y = fft.time();
        // Sample i falls in bin (i - start) / L; whole bins are summed in sample order.
        auto& dst = out[ub];
        const std::int64_t i0 = std::max<std::int64_t>(start, 0);
        for (std::int64_t q = (i0 - start) / L; q < B; ++q) {
            const std::int64_t lo = std::max(i0, start + q * L);
            const std::int64_t hi = std::min(n, start + (q + 1) * L);
            if (lo >= hi) break;
            double acc = dst[static_cast<std::size_t>(q)];
            for (std::int64_t i = lo; i < hi; ++i) {
                const double re = y[i] * scale;
                acc += re * re;
            }
            dst[static_cast<std::size_t>(q)] = acc;
        }
    }
    return out;
}

} // namespace qv::rvb::room::design::sb
