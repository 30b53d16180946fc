/*
 * Simulates the lossless 16-line network in single precision. init checks the design and fills the
 * delays, the ±1 signs from rowSigns, the 5k mod 16 line permutation and the output weights.
 * stepRow then advances one sample. It uses core to read every line and form the left and right
 * outputs and the Hadamard feedback, and it writes feedback plus input back into the lines. init
 * must run before stepRow.
 */
#include "qv/design/cp/FdnC.h"

#include "qv/design/Fdn16OutputRows.h"

#include <bit>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

// Entry k of Hadamard row r: (-1)^popcount(r AND k).
float hadamard(std::int32_t r, std::int32_t k) {
    return (std::popcount(static_cast<std::uint32_t>(r & k)) & 1) ? -1.0f : 1.0f;
}

} // namespace

// One ±1 per line from a hash of a counter stepped from seed, so a given seed always gives the
// same signs.
std::array<float, FdnC::kLines> rowSigns(std::uint32_t seed) {
    std::array<float, FdnC::kLines> s{};
    std::uint32_t a = seed;
    for (float& v : s) {
        a += 1831565813u;
        std::uint32_t t = (a ^ (a >> 15)) * (a | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        const double u = static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
        v = u < 0.5 ? -1.0f : 1.0f;
    }
    return s;
}

void FdnC::init(const sb::FdnDesign& design, bool lossless) {
    if (design.delays.size() != kLines) throw std::runtime_error("FdnC: N must be 16");
    if (!lossless) throw std::invalid_argument("FdnC: only the lossless network is simulated");
    // Each Hadamard row has sixteen ±1 entries, so scaling by 0.25 makes the transform orthogonal;
    // the signs and the permutation keep it so.
    scale = 0.25f;
    sign = rowSigns(design.seed);
    for (std::int32_t k = 0; k < kLines; ++k) {
        const auto i = static_cast<std::size_t>(k);
        if (design.delays[i] < 1) throw std::runtime_error("FdnC: a line delay is below one sample");
        delay[i] = design.delays[i];
        pos[i] = 0;
        // 5 and 16 share no factor, so each line is hit once: k = 1 goes to 5, k = 13 to 1.
        perm[i] = (5 * k) % kLines;
        line[i].assign(static_cast<std::size_t>(delay[i]), 0.0f);
    }
    outL = kFdn16OutLeft;
    outR = kFdn16OutRight;
    if (design.injection.size() != 1 || design.injection[0] != 1.0)
        throw std::runtime_error("FdnC: only the head injection is supported");
}

void FdnC::core(float* feedback, float& left, float& right) {
    float y[kLines];
    for (int k = 0; k < kLines; ++k) y[k] = line[k][static_cast<std::size_t>(pos[k])];
    float l = 0.0f, r = 0.0f;
    for (int k = 0; k < kLines; ++k) l += outL[k] * y[k];
    for (int k = 0; k < kLines; ++k) r += outR[k] * y[k];
    left = l;
    right = r;
    // Radix-4 butterflies: within each group of four lines, then across the four groups. Bit 0
    // of the index picks the inner sign, bit 1 the outer.
    float s[4][4];
    for (int g = 0; g < 4; ++g) {
        const float* v = y + 4 * g;
        const float p01 = v[0] + v[1], m01 = v[0] - v[1];
        const float p23 = v[2] + v[3], m23 = v[2] - v[3];
        s[g][0] = p01 + p23;
        s[g][1] = m01 + m23;
        s[g][2] = p01 - p23;
        s[g][3] = m01 - m23;
    }
    // Together the two stages give feedback[i] = scale * sign[i] * sum over k of hadamard(i, k) *
    // y[k].
    for (int m = 0; m < 4; ++m) {
        const float p01 = s[0][m] + s[1][m], m01 = s[0][m] - s[1][m];
        const float p23 = s[2][m] + s[3][m], m23 = s[2][m] - s[3][m];
        const float f[4] = {p01 + p23, m01 + m23, p01 - p23, m01 - m23};
        for (int n = 0; n < 4; ++n) {
            const int i = m + 4 * n;
            feedback[i] = (f[n] * scale) * sign[static_cast<std::size_t>(i)];
        }
    }
}

void FdnC::stepRow(std::int32_t r, float x, float& left, float& right) {
    float fb[kLines];
    core(fb, left, right);
    for (std::int32_t i = 0; i < kLines; ++i) {
        const auto p = static_cast<std::size_t>(perm[static_cast<std::size_t>(i)]);
        const float in = scale * hadamard(r, static_cast<std::int32_t>(p)) * x;
        // Written into the slot core just read, before the positions advance.
        line[p][static_cast<std::size_t>(pos[p])] = fb[i] + in;
    }
    for (std::size_t k = 0; k < kLines; ++k)
        if (++pos[k] == delay[k]) pos[k] = 0;
}

} // namespace qv::rvb::room::design::cp
