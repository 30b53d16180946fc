#pragma once
// Cosine without a library call, so that loops over it vectorise: the argument reduced by
// pi / 2 in three parts, then the minimax kernels of fdlibm on [-pi/4, pi/4]. Within a few units
// in the last place of std::cos for |x| < 2^20; the same bits on every call. Internal to the
// design stage.

#include <cstdint>
#include <cstring>

namespace qv::rvb::room::design::a1 {

namespace polycos {
inline constexpr double kTwoOverPi = 6.36619772367581382433e-01;
inline constexpr double kPio2a = 1.57079632673412561417e+00;   // first 33 bits of pi / 2
inline constexpr double kPio2b = 6.07710050630396597660e-11;   // next 33 bits
inline constexpr double kPio2c = 2.02226624879595063154e-21;   // pi / 2 - a - b
inline constexpr double kRound = 6755399441055744.0;           // 1.5 x 2^52: adding it rounds to an integer
inline constexpr double kC1 = 4.16666666666666019037e-02, kC2 = -1.38888888888741095749e-03, kC3 = 2.48015872894767294178e-05,
                        kC4 = -2.75573143513906633035e-07, kC5 = 2.08757232129817482790e-09, kC6 = -1.13596475577881948265e-11;
inline constexpr double kS1 = -1.66666666666666324348e-01, kS2 = 8.33333333332248946124e-03, kS3 = -1.98412698298579493134e-04,
                        kS4 = 2.75573137070700676789e-06, kS5 = -2.50507602534068634195e-08, kS6 = 1.58969099521155010221e-10;
} // namespace polycos

inline double polyCos(double x) {
    using namespace polycos;
    const double u = x * kTwoOverPi + kRound;
    const double n = u - kRound;
    std::uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const std::uint64_t quadrant = bits & 3u;   // n mod 4, also for negative n
    const double r = ((x - n * kPio2a) - n * kPio2b) - n * kPio2c;
    const double z = r * r;
    const double c = 1.0 - 0.5 * z + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const double s = r + r * z * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
    // cos(r + n pi/2): c, -s, -c, s.
    const double v = (quadrant & 1u) ? s : c;
    return ((quadrant + 1u) & 2u) ? -v : v;
}

// polyCos on each lane of x (GCC / clang vectors of doubles, U the vector of as many uint64):
// per lane the same operations, so the same bits. The quadrant's choices are bit masks; the
// negation flips the sign bit, as negating a double does. Result through out, so that wide
// vectors need not be passed by value in code built without the wider instruction set.
template <typename V, typename U>
[[gnu::always_inline]] inline void polyCosLanes(const V& x, V& out) {
    using namespace polycos;
    const V u = x * kTwoOverPi + kRound;
    const V n = u - kRound;
    const U quadrant = __builtin_bit_cast(U, u) & 3u;
    const V r = ((x - n * kPio2a) - n * kPio2b) - n * kPio2c;
    const V z = r * r;
    const V c = 1.0 - 0.5 * z + z * z * (kC1 + z * (kC2 + z * (kC3 + z * (kC4 + z * (kC5 + z * kC6)))));
    const V s = r + r * z * (kS1 + z * (kS2 + z * (kS3 + z * (kS4 + z * (kS5 + z * kS6)))));
    const U odd = 0u - (quadrant & 1u);   // all ones where s is taken
    const U v = (odd & __builtin_bit_cast(U, s)) | (~odd & __builtin_bit_cast(U, c));
    const U flipped = v ^ (((quadrant + 1u) & 2u) << 62);
    out = __builtin_bit_cast(V, flipped);
}

} // namespace qv::rvb::room::design::a1
