// The band check's vectorised energy recursion against one lane at a time, as written: the same
// bits whatever vector width the processor picks, for line sets that do and do not allow
// interleaved steps.

#include "cp/EnergyRecursion.h"

#include <gtest/gtest.h>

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

} // namespace
} // namespace qv::rvb::room::design::cp::detail
