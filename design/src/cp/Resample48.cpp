#include "qv/design/cp/IrTo48.h"
#include "qv/design/ReferenceKernels.h"

#include "Kaiser.h"
#include "PolyphaseFir.h"
#include "StridedFir.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace qv::rvb::room::design::cp {
namespace {

// The L phase filters for one input rate. A rate whose rounded value shares few factors with
// 48000 (47999 Hz, 44101 Hz) has up to 48000 phases, far more work than the conversion itself,
// so tables are kept per rate and built once. Output j uses phase (j M) mod L; the filters are
// stored in that order (row j mod L) so that a conversion streams through the table instead of
// jumping around it.
//
// Such a table of doubles takes some 50 MB, most of a design's memory, so a large table keeps its
// taps as floats (computed and normalised in double, then rounded; the sums stay in double). The
// rounding moves an output by at most about 2^-24 of sum |h x|, far below what the design reads
// from the response; each row's sum is scaled back to one (in double), so DC passes unchanged.
// Small tables (44.1 kHz has 160 phases) and the reference kernels keep doubles.
struct PhaseTable {
    static constexpr std::int64_t kCompactTaps = std::int64_t{1} << 20;   // 8 MB of doubles

    std::int64_t L = 1;      // phases
    std::int64_t M = 1;      // input step per output sample
    std::int64_t o = 0;      // ceil of the half-width in input samples
    std::int64_t taps = 0;   // 2o + 3 per phase
    std::vector<double> h;   // filter of output j at [(j mod L) taps, (j mod L + 1) taps)
    std::vector<float> hf;   // the same in float, used instead of h when not empty
    std::vector<double> g;   // with hf: 1 / (sum of the row's float taps), per row

