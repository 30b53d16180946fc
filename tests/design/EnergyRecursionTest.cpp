// The band check's vectorised energy recursion against one lane at a time, as written: the same
// bits whatever vector width the processor picks, for line sets that do and do not allow
// interleaved steps.

#include "cp/EnergyRecursion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qv::rvb::room::design::cp::detail {
namespace {

constexpr std::size_t L = kRecursionLanes;

std::vector<double> plainRecursion(const std::vector<double>& a, const std::vector<std::size_t>& dd, std::size_t nD, double invK) {
    std::vector<double> o(nD * L);
    for (std::size_t l = 0; l < L; ++l) {
        std::vector<double> e(nD);
        for (std::size_t s = 0; s < nD; ++s) {
            double acc = s == 0 ? 1.0 : 0.0, out = 0.0;
            for (std::size_t k = 0; k < dd.size(); ++k) {
                if (s < dd[k]) continue;
                acc += a[k * L + l] * e[s - dd[k]];
                out += e[s - dd[k]];
            }
            e[s] = acc;
            o[s * L + l] = invK * out;
        }
    }
    return o;
}

TEST(EnergyRecursion, SameBitsAsOneLaneAtATime) {
    struct Case {
        std::vector<std::size_t> dd;
        std::size_t nD;
    };
    const Case cases[] = {
        {{97, 104, 113, 121, 130, 141, 151, 163, 176, 189, 204, 220, 237, 255, 275, 296}, 3001},   // 16 lines
        {{1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597}, 2500},              // shortest delays 1 and 2
        {{40, 41, 57}, 999},                                                                      // three lines
        {{300, 310}, 200},                                                                        // shorter than a delay
    };
    std::uint32_t r = 7;
    for (const Case& c : cases) {
        const std::size_t K = c.dd.size();
        std::vector<double> a(K * L);
        for (double& v : a) {
            r = r * 1664525u + 1013904223u;
            v = (0.5 + 0.5 * static_cast<double>(r) / 4294967296.0) / static_cast<double>(K);
        }
        const double invK = 1.0 / static_cast<double>(K);
        std::vector<double> e(c.nD * L), o(c.nD * L);
        energyRecursion(a, c.dd, c.nD, invK, e.data(), o.data());
        const std::vector<double> plain = plainRecursion(a, c.dd, c.nD, invK);
        EXPECT_EQ(std::memcmp(o.data(), plain.data(), o.size() * sizeof(double)), 0) << "lines " << K << ", steps " << c.nD;
    }
}


// The float form: every instruction set's path gives the same bits (sums, early stop), the sums
// follow the double recursion, and an early stop drops no more than it promised.
TEST(EnergyRecursion, FloatFormAgreesAcrossPathsAndWithDouble) {
    constexpr std::size_t F = kFloatLanes;
    struct Case {
        std::vector<std::size_t> dd;
        std::size_t nD;
        double lossDb;   // per line and pass, at the first lane; later lanes lose more
    };
    const Case cases[] = {
        {{97, 104, 113, 121, 130, 141, 151, 163, 176, 189, 204, 220, 237, 255, 275, 296}, 30001, 2.0},   // 16 lines, long
        {{1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597}, 2500, 0.1},              // shortest delays 1 and 2
        {{40, 41, 57}, 9999, 2.0},                                                                  // three lines, to subnormals
        {{300, 310}, 203, 0.5},                                                                     // shorter than a delay
    };
    std::uint32_t r = 11;
    const auto uniform = [&r] {
        r = r * 1664525u + 1013904223u;
        return static_cast<double>(r) / 4294967296.0;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "lines " << c.dd.size() << ", steps " << c.nD);
        const std::size_t K = c.dd.size(), n8 = (c.nD + 7) / 8 * 8;
        std::vector<float> a(K * F);
        double v[F];
        for (std::size_t l = 0; l < F; ++l) {
            v[l] = 0.1 + uniform();
            for (std::size_t k = 0; k < K; ++k)
                a[k * F + l] = static_cast<float>(std::pow(10.0, -c.lossDb * (1.0 + 0.3 * static_cast<double>(l) + 0.2 * uniform()) / 10.0) /
                                                  static_cast<double>(K));
        }
        // Plain double recursion, one lane at a time.
        std::vector<double> plain(n8, 0.0);
        for (std::size_t l = 0; l < F; ++l) {
            std::vector<double> e(n8);
            for (std::size_t s = 0; s < n8; ++s) {
                double acc = s == 0 ? 1.0 : 0.0;
                for (std::size_t k = 0; k < K; ++k)
                    if (s >= c.dd[k]) acc += static_cast<double>(a[k * F + l]) * e[s - c.dd[k]];
                e[s] = acc;
                plain[s] += v[l] * acc;
            }
        }
        for (double eps : {0.0, 1e-13}) {
            SCOPED_TRACE(::testing::Message() << "tail " << eps);
            std::vector<double> best(n8, 0.0);
            const std::size_t steps = weightedEnergy(a, v, c.dd, c.nD, eps, best.data());
            for (int isa = 0; isa < static_cast<int>(bestIsa()); ++isa) {
                std::vector<double> w(n8, 0.0);
                EXPECT_EQ(weightedEnergy(a, v, c.dd, c.nD, eps, w.data(), static_cast<Isa>(isa)), steps) << "path " << isa;
                EXPECT_EQ(std::memcmp(w.data(), best.data(), n8 * sizeof(double)), 0) << "path " << isa;
            }
            // Only the long runs decay far enough to stop.
            if (eps == 0.0 || c.nD < 9999) {
                EXPECT_EQ(steps, n8);
            } else {
                EXPECT_LT(steps, c.nD / 2);
            }
            double kept = 0.0, dropped = 0.0;
            for (std::size_t s = 0; s < n8; ++s) {
                if (s < steps) {
                    EXPECT_NEAR(best[s], plain[s], 1e-5 * plain[s] + 1e-30) << "step " << s;
                    kept += plain[s];
                } else {
                    dropped += plain[s];
                }
            }
            EXPECT_LE(dropped, 1.01 * eps * kept);
        }
    }
}

} // namespace
} // namespace qv::rvb::room::design::cp::detail
