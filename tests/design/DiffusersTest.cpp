#include "qv/design/cp/Diffusers.h"

#include <gtest/gtest.h>

namespace qv::rvb::room::design::cp {
namespace {

TEST(Diffusers, DelaysInSamples) {
    using V = std::vector<std::int32_t>;
    EXPECT_EQ(delaysSamples(preDelaysMs(0), 48000.0), (V{16, 24, 38, 58}));
    EXPECT_EQ(delaysSamples(preDelaysMs(1), 48000.0), (V{17, 27, 41, 61}));
    EXPECT_EQ(&preDelaysMs(7), &preDelaysMs(1));   // any non-zero chain is the side chain
    EXPECT_EQ(delaysSamples(preDelaysMs(0), 192000.0), (V{63, 98, 152, 230}));
    // Delays never fall below one sample.
    const double tiny[4] = {0.01, 0.0, -1.0, 0.03};
    EXPECT_EQ(delaysSamples(tiny, 48000.0), (V{1, 1, 1, 1}));
}

TEST(Diffusers, AllpassChainResponse) {
    const std::vector<double> one = allpassChainIR({1}, 0.6, 3);
    ASSERT_EQ(one.size(), 3u);
    EXPECT_DOUBLE_EQ(one[0], -0.6);
    EXPECT_DOUBLE_EQ(one[1], 0.64);
    EXPECT_DOUBLE_EQ(one[2], 0.384);
    EXPECT_TRUE(allpassChainIR({16, 24}, 0.6, 0).empty());

    // An all-pass chain keeps the impulse's energy.
    const std::vector<std::int32_t> d = delaysSamples(preDelaysMs(0), 48000.0);
    const std::vector<double> ir = allpassChainIR(d, 0.6, 24000);
    double e = 0.0;
    for (double v : ir) e += v * v;
    EXPECT_NEAR(e, 1.0, 1e-9);
    EXPECT_NEAR(ir[0], 0.6 * 0.6 * 0.6 * 0.6, 1e-15);
    for (int t = 1; t < 16; ++t) EXPECT_EQ(ir[static_cast<std::size_t>(t)], 0.0) << t;
    // First echo: the shortest stage's delayed path (1 - g^2) through the other three at -g each.
    EXPECT_NEAR(ir[16], 0.64 * -0.216, 1e-15);
}

} // namespace
} // namespace qv::rvb::room::design::cp
