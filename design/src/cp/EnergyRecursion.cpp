#include "EnergyRecursion.h"

#include "qv/design/ScopedFlushDenormals.h"

#include <algorithm>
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


// ---- The float form ----------------------------------------------------------------------------

// The helpers returning 64-byte vectors are always inlined, so no call ever passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

using VF = float __attribute__((vector_size(64)));
using VD = double __attribute__((vector_size(64)));
// Vector-size attributes are dropped from template arguments, so containers hold this wrapper.
struct alignas(64) Slot {
    VF x;
};

constexpr std::size_t kCheckSteps = 1024;   // steps between tail checks (a multiple of 8)
constexpr std::size_t kSpan = 4 * kCheckSteps;   // steps the buffer holds past the longest delay

using VD16 = double __attribute__((vector_size(128)));

// Float to double of either half of a vector (exact). Converting the whole vector lets the
// compiler use its widest conversions.
struct Halves {
    VD low, high;
    [[gnu::always_inline]] explicit Halves(VF x) {
        const VD16 d = __builtin_convertvector(x, VD16);
        low = __builtin_shufflevector(d, d, 0, 1, 2, 3, 4, 5, 6, 7);
        high = __builtin_shufflevector(d, d, 8, 9, 10, 11, 12, 13, 14, 15);
    }
};

