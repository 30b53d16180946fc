#include "qv/engine/ScatterChannel.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

namespace {

using qv::rvb::WaveKernel;
using qv::rvb::room::ScatterChannel;

// A channel's rings and positions, copied whole so that two forms can run side by side.
struct Channel {
    std::vector<float> pre;
    std::array<std::vector<float>, ScatterChannel::kSections> rings;
    ScatterChannel c;

    Channel(int preLength, std::array<int, 4> const& lengths, unsigned seed) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        pre.resize(static_cast<std::size_t>(std::max(preLength, 1)));
        for (float& v : pre) v = u(rng);
        c.preLength = preLength;
        for (int s = 0; s < ScatterChannel::kSections; ++s) {
            rings[s].resize(static_cast<std::size_t>(lengths[s]));
            for (float& v : rings[s]) v = u(rng);
            c.lengths[s] = lengths[s];
            c.positions[s] = lengths[s] / 3;
        }
        c.prePosition = preLength / 2;
        point();
    }
    Channel(Channel const& o) : pre(o.pre), rings(o.rings), c(o.c) { point(); }
    Channel& operator=(Channel const&) = delete;

    void point() {
        c.pre = pre.data();
        for (int s = 0; s < ScatterChannel::kSections; ++s) c.rings[s] = rings[s].data();
    }
    // Runs one span, advancing the pre-delay as the unit does.
    void run(float* feed, float* out, int n, WaveKernel k) {
        qv::rvb::room::scatterChannel(c, feed, out, n, 0.6f, 1e-30f, k);
        if (c.preLength > 0) c.prePosition = (c.prePosition + n) % c.preLength;
    }
};

bool sameBits(std::vector<float> const& a, std::vector<float> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The eight-wide form gives the section-after-section form's bits (outputs and every ring, and
// the positions) over spans of odd lengths, for rings shorter and longer than a span, with and
// without a pre-delay, and through a stretch of inputs tiny enough for the flush to matter.
TEST(ScatterChannel, EightWideFormGivesTheSectionBySectionBits) {
    if (!qv::rvb::runs(WaveKernel::eight)) GTEST_SKIP() << "no AVX2";
    struct Case {
        int pre;
        std::array<int, 4> lengths;
    } const cases[] = {
        {0, {113, 337, 59, 241}},   // no pre-delay, rings longer than most spans
        {96, {113, 337, 59, 241}},  // the longest pre-delay at 48 kHz
        {5, {1, 3, 7, 200}},        // rings far shorter than a span: many runs per span
        {1, {128, 128, 64, 8}},     // ends that meet the vector steps
    };
    int const spans[] = {1, 3, 31, 128, 4, 127, 2, 64, 33, 8};
    for (Case const& cs : cases) {
        SCOPED_TRACE(testing::Message() << "pre " << cs.pre << ", first ring " << cs.lengths[0]);
        Channel eight(cs.pre, cs.lengths, 5), plain = eight;
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        for (int b = 0; b < 40; ++b) {
            int const n = spans[b % std::size(spans)];
            std::vector<float> feed(static_cast<std::size_t>(n));
            // A stretch of tiny inputs fills the rings with values the flush then zeroes.
            bool const tiny = b >= 12 && b < 34;
            for (float& v : feed) v = tiny ? 1e-31f * u(rng) : u(rng);
            std::vector<float> outEight(feed.size()), outPlain(feed.size());
            for (std::size_t i = 0; i < feed.size(); ++i) outEight[i] = outPlain[i] = u(rng);
            std::vector<float> feedEight = feed, feedPlain = feed;
            eight.run(feedEight.data(), outEight.data(), n, WaveKernel::eight);
            plain.run(feedPlain.data(), outPlain.data(), n, WaveKernel::four);
            ASSERT_TRUE(sameBits(outEight, outPlain)) << "span " << b;
            ASSERT_TRUE(sameBits(eight.pre, plain.pre)) << "span " << b;
            for (int s = 0; s < ScatterChannel::kSections; ++s) {
                ASSERT_TRUE(sameBits(eight.rings[s], plain.rings[s])) << "span " << b << ", section " << s;
                ASSERT_EQ(eight.c.positions[s], plain.c.positions[s]) << "span " << b << ", section " << s;
            }
        }
    }
}

} // namespace
