/*
 * Computes a strided FIR filter in which output j is the sum over taps m of taps[m] times x[j S +
 * first + dir m], using vector lanes across neighbouring outputs. The input is first copied into S
 * interleaved streams, so each tap reads consecutive doubles for consecutive outputs. A base
 * pointer per tap folds the stride and offset into one address. The block kernel picked for
 * bestIsa() fills as many groups of 4W outputs as fit, and a scalar loop finishes the rest. Both
 * paths add each output's terms in the same order, m = 0 upward.
 */
#include "StridedFir.h"

#include "Isa.h"

#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

// Outputs 4 W at a time from j0 on, as four vectors of W lanes; returns where it stopped.
template <typename V>
[[gnu::always_inline]] inline std::int64_t blocks(const double* taps, std::int64_t T, const double* const* base, double* y,
                                                  std::int64_t j0, std::int64_t j1) {
    constexpr std::int64_t W = sizeof(V) / sizeof(double);
    std::int64_t j = j0;
    // Each pass fills 4 W outputs. With V4 (W = 4), j0 = 0 and j1 = 37, blocks start at 0 and 16
    // and the function returns 32, so outputs 32..36 are left for the scalar loop.
    for (; j + 4 * W <= j1; j += 4 * W) {
        V a[4] = {};
        for (std::int64_t m = 0; m < T; ++m) {
            V t;
            // The tap is copied into every lane, so each lane adds its own output's product.
            for (std::int64_t l = 0; l < W; ++l) t[l] = taps[m];
            const double* s = base[m] + j;
#pragma GCC unroll 4
            for (int u = 0; u < 4; ++u) {
                V v;
                // memcpy loads from base[m] + j, which has no alignment guarantee.
                std::memcpy(&v, s + u * W, sizeof v);
                a[u] += t * v;
            }
        }
        // The four accumulators lie next to each other and fill the 4 W outputs from y[j] in
        // order.
        std::memcpy(y + j, a, sizeof a);
    }
    return j;
}

std::int64_t blocks128(const double* taps, std::int64_t T, const double* const* base, double* y, std::int64_t j0, std::int64_t j1) {
    return blocks<V2>(taps, T, base, y, j0, j1);
}

// AVX2 without FMA: the same multiplications and additions, four lanes an instruction.
[[gnu::target("avx2")]] std::int64_t blocks256(const double* taps, std::int64_t T, const double* const* base, double* y,
                                               std::int64_t j0, std::int64_t j1) {
    return blocks<V4>(taps, T, base, y, j0, j1);
}

[[gnu::target("avx512f")]] std::int64_t blocks512(const double* taps, std::int64_t T, const double* const* base, double* y,
                                                  std::int64_t j0, std::int64_t j1) {
    return blocks<V8>(taps, T, base, y, j0, j1);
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
        // This reserves ceil((N - q) / S) elements. For N = 10, S = 4 and q = 1 that is 3, holding
        // x[1], x[5] and x[9].
        s.reserve(static_cast<std::size_t>((N - q + S - 1) / S));
        for (std::int64_t i = q; i < N; i += S) s.push_back(x[static_cast<std::size_t>(i)]);
    }
    // Tap m of output j reads stream q[m] at j + off[m].
    std::vector<const double*> base(static_cast<std::size_t>(T));
    for (std::int64_t m = 0; m < T; ++m) {
        const std::int64_t c = first + dir * m;
        // The second modulo keeps q in 0..S-1 even when c is negative. For c = 6 and S = 4, q = 2
        // and the offset is 1, so output j reads stream 2 at j + 1, which is x[4 j + 6].
        const std::int64_t q = ((c % S) + S) % S;
        base[static_cast<std::size_t>(m)] = stream[static_cast<std::size_t>(q)].data() + (c - q) / S;
    }
    const auto blocksFor = [](Isa isa) { return isa == Isa::avx512 ? blocks512 : isa == Isa::avx2 ? blocks256 : blocks128; };
    std::int64_t j = blocksFor(bestIsa())(taps, T, base.data(), y, j0, j1);
    // These are the outputs the block kernel left over, fewer than 4 W, computed with the same
    // summation order.
    for (; j < j1; ++j) {
        double acc = 0.0;
        for (std::int64_t m = 0; m < T; ++m) acc += taps[m] * base[static_cast<std::size_t>(m)][j];
        y[j] = acc;
    }
}

} // namespace qv::rvb::room::design::cp
