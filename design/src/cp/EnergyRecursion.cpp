#include "EnergyRecursion.h"

#include <cstring>

namespace qv::rvb::room::design::cp::detail {
namespace {

constexpr std::size_t L = kRecursionLanes;

// V holds W doubles; NV = L / W vectors make one step. KC: the line count when known at compile
// time (0: dd.size()). From the longest delay on no line is skipped, and G consecutive steps run
// interleaved when the shortest delay is at least G (none reads another's result): their sums
// are independent chains, which keeps the adders busy.
template <typename V, std::size_t KC, std::size_t G>
[[gnu::always_inline]] inline void run(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD,
                                       double invK, double* e, double* o) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    constexpr std::size_t NV = L / W;
    const std::size_t K = KC ? KC : dd.size();
    std::size_t dMax = 0, dMin = ~std::size_t{0};
    for (std::size_t k = 0; k < K; ++k) {
        dMax = dd[k] > dMax ? dd[k] : dMax;
        dMin = dd[k] < dMin ? dd[k] : dMin;
    }
    const auto steps = [&]<std::size_t N>(std::size_t s, bool all) {
        V acc[N][NV], out[N][NV];
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j)
#pragma GCC unroll 8
            for (std::size_t v = 0; v < NV; ++v) {
                acc[j][v] = V{} + (s + j == 0 ? 1.0 : 0.0);
                out[j][v] = V{};
            }
#pragma GCC unroll 16
        for (std::size_t k = 0; k < K; ++k) {
            if (!all && s < dd[k]) continue;
            const double* ak = a.data() + k * L;
#pragma GCC unroll 8
            for (std::size_t v = 0; v < NV; ++v) {
                V g;
                std::memcpy(&g, ak + v * W, sizeof(V));
#pragma GCC unroll 8
                for (std::size_t j = 0; j < N; ++j) {
                    V x;
                    std::memcpy(&x, e + (s + j - dd[k]) * L + v * W, sizeof(V));
                    acc[j][v] += g * x;
                    out[j][v] += x;
                }
            }
        }
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j)
#pragma GCC unroll 8
            for (std::size_t v = 0; v < NV; ++v) {
                const V scaled = invK * out[j][v];
                std::memcpy(e + (s + j) * L + v * W, &acc[j][v], sizeof(V));
                std::memcpy(o + (s + j) * L + v * W, &scaled, sizeof(V));
            }
    };
    std::size_t s = 0;
    for (; s < nD && s < dMax; ++s) steps.template operator()<1>(s, false);
    if (dMin >= G)
        for (; s + G <= nD; s += G) steps.template operator()<G>(s, true);
    for (; s < nD; ++s) steps.template operator()<1>(s, true);
}

template <typename V, std::size_t G>
[[gnu::always_inline]] inline void runAny(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD,
                                          double invK, double* e, double* o) {
    if (dd.size() == 16)
        run<V, 16, G>(a, dd, nD, invK, e, o);
    else
        run<V, 0, G>(a, dd, nD, invK, e, o);
}

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));

void run128(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK, double* e, double* o) {
    runAny<V2, 1>(a, dd, nD, invK, e, o);
}

// AVX2 without FMA: the same multiplications and additions, four lanes an instruction.
[[gnu::target("avx2")]] void run256(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK,
                                    double* e, double* o) {
    runAny<V4, 2>(a, dd, nD, invK, e, o);
}

// AVX-512: all eight lanes in one instruction.
[[gnu::target("avx512f")]] void run512(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD,
                                       double invK, double* e, double* o) {
    runAny<V8, 8>(a, dd, nD, invK, e, o);
}

enum class Isa { base, avx2, avx512 };

Isa isa() {
    static const Isa best = __builtin_cpu_supports("avx512f") ? Isa::avx512 : __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::base;
    return best;
}

} // namespace

void energyRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK, double* e,
                     double* o) {
    switch (isa()) {
    case Isa::avx512: run512(a, dd, nD, invK, e, o); break;
    case Isa::avx2: run256(a, dd, nD, invK, e, o); break;
    case Isa::base: run128(a, dd, nD, invK, e, o); break;
    }
}

} // namespace qv::rvb::room::design::cp::detail