    PhaseTable(double fs, bool exact) {
        const long r = std::lround(fs);
        const std::int64_t G = r == 0 ? 48000 : std::gcd<std::int64_t, std::int64_t>(std::labs(r), 48000);
        L = 48000 / G;
        M = r / G;
        const double B = 255.0 * fs / 192000.0;   // spans the same time as the 192 kHz filter
        o = static_cast<std::int64_t>(std::ceil(B));
        taps = 2 * o + 3;
        const bool compact = !exact && L * taps > kCompactTaps;
        if (compact) {
            hf.resize(static_cast<std::size_t>(L * taps));
            g.resize(static_cast<std::size_t>(L));
        } else
            h.resize(static_cast<std::size_t>(L * taps));
        std::vector<double> row(static_cast<std::size_t>(taps));
        const double i0Beta = besselI0(10.0);
        const double dcGain = 2.0 * 21000.0 / fs;
        for (std::int64_t rw = 0; rw < L; ++rw) {
            double* ph = compact ? row.data() : h.data() + rw * taps;
            const std::int64_t p = (rw * M) % L;
            const double phi = static_cast<double>(p) / static_cast<double>(L);
            for (std::int64_t k = -o - 1; k <= o + 1; ++k) {
                const double u = static_cast<double>(k) - phi;
                const double ub = u / B;
                double tap = 0.0;
                if (!(std::abs(ub) > 1.0)) {
                    const double s = u == 0.0 ? dcGain : std::sin(2.0 * M_PI * (21000.0 / fs) * u) / (M_PI * u);
                    tap = s * besselI0(10.0 * std::sqrt(std::max(0.0, 1.0 - ub * ub))) / i0Beta;
                }
                ph[k + o + 1] = tap;
            }
            double sum = 0.0;
            for (std::int64_t m = 0; m < taps; ++m) sum += ph[m];
            for (std::int64_t m = 0; m < taps; ++m) ph[m] /= sum;
            if (compact) {
                double fsum = 0.0;
                for (std::int64_t m = 0; m < taps; ++m) {
                    const float v = static_cast<float>(ph[m]);
                    hf[static_cast<std::size_t>(rw * taps + m)] = v;
                    fsum += v;
                }
                g[static_cast<std::size_t>(rw)] = 1.0 / fsum;
            }
        }
    }
};

struct TableSlot {
    std::once_flag built;
    std::unique_ptr<const PhaseTable> table;
};

// A few most recently used rates. The list lock covers only the lookup: a table is built under
// its own slot's once-flag, so concurrent first callers of one rate wait for one build while
// other rates proceed.
class PhaseTableCache {
public:
    std::shared_ptr<TableSlot> slotFor(double fs, bool exact) {
        const Key key{std::bit_cast<std::uint64_t>(fs), exact};
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count_; ++i) {
            if (keys_[i] != key) continue;
            std::rotate(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(i), keys_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(i), slots_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            return slots_[0];
        }
        auto slot = std::make_shared<TableSlot>();
        count_ = std::min(count_ + 1, kRates);
        std::rotate(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(count_) - 1, keys_.begin() + static_cast<std::ptrdiff_t>(count_));
        std::rotate(slots_.begin(), slots_.begin() + static_cast<std::ptrdiff_t>(count_) - 1, slots_.begin() + static_cast<std::ptrdiff_t>(count_));
        keys_[0] = key;
        slots_[0] = slot;   // the evicted slot lives on while a caller still holds it
        return slot;
    }

private:
    using Key = std::pair<std::uint64_t, bool>;   // rate bits, reference taps
    static constexpr std::size_t kRates = 4;
    std::mutex mutex_;
    std::array<Key, kRates> keys_{};
    std::array<std::shared_ptr<TableSlot>, kRates> slots_{};
    std::size_t count_ = 0;
};

const PhaseTable& phaseTable(double fs, std::shared_ptr<TableSlot>& hold) {
    static auto& cache = *new PhaseTableCache; // never destroyed: workers outlive exit
    const bool exact = ReferenceKernels::active();
    hold = cache.slotFor(fs, exact);
    TableSlot& slot = *hold;
    std::call_once(slot.built, [&] { slot.table = std::make_unique<const PhaseTable>(fs, exact); });
    return *slot.table;
}

// Outputs per phase row from which the row-wise vector loop beats four interleaved sums.
constexpr std::int64_t kRowRun = 32;

// T: the type the taps are stored in (double, or float for a large table).
template <class T>
std::vector<double> convert(const PhaseTable& t, const T* h, const std::vector<double>& x, std::int32_t offset) {
    const auto N = static_cast<std::int64_t>(x.size());
    const std::int64_t c = N + offset;
    if (c <= 0) return {};
    const std::int64_t n = (c * t.L + t.M - 1) / t.M;
    std::vector<double> y(static_cast<std::size_t>(n));
    const auto filterOf = [&t, h](std::int64_t j) { return h + (j % t.L) * t.taps; };
    const auto firstOf = [&t, offset](std::int64_t j) { return j * t.M / t.L - t.o - 1 - offset; };   // input index of tap 0
    std::int64_t j = 0;
    // Near the ends some taps fall outside the input; they would add exact zeros, so they are
    // skipped and the sum (from tap 0 upward) is unchanged.
    const auto edge = [&](std::int64_t jj) {
        const T* ph = filterOf(jj);
        const std::int64_t first = firstOf(jj);
        const std::int64_t mLo = std::max<std::int64_t>(0, -first);
        const std::int64_t mHi = std::min<std::int64_t>(t.taps - 1, N - 1 - first);
        double acc = 0.0;
        for (std::int64_t m = mLo; m <= mHi; ++m) acc += ph[m] * x[static_cast<std::size_t>(first + m)];
        y[static_cast<std::size_t>(jj)] = acc;
    };
    // Row sums of float taps are scaled back to one afterwards (a double table sums to one).
    const auto rescale = [&t, &y](std::int64_t from, std::int64_t to) {
        if constexpr (std::is_same_v<T, float>)
            for (std::int64_t jj = from; jj < to; ++jj) y[static_cast<std::size_t>(jj)] *= t.g[static_cast<std::size_t>(jj % t.L)];
    };
    for (; j < n && firstOf(j) < 0; ++j) edge(j);
    if constexpr (std::is_same_v<T, double>) {
        if (t.L == 1) {
            // One filter for every output (96 kHz, 144 kHz): slid in steps of M.
            std::int64_t end = j;
            while (end < n && firstOf(end) + t.taps <= N) ++end;
            stridedFir(h, t.taps, 1, x, t.M, -t.o - 1 - offset, y.data(), j, end);
            j = end;
        } else {
            // Long enough for many outputs per phase row (44.1 kHz and its multiples and halves):
            // a row's outputs run in vector lanes. Short inputs stay with the loop below, which
            // needs no copy of the input.
            std::int64_t end = n;
            while (end > j && firstOf(end - 1) + t.taps > N) --end;
            if (end - j >= kRowRun * t.L) {
                polyphaseFir(h, t.L, t.M, t.taps, -t.o - 1 - offset, x, y.data(), j, end);
                j = end;
            }
        }
    }
    // Inside: four outputs at once, each summed in tap order, so their additions overlap.
    const double* xd = x.data();
    for (; j + 3 < n && firstOf(j + 3) + t.taps <= N; j += 4) {
        const T* p0 = filterOf(j);
        const T* p1 = filterOf(j + 1);
        const T* p2 = filterOf(j + 2);
        const T* p3 = filterOf(j + 3);
        const double* x0 = xd + firstOf(j);
        const double* x1 = xd + firstOf(j + 1);
        const double* x2 = xd + firstOf(j + 2);
        const double* x3 = xd + firstOf(j + 3);
        double a0 = 0.0, a1 = 0.0, a2 = 0.0, a3 = 0.0;
        for (std::int64_t m = 0; m < t.taps; ++m) {
            a0 += p0[m] * x0[m];
            a1 += p1[m] * x1[m];
            a2 += p2[m] * x2[m];
            a3 += p3[m] * x3[m];
        }
        double* out = y.data() + j;
        out[0] = a0;
        out[1] = a1;
        out[2] = a2;
        out[3] = a3;
    }
    for (; j < n; ++j) edge(j);
    rescale(0, n);
    return y;
}

} // namespace

std::vector<double> resampleTo48(const std::vector<double>& x, double fs, std::int32_t offset) {
    if (!(fs > 0.0) || std::lround(fs) <= 0) throw std::invalid_argument("resampleTo48: the rate must be positive");
    std::shared_ptr<TableSlot> hold;
    const PhaseTable& t = phaseTable(fs, hold);
    return t.hf.empty() ? convert(t, t.h.data(), x, offset) : convert(t, t.hf.data(), x, offset);
}

} // namespace qv::rvb::room::design::cp