// Pairwise sums of eight vectors: r[j] = ((q_j0 + q_j1) + (q_j2 + q_j3)) + ((q_j4 + q_j5) + (q_j6 + q_j7)).
[[gnu::always_inline]] inline VD pairSums(const VD* q) {
    VD h[4];
    for (int i = 0; i < 4; ++i)
        h[i] = __builtin_shufflevector(q[2 * i], q[2 * i + 1], 0, 8, 2, 10, 4, 12, 6, 14) +
               __builtin_shufflevector(q[2 * i], q[2 * i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    VD g[2];
    for (int i = 0; i < 2; ++i)
        g[i] = __builtin_shufflevector(h[2 * i], h[2 * i + 1], 0, 1, 8, 9, 4, 5, 12, 13) +
               __builtin_shufflevector(h[2 * i], h[2 * i + 1], 2, 3, 10, 11, 6, 7, 14, 15);
    return __builtin_shufflevector(g[0], g[1], 0, 1, 2, 3, 8, 9, 10, 11) + __builtin_shufflevector(g[0], g[1], 4, 5, 6, 7, 12, 13, 14, 15);
}

[[gnu::always_inline]] inline double total(VD x) { return ((x[0] + x[1]) + (x[2] + x[3])) + ((x[4] + x[5]) + (x[6] + x[7])); }

// N consecutive steps from i (buffer index; first: step 0 of the recursion is the first of them).
// The dMax steps before step 0 are zero, so no line is ever skipped: a zero term leaves the sum's
// bits as they were.
template <std::size_t N>
[[gnu::always_inline]] inline void floatSteps(const Slot* A, const std::ptrdiff_t* back, std::size_t K, std::size_t i, bool first, Slot* e) {
    VF acc[N];
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) acc[j] = VF{} + (first && j == 0 ? 1.0f : 0.0f);
#pragma GCC unroll 16
    for (std::size_t k = 0; k < K; ++k) {
        const VF g = A[k].x;
        const auto* x = reinterpret_cast<const Slot*>(reinterpret_cast<const char*>(e + i) + back[k]);
#pragma GCC unroll 8
        for (std::size_t j = 0; j < N; ++j) acc[j] += g * x[j].x;
    }
#pragma GCC unroll 8
    for (std::size_t j = 0; j < N; ++j) e[i + j].x = acc[j];
}

// G: steps run interleaved (independent sums) when the shortest delay allows it; it never
// changes a result.
template <std::size_t KC, std::size_t G>
[[gnu::always_inline]] inline std::size_t weighted(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd,
                                                   std::size_t nD, double tailEps, double* w) {
    constexpr std::size_t Lf = kFloatLanes;
    const std::size_t K = KC ? KC : dd.size();
    std::size_t dMax = 0, dMin = ~std::size_t{0};
    for (std::size_t k = 0; k < K; ++k) {
        dMax = std::max(dMax, dd[k]);
        dMin = std::min(dMin, dd[k]);
    }
    std::vector<Slot> A(K);
    std::vector<std::ptrdiff_t> back(K);   // bytes from a step back to its source on line k
    for (std::size_t k = 0; k < K; ++k) back[k] = -static_cast<std::ptrdiff_t>(dd[k] * sizeof(Slot));
    for (std::size_t k = 0; k < K; ++k) std::memcpy(&A[k].x, a.data() + k * Lf, sizeof(VF));
    VD v0, v1;
    std::memcpy(&v0, v, sizeof(VD));
    std::memcpy(&v1, v + 8, sizeof(VD));
    // Everything from step S on sums to at most W rho / (1 - rho), W the sum of the dMax steps
    // before S and rho = sum_k a_k: the sum X satisfies X <= rho (W + X).
    bool canStop = tailEps > 0.0;
    double rr[Lf];
    for (std::size_t l = 0; l < Lf; ++l) {
        double rho = 0.0;
        for (std::size_t k = 0; k < K; ++k) rho += static_cast<double>(a[k * Lf + l]);
        canStop = canStop && rho < 1.0;
        rr[l] = rho / (1.0 - rho);
    }
    VD r0, r1;
    std::memcpy(&r0, rr, sizeof(VD));
    std::memcpy(&r1, rr + 8, sizeof(VD));

    std::vector<Slot> buf(dMax + kSpan);
    std::size_t base = 0;   // the step in buf[dMax]
    VD added{};
    const std::size_t n8 = (nD + 7) / 8 * 8;
    std::size_t s = 0;
    while (s < n8) {
        if (s - base + kCheckSteps > kSpan) {
            std::memmove(buf.data(), buf.data() + (s - base), dMax * sizeof(Slot));
            base = s;
        }
        const std::size_t end = std::min(s + kCheckSteps, n8);
        for (; s < end; s += 8) {
            const std::size_t i = dMax + (s - base);   // buffer index of step s
            if (dMin >= G) {
                for (std::size_t j = 0; j < 8; j += G) floatSteps<G>(A.data(), back.data(), K, i + j, s + j == 0, buf.data());
            } else {
                for (std::size_t j = 0; j < 8; ++j) floatSteps<1>(A.data(), back.data(), K, i + j, s + j == 0, buf.data());
            }
            VD q[8];
#pragma GCC unroll 8
            for (std::size_t j = 0; j < 8; ++j) {
                const Halves h(buf[i + j].x);
                q[j] = v0 * h.low + v1 * h.high;
            }
            const VD r = pairSums(q);
            VD ws;
            std::memcpy(&ws, w + s, sizeof(VD));
            ws += r;
            std::memcpy(w + s, &ws, sizeof(VD));
            added += r;
        }
        if (canStop && s < n8 && s >= dMax) {
            VF W{};
            for (std::size_t t = s - base; t < dMax + (s - base); ++t) W += buf[t].x;
            // 1.001: room for the float rounding of W.
            const Halves h(W);
            const double bound = 1.001 * total(v0 * h.low * r0 + v1 * h.high * r1);
            if (bound <= tailEps * total(added)) break;
        }
    }
    return s;
}

template <std::size_t G>
[[gnu::always_inline]] inline std::size_t weightedAny(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd,
                                                      std::size_t nD, double tailEps, double* w) {
    return dd.size() == 16 ? weighted<16, G>(a, v, dd, nD, tailEps, w) : weighted<0, G>(a, v, dd, nD, tailEps, w);
}

std::size_t weighted128(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd, std::size_t nD, double tailEps,
                        double* w) {
    return weightedAny<2>(a, v, dd, nD, tailEps, w);
}

[[gnu::target("avx2")]] std::size_t weighted256(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd,
                                                std::size_t nD, double tailEps, double* w) {
    return weightedAny<4>(a, v, dd, nD, tailEps, w);
}

[[gnu::target("avx512f")]] std::size_t weighted512(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd,
                                                   std::size_t nD, double tailEps, double* w) {
    return weightedAny<8>(a, v, dd, nD, tailEps, w);
}

} // namespace

void energyRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK, double* e,
                     double* o) {
    switch (bestIsa()) {
    case Isa::avx512: run512(a, dd, nD, invK, e, o); break;
    case Isa::avx2: run256(a, dd, nD, invK, e, o); break;
    case Isa::base: run128(a, dd, nD, invK, e, o); break;
    }
}

std::size_t weightedEnergy(const std::vector<float>& a, const double* v, const std::vector<std::size_t>& dd, std::size_t nD,
                           double tailEps, double* w, Isa isa) {
    // Always the same mode, whatever the caller's, so always the same bits; lanes decaying far
    // below the others then cost no subnormal arithmetic.
    const rvb::ScopedFlushDenormals ftz;
    switch (isa) {
    case Isa::avx512: return weighted512(a, v, dd, nD, tailEps, w);
    case Isa::avx2: return weighted256(a, v, dd, nD, tailEps, w);
    case Isa::base: break;
    }
    return weighted128(a, v, dd, nD, tailEps, w);
}

} // namespace qv::rvb::room::design::cp::detail
