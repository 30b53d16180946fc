#include "TestRate.h"
#include "EqTestSupport.h"
#include "qv/engine/Band.h"
#include "qv/engine/DesignBand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace qv {
namespace {

using test::makeBand;

using qv::rvb::test::kFs;

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x)
        v = dist(rng);
    return x;
}

bool sameBytes(Band::BankState const& a, Band::BankState const& b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(BandDesignInto, AcceptsNarrowStableFiltersThatTheControlsReach)
{
    // A 40 Hz notch with Q 40 at 48 kHz has its poles at radius ~0.99993; it is a legitimate
    // setting and must run, or the audio would differ from the drawn curve.
    auto bank = std::make_unique<Band::BankState>();
    BandState const notch = makeBand(5, 40.0, 0.0, 40.0);
    ASSERT_TRUE(Band::designInto(*bank, notch, kFs, 1.0, true));
    BandCoeffs c;
    designBand(notch, kFs, 1.0, c);
    ASSERT_EQ(bank->count, 1);
    EXPECT_EQ(bank->channels[1][0].a2, c.sections[0].a2);

    // The deepest bell cascade at the lowest frequency is accepted too.
    EXPECT_TRUE(Band::designInto(*bank, makeBand(0, 10.0, 30.0, 40.0, 96.0), kFs, 1.0, true));
    EXPECT_EQ(bank->count, 8);
}

TEST(BandDesignInto, RefusesUnstableOrNonFiniteDesignsAndKeepsTheOldFilter)
{
    struct Row
    {
        char const* what;
        BandState band;
        double fs;
    };
    Row const rows[] = {
        {"NaN frequency", makeBand(0, std::numeric_limits<double>::quiet_NaN(), 6.0), kFs},
        {"NaN gain", makeBand(2, 1000.0, std::numeric_limits<double>::quiet_NaN()), kFs},
        {"zero sample rate", makeBand(0, 1000.0, 6.0), 0.0},
        // Poles at radius ~0.9999992: beyond what the band accepts.
        {"notch too close to DC", makeBand(5, 10.0, 0.0, 40.0), 1.0e6},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        auto bank = std::make_unique<Band::BankState>();
        ASSERT_TRUE(Band::designInto(*bank, makeBand(0, 500.0, 6.0, 1.0), kFs, 1.0, true));
        bank->channels[0][0].s1 = 0.125; // a running filter's state
        auto const before = std::make_unique<Band::BankState>(*bank);
        EXPECT_FALSE(Band::designInto(*bank, row.band, row.fs, 1.0, true));
        EXPECT_TRUE(sameBytes(*bank, *before));
    }
}

TEST(BandDesignInto, EmptyDesignMakesTheBankTransparent)
{
    auto bank = std::make_unique<Band::BankState>();
    ASSERT_TRUE(Band::designInto(*bank, makeBand(0, 500.0, 6.0, 1.0), kFs, 1.0, true));
    ASSERT_TRUE(Band::designInto(*bank, makeBand(0, 500.0, 0.0, 1.0, 48.0, 0.5, 3), kFs, 1.0, false));
    EXPECT_EQ(bank->count, 0);
    EXPECT_EQ(bank->placement, 3);

    std::vector<float> L = noise(64, 1), R = noise(64, 2);
    std::vector<float> const L0 = L, R0 = R;
    Band::runBank(*bank, L.data(), R.data(), 64);
    EXPECT_EQ(L, L0);
    EXPECT_EQ(R, R0);
}

// Runs a +9 dB bell at `placement` over a block and returns both channels.
struct Placed
{
    std::vector<float> L, R;
};

Placed runPlaced(int placement, std::vector<float> L, std::vector<float> R, bool mono = false)
{
    auto bank = std::make_unique<Band::BankState>();
    EXPECT_TRUE(Band::designInto(*bank, makeBand(0, 2000.0, 9.0, 1.0, 12.0, 0.5, placement), kFs, 1.0, true));
    Band::runBank(*bank, L.data(), mono ? nullptr : R.data(), static_cast<int>(L.size()));
    return {L, R};
}

TEST(BandRunBank, PlacementsChooseWhatIsFiltered)
{
    std::vector<float> const x = noise(256, 7);
    std::vector<float> const y = noise(256, 8);
    Placed const stereo = runPlaced(0, x, y);
    EXPECT_NE(stereo.L, x);
    EXPECT_NE(stereo.R, y);

    Placed const left = runPlaced(1, x, y);
    EXPECT_EQ(left.L, stereo.L);
    EXPECT_EQ(left.R, y);

    Placed const right = runPlaced(2, x, y);
    EXPECT_EQ(right.L, x);
    EXPECT_EQ(right.R, stereo.R);

    // Identical channels: a mid band filters both alike, as a stereo band would;
    // a side band has nothing to filter and leaves them bit for bit.
    Placed const stereoSame = runPlaced(0, x, x);
    Placed const mid = runPlaced(3, x, x);
    EXPECT_EQ(mid.L, mid.R);
    for (std::size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(mid.L[i], stereoSame.L[i], 1e-6f) << "sample " << i;
    Placed const side = runPlaced(4, x, x);
    EXPECT_EQ(side.L, x);
    EXPECT_EQ(side.R, x);

    // Opposite channels are pure side: the side band filters them, the mid band does not.
    std::vector<float> negX = x;
    for (float& v : negX)
        v = -v;
    Placed const sideOnly = runPlaced(4, x, negX);
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_NEAR(sideOnly.L[i], stereoSame.L[i], 1e-6f) << "sample " << i;
        ASSERT_EQ(sideOnly.R[i], -sideOnly.L[i]) << "sample " << i;
    }
    Placed const midOnSide = runPlaced(3, x, negX);
    EXPECT_EQ(midOnSide.L, x);

    // Without a right channel every placement filters the left one as stereo would.
    for (int placement : {1, 2, 3, 4})
        EXPECT_EQ(runPlaced(placement, x, y, true).L, stereo.L) << "placement " << placement;
}

TEST(BandProcessFused, EqualsBandAfterBandBitForBit)
{
    // Placements mixed; runs of stereo bands of one to four sections in all, broken where the
    // next band would pass four or is not stereo; a stereo band too long for a run; a band that
    // designs to nothing; the room's own tone (low cut, bell, high shelf). Chunks of a full
    // control interval and shorter ones, so the runs' first and last steps meet short blocks.
    struct Case
    {
        char const* name;
        std::vector<BandState> bands;
    };
    std::vector<Case> const cases = {
        {"mixed placements",
         {makeBand(0, 100.0, 6.0, 2.0, 12.0, 0.5, 0), makeBand(3, 40.0, 0.0, 0.7, 36.0, 0.5, 3),
          makeBand(2, 6000.0, -4.0, 0.7, 12.0, 0.7, 4), makeBand(5, 1000.0, 0.0, 8.0, 12.0, 0.5, 1),
          makeBand(6, 3000.0, 0.0, 2.0, 24.0, 0.5, 2)}},
        {"room tone", {makeBand(3, 139.1, 0.0, 0.685, 12.0), makeBand(0, 327.1, -2.5, 1.087), makeBand(2, 7575.3, -3.14, 0.71)}},
        {"runs broken at four sections and by a side band",
         {makeBand(0, 200.0, 4.0, 1.0), makeBand(3, 60.0, 0.0, 0.7, 36.0), makeBand(0, 900.0, -3.0, 3.0),
          makeBand(4, 9000.0, 0.0, 0.7, 24.0), makeBand(0, 2500.0, 5.0, 0.5, 12.0, 0.5, 4), makeBand(0, 5000.0, -6.0, 4.0)}},
        {"a stereo band longer than a run, an empty band",
         {makeBand(0, 300.0, 3.0, 1.0), makeBand(3, 50.0, 0.0, 0.7, 96.0), makeBand(0, 1000.0, 0.0, 1.0),
          makeBand(0, 4000.0, -2.0, 2.0)}},
    };
    for (auto const& c : cases)
    {
        for (int const chunk : {32, 7, 1})
        {
            SCOPED_TRACE(std::string(c.name) + ", chunks of " + std::to_string(chunk));
            int const bands = static_cast<int>(c.bands.size());
            auto fused = std::make_unique<std::array<Band, 8>>();
            auto serial = std::make_unique<std::array<Band, 8>>();
            Band* pointers[8];
            for (int b = 0; b < bands; ++b)
            {
                ASSERT_TRUE(Band::designInto((*fused)[b].banks[0], c.bands[static_cast<std::size_t>(b)], kFs, 1.0, true));
                (*serial)[b] = (*fused)[b];
                pointers[b] = &(*fused)[b];
            }

            int const length = 32 * 20;
            std::vector<float> fl = noise(length, 3), fr = noise(length, 4);
            std::vector<float> sl = fl, sr = fr;
            for (int start = 0; start < length; start += chunk)
            {
                int const m = std::min(chunk, length - start);
                Band::processFused(pointers, bands, fl.data() + start, fr.data() + start, m);
                for (int b = 0; b < bands; ++b)
                    (*serial)[b].process(sl.data() + start, sr.data() + start, m);
            }
            EXPECT_EQ(fl, sl);
            EXPECT_EQ(fr, sr);
            for (int b = 0; b < bands; ++b)
                EXPECT_TRUE(sameBytes((*fused)[b].banks[0], (*serial)[b].banks[0])) << "band " << b;
        }
    }
}

TEST(BandRecover, NonFiniteStateResetsTheBandButKeepsItsDesign)
{
    auto band = std::make_unique<Band>();
    BandState const bell = makeBand(0, 500.0, 6.0, 1.0);
    ASSERT_TRUE(Band::designInto(band->banks[1], bell, kFs, 1.0, true));
    band->keys[1] = Band::DesignKey{true, bell, kFs, 1.0};
    band->activeBank = 1;

    std::vector<float> L = noise(32, 5), R = noise(32, 6);
    L[3] = std::numeric_limits<float>::quiet_NaN();
    band->process(L.data(), R.data(), 32);
    band->recoverIfNonFinite();

    EXPECT_EQ(band->activeBank, 0);
    EXPECT_EQ(band->fadeMode, Band::kFadeNone);
    for (auto const& bank : band->banks)
        for (auto const& channel : bank.channels)
            for (auto const& s : channel)
                ASSERT_TRUE(s.s1 == 0.0 && s.s2 == 0.0);
    EXPECT_EQ(band->banks[1].count, 1);
    EXPECT_TRUE(band->keys[1].matches(bell, kFs, 1.0));

    // A finite band is left alone.
    ASSERT_TRUE(Band::designInto(band->banks[0], bell, kFs, 1.0, true));
    std::vector<float> M = noise(32, 9);
    band->process(M.data(), M.data(), 32);
    double const state = band->banks[0].channels[0][0].s1;
    band->recoverIfNonFinite();
    EXPECT_EQ(band->banks[0].channels[0][0].s1, state);
}

TEST(BandDesignKey, MatchesOnlyIdenticalSettings)
{
    BandState const bell = makeBand(0, 500.0, 6.0, 1.0);
    Band::DesignKey const key{true, bell, kFs, 1.0};
    EXPECT_TRUE(key.matches(bell, kFs, 1.0));
    EXPECT_FALSE((Band::DesignKey{false, bell, kFs, 1.0}.matches(bell, kFs, 1.0)));
    EXPECT_FALSE(key.matches(bell, 44100.0, 1.0));
    EXPECT_FALSE(key.matches(bell, kFs, 0.5));
    BandState moved = bell;
    moved.freqHz = std::nextafter(500.0, 1000.0);
    EXPECT_FALSE(key.matches(moved, kFs, 1.0));
    BandState bypassed = bell;
    bypassed.bypass = true;
    EXPECT_FALSE(key.matches(bypassed, kFs, 1.0));

    BandState nan = bell;
    nan.q = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE((Band::DesignKey{true, nan, kFs, 1.0}.matches(nan, kFs, 1.0)));
}

} // namespace
} // namespace qv
