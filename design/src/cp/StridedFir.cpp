#include "StridedFir.h"

#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

using V2 = double __attribute__((vector_size(2 * sizeof(double))));

V2 load2(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

} // namespace

void stridedFir(const double* taps, std::int64_t T, std::int32_t dir, const std::vector<double>& x, std::int64_t S,
                std::int64_t first, double* y, std::int64_t j0, std::int64_t j1) {
    if (j1 <= j0) return;
    // Stream q holds x[q], x[q + S], x[q + 2S], ...
    const auto N = static_cast<std::int64_t>(x.size());
    std::vector<std::vector<double>> stream(static_cast<std::size_t>(S));
    for (std::int64_t q = 0; q < S; ++q) {
        auto& s = stream[static_cast<std::size_t>(q)];
        s.reserve(static_cast<std::size_t>((N - q + S - 1) / S));
        for (std::int64_t i = q; i < N; i += S) s.push_back(x[static_cast<std::size_t>(i)]);
    }
    // Tap m of output j reads stream q[m] at j + off[m].
    std::vector<const double*> base(static_cast<std::size_t>(T));
    for (std::int64_t m = 0; m < T; ++m) {
        const std::int64_t c = first + dir * m;
        const std::int64_t q = ((c % S) + S) % S;
        base[static_cast<std::size_t>(m)] = stream[static_cast<std::size_t>(q)].data() + (c - q) / S;
    }
    std::int64_t j = j0;
    for (; j + 8 <= j1; j += 8) {
        V2 a0{}, a1{}, a2{}, a3{};
        for (std::int64_t m = 0; m < T; ++m) {
            const double t = taps[m];
            const double* s = base[static_cast<std::size_t>(m)] + j;
            a0 += t * load2(s);
            a1 += t * load2(s + 2);
            a2 += t * load2(s + 4);
            a3 += t * load2(s + 6);
        }
        std::memcpy(y + j, &a0, sizeof a0);
        std::memcpy(y + j + 2, &a1, sizeof a1);
        std::memcpy(y + j + 4, &a2, sizeof a2);
        std::memcpy(y + j + 6, &a3, sizeof a3);
    }
    for (; j < j1; ++j) {
        double acc = 0.0;
        for (std::int64_t m = 0; m < T; ++m) acc += taps[m] * base[static_cast<std::size_t>(m)][j];
        y[j] = acc;
    }
}

} // namespace qv::rvb::room::design::cp
