#pragma once
// Cosine without a library call, so that loops over it vectorise: the argument reduced by
// pi / 2 in three parts, then the minimax kernels of fdlibm on [-pi/4, pi/4]. Within a few units
// in the last place of std::cos for |x| < 2^20; the same bits on every call. Internal to the
// design stage.

#include <cstdint>
#include <cstring>

namespace qv::rvb::room::design::a1 {

inline double polyCos(double x) {
    constexpr double kTwoOverPi = 6.36619772367581382433e-01;
    constexpr double kPio2a = 1.57079632673412561417e+00;   // first 33 bits of pi / 2
    constexpr double kPio2b = 6.07710050630396597660e-11;   // next 33 bits
    constexpr double kPio2c = 2.02226624879595063154e-21;   // pi / 2 - a - b
    constexpr double kRound = 6755399441055744.0;           // 1.5 x 2^52: adding it rounds to an integer
    const double u = x * kTwoOverPi + kRound;
    const double n = u - kRound;
    std::uint64_t bits;
    std::memcpy(&bits, &u, sizeof bits);
    const std::uint64_t quadrant = bits & 3u;   // n mod 4, also for negative n
    const double r = ((x - n * kPio2a) - n * kPio2b) - n * kPio2c;
    const double z = r * r;
    const double c = 1.0 - 0.5 * z +
                     z * z * (4.16666666666666019037e-02 +
                              z * (-1.38888888888741095749e-03 +
                                   z * (2.48015872894767294178e-05 +
                                        z * (-2.75573143513906633035e-07 + z * (2.08757232129817482790e-09 + z * -1.13596475577881948265e-11)))));
    const double s = r + r * z *
                             (-1.66666666666666324348e-01 +
                              z * (8.33333333332248946124e-03 +
                                   z * (-1.98412698298579493134e-04 +
                                        z * (2.75573137070700676789e-06 + z * (-2.50507602534068634195e-08 + z * 1.58969099521155010221e-10)))));
    // cos(r + n pi/2): c, -s, -c, s.
    const double v = (quadrant & 1u) ? s : c;
    return ((quadrant + 1u) & 2u) ? -v : v;
}

} // namespace qv::rvb::room::design::a1
