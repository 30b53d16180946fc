#include "PolyphaseFir.h"

#include "Isa.h"

#include <algorithm>
#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

// Outputs of a row are taken KB at a time for all rows before moving on, so the part of the
// streams they read (about KB M doubles) stays in cache while all L rows pass over it.
constexpr std::int64_t KB = 32;

std::int64_t floorDiv(std::int64_t a, std::int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Smallest k >= 0 with r + L k >= j.
std::int64_t firstK(std::int64_t j, std::int64_t r, std::int64_t L) { return j <= r ? 0 : (j - r + L - 1) / L; }

// U vectors of W lanes: U independent sums per tap keep the adder busy.
template <typename V, int U>
[[gnu::always_inline]] inline void run(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0,
                                       const std::vector<double>& x, double* y, std::int64_t j0, std::int64_t j1) {
    constexpr std::int64_t W = sizeof(V) / sizeof(double);
    constexpr std::int64_t G = U * W;   // outputs of a row summed together
    const auto N = static_cast<std::int64_t>(x.size());
    // Stream q at [q K, (q + 1) K): x[q], x[q + M], x[q + 2M], ..., then zeros: the last group of
    // a row may run past the row's end, and lanes past it are computed but not stored.
    const std::int64_t K = (N + M - 1) / M + G;
    std::vector<double> s(static_cast<std::size_t>(M * K));
    for (std::int64_t q = 0; q < M; ++q) {
        double* sq = s.data() + q * K;
        for (std::int64_t k = 0, i = q; i < N; ++k, i += M) sq[k] = x[static_cast<std::size_t>(i)];
    }
    const std::int64_t kEnd = firstK(j1, 0, L);
    for (std::int64_t kb = 0; kb < kEnd; kb += KB)
        for (std::int64_t r = 0; r < L; ++r) {
            const std::int64_t k0 = std::max(kb, firstK(j0, r, L));
            const std::int64_t k1 = std::min(kb + KB, firstK(j1, r, L));
            if (k0 >= k1) continue;
            // Tap m of output k reads stream (first + m) mod M at column floor((first + m) / M) + k:
            // runs of taps on consecutive streams, one column further after each wrap.
            const std::int64_t first = r * M / L + first0;
            const std::int64_t b0 = floorDiv(first, M);
            const std::int64_t q0 = first - b0 * M;
            const double* hr = h + r * T;
            double* yr = y + r;
            for (std::int64_t k = k0; k < k1; k += G) {
                V acc[U] = {};
                std::int64_t m = 0;
                for (std::int64_t q = q0, b = b0; m < T; q = 0, ++b) {
                    const std::int64_t mEnd = std::min(T, m + M - q);
                    const double* p = s.data() + q * K + b + k;
                    for (; m < mEnd; ++m, p += K) {
                        V t;
                        for (std::int64_t l = 0; l < W; ++l) t[l] = hr[m];
#pragma GCC unroll 8
                        for (int u = 0; u < U; ++u) {
                            V v;
                            std::memcpy(&v, p + u * W, sizeof v);
                            acc[u] += t * v;
                        }
                    }
                }
                const std::int64_t valid = std::min(G, k1 - k);
                for (std::int64_t i = 0; i < valid; ++i) yr[L * (k + i)] = acc[i / W][i % W];
            }
        }
}

void run128(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0, const std::vector<double>& x,
            double* y, std::int64_t j0, std::int64_t j1) {
    run<V2, 4>(h, L, M, T, first0, x, y, j0, j1);
}

// AVX2 without FMA: the same multiplications and additions, four lanes an instruction.
[[gnu::target("avx2")]] void run256(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0,
                                    const std::vector<double>& x, double* y, std::int64_t j0, std::int64_t j1) {
    run<V4, 4>(h, L, M, T, first0, x, y, j0, j1);
}

[[gnu::target("avx512f")]] void run512(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0,
                                       const std::vector<double>& x, double* y, std::int64_t j0, std::int64_t j1) {
    run<V8, 4>(h, L, M, T, first0, x, y, j0, j1);
}

} // namespace

void polyphaseFir(const double* h, std::int64_t L, std::int64_t M, std::int64_t T, std::int64_t first0,
                  const std::vector<double>& x, double* y, std::int64_t j0, std::int64_t j1) {
    if (j1 <= j0) return;
    switch (bestIsa()) {
    case Isa::avx512: run512(h, L, M, T, first0, x, y, j0, j1); break;
    case Isa::avx2: run256(h, L, M, T, first0, x, y, j0, j1); break;
    case Isa::base: run128(h, L, M, T, first0, x, y, j0, j1); break;
    }
}

} // namespace qv::rvb::room::design::cp
