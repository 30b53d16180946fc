#include "qv/design/cp/Coherence.h"

#include "a1/PolyCos.h"
#include "Isa.h"

#include "qv/design/ReferenceKernels.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

constexpr double kSpeedOfSound = 343.0;
constexpr std::size_t kDirs = 180 * 360;

// The midpoint-rule sphere of a1::coherence (1 degree in polar angle and azimuth), built once:
// it does not depend on the capsules or the frequency.
struct DirectionGrid {
    std::vector<double> ux, uy, uz, st;

    DirectionGrid() : ux(kDirs), uy(kDirs), uz(kDirs), st(kDirs) {
        std::size_t d = 0;
        for (int i = 0; i < 180; ++i) {
            const double theta = (i + 0.5) * M_PI / 180.0;
            const double s = std::sin(theta), c = std::cos(theta);
            for (int k = 0; k < 360; ++k, ++d) {
                const double phi = (k + 0.5) * 2.0 * M_PI / 360.0;
                ux[d] = std::cos(phi) * s;
                uy[d] = std::sin(phi) * s;
                uz[d] = c;
                st[d] = s;
            }
        }
    }
};

const DirectionGrid& directionGrid() {
    static const auto& grid = *new const DirectionGrid; // never destroyed: workers outlive exit
    return grid;
}

double capResponse(const a1::Cap& c, double x, double y, double z) {
    return c.omni + c.fig8 * (x * c.dir[0] + y * c.dir[1] + z * c.dir[2]);
}

// The 16 frequencies of an octave at once, W of them a vector: per lane the sum over d of the
// plain loop, in the same order, so each frequency's sum has the same bits; the lanes hide the
// latency of one long chain of additions.
template <typename V, typename U>
[[gnu::always_inline]] inline void crossSums(const double* kWave, const double* g01, const double* proj, const double* st,
                                             double* cross) {
    constexpr std::size_t W = sizeof(V) / sizeof(double);
    constexpr std::size_t NV = 16 / W;
    V k[NV], acc[NV];
    std::memcpy(k, kWave, sizeof k);
    for (std::size_t v = 0; v < NV; ++v) acc[v] = V{};
    for (std::size_t d = 0; d < kDirs; ++d) {
        V p, a, b;
        for (std::size_t l = 0; l < W; ++l) {
            p[l] = proj[d];
            a[l] = g01[d];
            b[l] = st[d];
        }
#pragma GCC unroll 8
        for (std::size_t v = 0; v < NV; ++v) {
            V c;
            a1::polyCosLanes<V, U>(k[v] * p, c);
            acc[v] += a * c * b;
        }
    }
    std::memcpy(cross, acc, sizeof acc);
}

using V2 = double __attribute__((vector_size(16)));
using V4 = double __attribute__((vector_size(32)));
using V8 = double __attribute__((vector_size(64)));
using U2 = std::uint64_t __attribute__((vector_size(16)));
using U4 = std::uint64_t __attribute__((vector_size(32)));
using U8 = std::uint64_t __attribute__((vector_size(64)));

void cross128(const double* kWave, const double* g01, const double* proj, const double* st, double* cross) {
    crossSums<V2, U2>(kWave, g01, proj, st, cross);
}

// AVX2 without FMA: the same multiplications and additions, four lanes an instruction.
[[gnu::target("avx2")]] void cross256(const double* kWave, const double* g01, const double* proj, const double* st, double* cross) {
    crossSums<V4, U4>(kWave, g01, proj, st, cross);
}

[[gnu::target("avx512f")]] void cross512(const double* kWave, const double* g01, const double* proj, const double* st,
                                         double* cross) {
    crossSums<V8, U8>(kWave, g01, proj, st, cross);
}

void octaveCrossSums(const double* kWave, const double* g01, const double* proj, const double* st, double* cross) {
    switch (bestIsa()) {
    case Isa::avx512: cross512(kWave, g01, proj, st, cross); break;
    case Isa::avx2: cross256(kWave, g01, proj, st, cross); break;
    case Isa::base: cross128(kWave, g01, proj, st, cross); break;
    }
}

} // namespace

const std::array<double, 6>& cohEdges() {
    static const std::array<double, 6> edges = {176.7766952966369, 353.5533905932738, 707.1067811865476,
                                                1414.213562373095, 2828.42712474619, 5656.85424949238};
    return edges;
}

std::array<double, 7> cohTargets(const std::vector<a1::Cap>& caps) {
    std::array<double, 7> out{};
    if (caps.size() < 2) {
        out.fill(0.99);   // a single capsule is fully coherent with itself
        return out;
    }
    // Everything of a1::coherence but the phase is frequency-independent: evaluate it once for the
    // 112 frequencies, in the same order of operations; the phase's cosine is polyCos.
    const DirectionGrid& g = directionGrid();
    const a1::Cap& c0 = caps[0];
    const a1::Cap& c1 = caps[1];
    const double dx = c1.pos[0] - c0.pos[0], dy = c1.pos[1] - c0.pos[1], dz = c1.pos[2] - c0.pos[2];
    std::vector<double> g01(kDirs), proj(kDirs);
    double p0 = 0.0, p1 = 0.0;
    for (std::size_t d = 0; d < kDirs; ++d) {
        const double r0 = capResponse(c0, g.ux[d], g.uy[d], g.uz[d]);
        const double r1 = capResponse(c1, g.ux[d], g.uy[d], g.uz[d]);
        g01[d] = r0 * r1;
        proj[d] = g.ux[d] * dx + g.uy[d] * dy + g.uz[d] * dz;
        p0 += r0 * r0 * g.st[d];
        p1 += r1 * r1 * g.st[d];
    }
    const double norm = std::sqrt(p0 * p1);
    const bool reference = ReferenceKernels::active();
    for (int k = 0; k < 7; ++k) {
        const double fc = 125.0 * std::pow(2.0, k);
        std::array<double, 16> kWave{}, cross{};
        for (std::size_t j = 0; j < 16; ++j) {
            const double f = fc * std::pow(2.0, (static_cast<double>(j) + 0.5) / 16.0 - 0.5);
            kWave[j] = 2.0 * M_PI * f / kSpeedOfSound;
        }
        if (reference)
            for (std::size_t j = 0; j < 16; ++j)
                for (std::size_t d = 0; d < kDirs; ++d) cross[j] += g01[d] * std::cos(kWave[j] * proj[d]) * g.st[d];
        else
            octaveCrossSums(kWave.data(), g01.data(), proj.data(), g.st.data(), cross.data());
        double sum = 0.0;
        for (std::size_t j = 0; j < 16; ++j) sum += 0.0625 * (cross[j] / norm);
        out[static_cast<std::size_t>(k)] = std::clamp(sum, -0.99, 0.99);
    }
    return out;
}

CohGroups cohMerged(const std::array<double, 7>& coh, double tol) {
    CohGroups r;
    std::size_t s = 0;
    for (std::size_t i = 1; i <= 7; ++i) {
        if (i < 7) {
            const auto [lo, hi] = std::minmax_element(coh.begin() + static_cast<std::ptrdiff_t>(s),
                                                      coh.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            const double spread = *hi - *lo;
            if (!(spread > tol)) continue;   // within tol, or not a number: octave i joins
        }
        double mean = 0.0;
        for (std::size_t j = s; j < i; ++j) mean += coh[j] / static_cast<double>(i - s);
        r.values.push_back(mean);
        if (i < 7) r.edges.push_back(cohEdges()[i - 1]);
        s = i;
    }
    return r;
}

} // namespace qv::rvb::room::design::cp
