/*
 * Tests cp::maxMin, the weight choice that maximises the smallest weighted row sum. As the tests
 * check it, the function returns the largest value over weight vectors on the simplex of the first
 * n coordinates of the smallest dot product with any row. It writes those weights, zero past n,
 * and optionally reports how many programs it solved. There are hand-made small cases, a traced
 * constraint-generation run, and random problems checked against a grid search over the simplex
 * and for bitwise repeatability.
 */
#include "qv/design/cp/MaxMin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace qv::rvb::room::design::cp {
namespace {

using W = std::array<double, 4>;

TEST(MaxMin, SmallCases) {
    struct Case {
        std::vector<Row4> rows;
        std::int32_t n;
        W weights;
        double result;
    };
    // The third case, with n = 1: all weight goes on coordinate 0, so the result is min(3, 2) = 2.
    const Case cases[] = {
        {{{0.5, 0.2, 0.0, 0.0}}, 2, {1.0, 0.0, 0.0, 0.0}, 0.5},
        {{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}}, 2, {0.5, 0.5, 0.0, 0.0}, 0.5},
        {{{3.0, -9.0, 5.0, 5.0}, {2.0, 9.0, 9.0, 9.0}}, 1, {1.0, 0.0, 0.0, 0.0}, 2.0},
        {{{1.0, 0.0, 0.0, 0.0}, {0.0, 1.0, 0.0, 0.0}, {0.0, 0.0, 1.0, 0.0}, {0.0, 0.0, 0.0, 1.0}}, 4, {0.25, 0.25, 0.25, 0.25}, 0.25},
        // Coordinates beyond n are ignored.
        {{{1.0, 0.0, 100.0, 100.0}, {0.0, 1.0, -100.0, 0.0}}, 2, {0.5, 0.5, 0.0, 0.0}, 0.5},
    };
    for (const Case& c : cases) {
        W w;
        std::int32_t it = -1;
        EXPECT_NEAR(maxMin(c.rows, c.n, w, &it), c.result, 1e-12);
        for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(w[k], c.weights[k], 1e-12) << k;
    }
    W w;
    w.fill(7.0);
    std::int32_t it = -1;
    // With no rows the minimum is over nothing, which gives infinity. The weights become a unit
    // vector at index n - 1, which is 2 here.
    EXPECT_EQ(maxMin({}, 3, w, &it), std::numeric_limits<double>::infinity());
    EXPECT_EQ(w, (W{0.0, 0.0, 1.0, 0.0}));
    EXPECT_EQ(it, -1);   // no program was solved
}

TEST(MaxMin, ConstraintGenerationWorkedExample) {
    // Starts with (0, 2) and (2, 0.5); the first program's optimum violates (1, 1), which joins.
    const std::vector<Row4> rows = {{3.0, 1.0, 0.0, 0.0}, {0.0, 2.0, 0.0, 0.0}, {1.0, 1.0, 0.0, 0.0}, {2.0, 0.5, 0.0, 0.0}};
    W w;
    std::int32_t it = 0;
    EXPECT_NEAR(maxMin(rows, 2, w, &it), 1.0, 1e-12);
    EXPECT_EQ(it, 2);
    EXPECT_NEAR(w[0], 1.0 / 3.0, 1e-12);
    EXPECT_NEAR(w[1], 2.0 / 3.0, 1e-12);

    // Positive scaling scales the result and keeps the weights.
    std::vector<Row4> scaled = rows;
    for (auto& r : scaled)
        for (double& v : r) v *= 37.5;
    W ws;
    // A null iteration pointer is accepted. 1.0 * 37.5 = 37.5.
    EXPECT_NEAR(maxMin(scaled, 2, ws, nullptr), 37.5, 1e-9);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_NEAR(ws[k], w[k], 1e-12);
}

// Many random rows: the answer must be the true max-min (no simplex grid point does better), be
// consistent with its weights, and be reproduced bit for bit.
TEST(MaxMin, RandomProblemsAreOptimal) {
    std::uint32_t state = 12345u;
    // A deterministic integer mixer that gives doubles in [0, 1), so the rows, drawn in [-0.5,
    // 1.5), are the same on every run.
    const auto uniform = [&state] {
        state += 0x6D2B79F5u;
        std::uint32_t t = (state ^ (state >> 15)) * (state | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    };
    for (const std::int32_t n : {2, 3, 4}) {
        std::vector<Row4> rows(400);
        for (auto& r : rows)
            for (double& v : r) v = 2.0 * uniform() - 0.5;
        W w;
        std::int32_t it = 0;
        const double got = maxMin(rows, n, w, &it);
        EXPECT_GT(it, 1);
        double sum = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            EXPECT_GE(w[k], 0.0);
            if (k >= static_cast<std::size_t>(n)) {
                EXPECT_EQ(w[k], 0.0);
            }
            sum += w[k];
        }
        EXPECT_NEAR(sum, 1.0, 1e-12);
        double atW = std::numeric_limits<double>::infinity();
        for (const auto& r : rows) atW = std::min(atW, r[0] * w[0] + r[1] * w[1] + r[2] * w[2] + r[3] * w[3]);
        EXPECT_NEAR(got, atW, 1e-12);

        // A grid over the simplex with step 1/24, where the last used weight takes the remainder.
        // The true optimum can be no worse than the best grid point.
        const int steps = 24;
        double best = -std::numeric_limits<double>::infinity();
        for (int a = 0; a <= steps; ++a)
            for (int b = 0; b <= (n > 2 ? steps - a : 0); ++b)
                for (int c = 0; c <= (n > 3 ? steps - a - b : 0); ++c) {
                    W g{};
                    g[0] = a / double(steps);
                    if (n > 2) g[1] = b / double(steps);
                    if (n > 3) g[2] = c / double(steps);
                    g[static_cast<std::size_t>(n - 1)] = 1.0 - (a + b + c) / double(steps);
                    // For n = 2 the b and c loops run once, so g[1] is set here from g[0].
                    if (n == 2) g[1] = 1.0 - g[0];
                    double m = std::numeric_limits<double>::infinity();
                    for (const auto& r : rows) m = std::min(m, r[0] * g[0] + r[1] * g[1] + r[2] * g[2] + r[3] * g[3]);
                    best = std::max(best, m);
                }
        EXPECT_GE(got, best - 1e-12) << n;

        W again;
        // The same rows must give the same result and weights bit for bit.
        EXPECT_EQ(maxMin(rows, n, again, nullptr), got);
        EXPECT_EQ(again, w);
    }
}

} // namespace
} // namespace qv::rvb::room::design::cp
