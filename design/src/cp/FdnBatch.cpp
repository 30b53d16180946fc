/*
 * Runs the unit responses of several network rows side by side, one row per vector lane.
 * simulateRows sets up an FdnC from the design. It picks eight lanes where the processor has AVX
 * and more than four rows are asked for, else four, and runAll cuts the rows into batches of that
 * size. runBatch mirrors FdnC::init and stepRow per lane, with its own lines, positions and
 * injection gains, stepped n times. Each lane's left and right sums are copied out per sample.
 */
#include "FdnBatch.h"

#include "qv/design/cp/FdnC.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

// One batch of rows in the lanes of V, lanes beyond the batch repeat its first row. Every lane
// takes the same single-precision steps whatever the width, so the width changes speed only.
template <typename V4>
[[gnu::always_inline]] inline void runBatch(const FdnC& proto, const std::int32_t* rows, int count, std::size_t n,
                                            std::vector<std::array<std::vector<float>, 2>>& out, std::size_t outBase) {
    constexpr int kLanes = static_cast<int>(sizeof(V4) / sizeof(float));
    constexpr int N = FdnC::kLines;
    // Lines as plain floats, kLanes per sample, read and written through memcpy: the vectors'
    // own alignment is not guaranteed for heap storage here.
    std::array<std::vector<float>, N> line;
    // One read/write position per line, shared by all lanes since every row sees the same delays.
    std::array<std::int32_t, N> pos{};
    // kLanes floats per delayed sample, one per row.
    for (int k = 0; k < N; ++k) line[k].assign(static_cast<std::size_t>(proto.delay[k]) * kLanes, 0.0f);
    const auto at = [&line, &pos](int k) { return line[k].data() + static_cast<std::size_t>(pos[k]) * kLanes; };
    std::array<V4, N> inj{};   // per line: 0.25 x H[row][line], lane by lane
    for (int l = 0; l < kLanes; ++l) {
        const std::int32_t r = rows[l < count ? l : 0];
        for (int p = 0; p < N; ++p) {
            const float h = (std::popcount(static_cast<std::uint32_t>(r & p)) & 1) ? -1.0f : 1.0f;
            inj[p][l] = proto.scale * h;
        }
    }
    for (int l = 0; l < count; ++l)
        for (auto& ch : out[outBase + static_cast<std::size_t>(l)]) ch.resize(n);

    for (std::size_t t = 0; t < n; ++t) {
        V4 y[N];
        // Each slot read here was written delay[k] steps ago and is overwritten below in the same
        // step.
        for (int k = 0; k < N; ++k) std::memcpy(&y[k], at(k), sizeof(V4));
        V4 left{}, right{};
        // Summed over k in the same order as FdnC::core, so each lane's float rounding matches it.
        for (int k = 0; k < N; ++k) left += proto.outL[k] * y[k];
        for (int k = 0; k < N; ++k) right += proto.outR[k] * y[k];
        V4 s[4][4];
        for (int g = 0; g < 4; ++g) {
            const V4* v = y + 4 * g;
            const V4 p01 = v[0] + v[1], m01 = v[0] - v[1];
            const V4 p23 = v[2] + v[3], m23 = v[2] - v[3];
            s[g][0] = p01 + p23;
            s[g][1] = m01 + m23;
            s[g][2] = p01 - p23;
            s[g][3] = m01 - m23;
        }
        V4 fb[N];
        for (int m = 0; m < 4; ++m) {
            const V4 p01 = s[0][m] + s[1][m], m01 = s[0][m] - s[1][m];
            const V4 p23 = s[2][m] + s[3][m], m23 = s[2][m] - s[3][m];
            const V4 f[4] = {p01 + p23, m01 + m23, p01 - p23, m01 - m23};
            // The same two radix-4 butterfly stages and the same multiply order (f times scale,
            // then sign) as FdnC::core.
            for (int q = 0; q < 4; ++q) fb[m + 4 * q] = (f[q] * proto.scale) * proto.sign[static_cast<std::size_t>(m + 4 * q)];
        }
        // The impulse enters only at t = 0; afterwards inj[p] * x adds zero.
        const float x = t == 0 ? 1.0f : 0.0f;
        for (int i = 0; i < N; ++i) {
            const int p = proto.perm[i];
            const V4 v = fb[i] + inj[p] * x;
            // Line perm[i] gets feedback row i, as in FdnC::stepRow, before any position advances.
            std::memcpy(at(p), &v, sizeof(V4));
        }
        for (int k = 0; k < N; ++k)
            if (++pos[k] == proto.delay[k]) pos[k] = 0;
        // Only the count real rows are written; filler lanes are dropped.
        for (int l = 0; l < count; ++l) {
            auto& o = out[outBase + static_cast<std::size_t>(l)];
            o[0][t] = left[l];
            o[1][t] = right[l];
        }
    }
}

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));

template <typename V>
[[gnu::always_inline]] inline void runAll(const FdnC& proto, const std::vector<std::int32_t>& rows, std::size_t n,
                                          std::vector<std::array<std::vector<float>, 2>>& out) {
    constexpr std::size_t kLanes = sizeof(V) / sizeof(float);
    for (std::size_t b = 0; b < rows.size(); b += kLanes) {
        // The last batch can be short: 11 rows with eight lanes run as 8, then 3.
        const int count = static_cast<int>(std::min<std::size_t>(kLanes, rows.size() - b));
        runBatch<V>(proto, rows.data() + b, count, n, out, b);
    }
}

void runAll128(const FdnC& proto, const std::vector<std::int32_t>& rows, std::size_t n,
               std::vector<std::array<std::vector<float>, 2>>& out) {
    runAll<V4>(proto, rows, n, out);
}

// Eight rows in one 256-bit register where the processor has it.
[[gnu::target("avx")]] void runAll256(const FdnC& proto, const std::vector<std::int32_t>& rows, std::size_t n,
                                      std::vector<std::array<std::vector<float>, 2>>& out) {
    runAll<V8>(proto, rows, n, out);
}

} // namespace

std::vector<std::array<std::vector<float>, 2>> simulateRows(const sb::FdnDesign& design, const std::vector<std::int32_t>& rows,
                                                             std::size_t n) {
    FdnC proto;   // validates the design and supplies delays, signs, weights and permutation
    proto.init(design, true);
    std::vector<std::array<std::vector<float>, 2>> out(rows.size());
    // Checked once per process; the 256-bit path is taken only with more than four rows, since
    // four fit one 128-bit vector.
    static const bool wide = __builtin_cpu_supports("avx");
    if (wide && rows.size() > 4)
        runAll256(proto, rows, n, out);
    else
        runAll128(proto, rows, n, out);
    return out;
}

} // namespace qv::rvb::room::design::cp
