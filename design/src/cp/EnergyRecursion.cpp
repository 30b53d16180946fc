#include "EnergyRecursion.h"

#include <cstring>

namespace qv::rvb::room::design::cp::detail {
namespace {

constexpr std::size_t L = kRecursionLanes;

// V holds W doubles; NV = L / W vectors make one step.
template <typename V>
[[gnu::always_inline]] inline void run(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD,
                                       double invK, double* e, double* o) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    constexpr std::size_t NV = L / W;
    const std::size_t K = dd.size();
    for (std::size_t s = 0; s < nD; ++s) {
        V acc[NV], out[NV];
        for (std::size_t v = 0; v < NV; ++v) {
            acc[v] = V{} + (s == 0 ? 1.0 : 0.0);
            out[v] = V{};
        }
        for (std::size_t k = 0; k < K; ++k) {
            if (s < dd[k]) continue;
            const double* src = e + (s - dd[k]) * L;
            const double* ak = a.data() + k * L;
            for (std::size_t v = 0; v < NV; ++v) {
                V x, g;
                std::memcpy(&x, src + v * W, sizeof(V));
                std::memcpy(&g, ak + v * W, sizeof(V));
                acc[v] += g * x;
                out[v] += x;
            }
        }
        for (std::size_t v = 0; v < NV; ++v) {
            const V scaled = invK * out[v];
            std::memcpy(e + s * L + v * W, &acc[v], sizeof(V));
            std::memcpy(o + s * L + v * W, &scaled, sizeof(V));
        }
    }
}

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));

void run128(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK, double* e, double* o) {
    run<V2>(a, dd, nD, invK, e, o);
}

// AVX2 without FMA: the same multiplications and additions, four lanes an instruction.
[[gnu::target("avx2")]] void run256(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK,
                                    double* e, double* o) {
    run<V4>(a, dd, nD, invK, e, o);
}

bool hasAvx2() {
    static const bool yes = __builtin_cpu_supports("avx2");
    return yes;
}

} // namespace

void energyRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK, double* e,
                     double* o) {
    if (hasAvx2())
        run256(a, dd, nD, invK, e, o);
    else
        run128(a, dd, nD, invK, e, o);
}

} // namespace qv::rvb::room::design::cp::detail
