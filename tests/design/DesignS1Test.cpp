#include "BandCheckAgreement.h"
#include "LateTestDesigns.h"
#include "cp/ChooseHfT.h"

#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::rvb::room::design::cp {
namespace {

DecayTarget targetOf(const CaseDef& c) {
    return [c](double f) { return tEff(f, c.params.decay, c.lowDecay, c.materialOffset); };
}

TEST(DesignS1, DefaultRoomFields) {
    const CaseDef c;
    const DecayTarget T = targetOf(c);
    const DesignC d = designS1(c.params, 48000.0, T, 20261019);
    EXPECT_EQ(d.delays, (std::vector<std::int32_t>{246, 265, 283, 307, 329, 353, 383, 409, 443, 473, 509, 551, 593, 641, 683, 739}));
    EXPECT_EQ(d.minDelay, 246);
    EXPECT_EQ(d.maxDelayMs, 16);
    EXPECT_EQ(d.fs, 48000.0);
    EXPECT_EQ(d.designFs, 48000.0);
    EXPECT_EQ(d.seed, 20261019u);
    EXPECT_EQ(d.injection, std::vector<double>{1.0});
    ASSERT_EQ(d.lines.size(), 16u);
    for (const att::LineFit& l : d.lines) EXPECT_EQ(l.highCount, d.order);
    // The same call again gives the same bits.
    EXPECT_TRUE(testing::sameDesign(d, designS1(c.params, 48000.0, T, 20261019)));

    // The network decays as the target asks: kappa x T = 6 ln 10 within the check tolerance.
    for (double f : {250.0, 500.0, 1000.0, 2000.0, 4000.0})
        EXPECT_NEAR(kappaOf(d, f) * T(f) / 13.815510557964274, 1.0, 0.1) << f;
    EXPECT_EQ(kappaOf(testing::losslessDesign(d.delays, 48000.0), 1000.0), 0.0);
}

TEST(DesignS1, OtherRatesKeepTheirDelaysAndSeed) {
    const CaseDef c;
    const DesignC d = designS1(c.params, 44100.0, targetOf(c), 7);
    EXPECT_EQ(d.delays, (std::vector<std::int32_t>{226, 243, 263, 281, 301, 325, 349, 379, 407, 437, 467, 503, 541, 587, 631, 677}));
    EXPECT_EQ(d.maxDelayMs, 16);   // ceil(677 / 44.1) = ceil(15.35)
    EXPECT_EQ(d.fs, 44100.0);
    EXPECT_EQ(d.seed, 7u);
}

TEST(ChooseHfT, CutCountControlFlow) {
    const CaseDef c;
    const std::vector<std::int32_t> delays = att::makeDelays(48000.0, {6.0, 7.0, 3.0}, 0.8, 0.15);

    // One cut meets every band: all eight checks run once, in band order.
    detail::CheckLog log;
    std::vector<att::LineFit> lines;
    EXPECT_EQ(detail::chooseHfTLogged(delays, 48000.0, targetOf(c), &lines, &log), 1);
    EXPECT_EQ(log, (detail::CheckLog{{1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}));
    EXPECT_EQ(lines.size(), 16u);

    // A target whose curves are far too short to fall 35 dB fails band 0 at once: the other
    // bands are skipped, two cuts start again from band 0, and three cuts are taken unchecked.
    const DecayTarget unreachable = [](double f) { return f < 20.0 ? 0.05 : 1.0; };
    log.clear();
    EXPECT_EQ(detail::chooseHfTLogged(delays, 48000.0, unreachable, &lines, &log), 3);
    EXPECT_EQ(log, (detail::CheckLog{{1, 0}, {2, 0}}));
    ASSERT_EQ(lines.size(), 16u);
    for (const att::LineFit& l : lines) EXPECT_EQ(l.highCount, 3);
    EXPECT_EQ(chooseHfT(delays, 48000.0, unreachable, nullptr), 3);
}

// The fast band checks against the reference for two small rooms (the full table is a slow test):
// the same verdicts and cut counts, decay times within the stated tolerance.
TEST(ChooseHfT, FastChecksDecideAsTheReference) {
    const CaseDef c;
    EXPECT_LE(testing::expectFastChecksAgree(att::makeDelays(48000.0, {6.0, 7.0, 3.0}, 0.8, 0.15), 48000.0, targetOf(c)),
              testing::kBandDecayTolerance);
    const DecayTarget unreachable = [](double f) { return f < 20.0 ? 0.05 : 1.0; };
    testing::expectFastChecksAgree(att::makeDelays(96000.0, {3.0, 4.0, 2.5}, 0.3, 0.15), 96000.0, unreachable);
}

} // namespace
} // namespace qv::rvb::room::design::cp
