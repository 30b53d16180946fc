// Full designs over the factory rooms and the long-decay extreme at the host rates: every record
// valid, sound and within capacity, the same bytes with and without the design cache and on a
// second run, the rules that tie the late block to the case and to the 48 kHz plan, and the tail
// predicted without designing; and the default room at every rate around 22.05 kHz.

#include "DesignCases.h"

#include "qv/design/DesignRoom.h"
#include "qv/design/DesignTail.h"
#include "qv/design/EarlyDesign.h"
#include "qv/design/RecordSoundness.h"
#include "qv/design/LeanPlan.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qv::rvb::room {
namespace {

using design::testing::NamedCase;

// Filled with a byte of its own: designRoom must write every byte, padding included.
std::unique_ptr<RoomDesignRT> blank(int fill) {
    auto r = std::make_unique<RoomDesignRT>();
    std::memset(static_cast<void*>(r.get()), fill, sizeof(RoomDesignRT));
    return r;
}

bool sameBytes(const RoomDesignRT& a, const RoomDesignRT& b) { return std::memcmp(&a, &b, sizeof(RoomDesignRT)) == 0; }

void expectWithinCapacity(const RoomDesignRT& r) {
    const LateLoad& L = r.late;
    EXPECT_GE(r.early.laneCount, 0);
    EXPECT_LE(r.early.laneCount, EarlyLoad::kMaxLanes);
    EXPECT_LE(r.direct.tapCount, DirectLoad::kMaxTaps);
    EXPECT_GE(L.tapCount, 1);
    EXPECT_LE(L.tapCount, LateLoad::kMaxTaps);
    EXPECT_LE(L.eqMidCount, LateLoad::kMaxEqStages);
    EXPECT_LE(L.eqSideCount, LateLoad::kMaxEqStages);
    EXPECT_LE(L.fdn.stages, Fdn16Coefs::kMaxStages);
    EXPECT_GE(L.fdn.stages, 2);
    EXPECT_LE(L.cohEdgeCount, LateLoad::kMaxCohEdges);
    EXPECT_EQ(L.cohBandCount, L.cohEdgeCount + 1);
    for (std::int32_t n : L.pulseCount) {
        EXPECT_GE(n, 0);
        EXPECT_LE(n, LateLoad::kMaxPulses);
        if (!L.bridgeOn) {
            EXPECT_EQ(n, 0);
        }
    }
    for (std::size_t l = 0; l < 16; ++l) EXPECT_GE(L.fdn.delay[l], 2);
}

class DesignTable : public ::testing::TestWithParam<std::size_t> {};

TEST_P(DesignTable, RecordsAtTheHostRates) {
    const NamedCase nc = design::testing::designCases()[GetParam()];
    SCOPED_TRACE(nc.name);
    const design::cp::CaseDef& c = nc.c;
    std::array<float, 4> gains48{};
    for (double fs : {48000.0, 44100.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(fs);
        auto direct = blank(0x3C), cold = blank(0xC3), warm = blank(0x5A);
        std::string err;
        ASSERT_TRUE(designRoom(c, fs, {}, *direct, &err, nullptr)) << err;
        design::cp::S1Cache cache;
        ASSERT_TRUE(designRoom(c, fs, {}, *cold, &err, &cache));
        // Another rate plans at 48 kHz first and warms the cache for its own rate.
        const std::size_t plans = fs == 48000.0 ? 1 : 2;
        ASSERT_EQ(cache.designKeys().size(), plans);
        ASSERT_EQ(cache.unitKeys().size(), plans);
        EXPECT_EQ(cache.designKeys().front().fs, fs);
        EXPECT_EQ(cache.designKeys().back().fs, 48000.0);
        EXPECT_EQ(cache.unitKeys().front().fs, fs);
        EXPECT_EQ(cache.coherenceKeys().size(), 1u);
        ASSERT_TRUE(designRoom(c, fs, {}, *warm, &err, &cache));
        EXPECT_TRUE(sameBytes(*direct, *cold));
        EXPECT_TRUE(sameBytes(*direct, *warm));

        const RoomDesignRT& r = *direct;
        EXPECT_TRUE(r.valid);
        EXPECT_TRUE(isSound(r));
        EXPECT_EQ(r.fs, fs);
        EXPECT_EQ(predictTailSeconds(c, fs), tailSeconds(r));
        expectWithinCapacity(r);
        const LateLoad& L = r.late;
        // The ring must hold the latest tap with its interpolation neighbours.
        std::int32_t last = 0;
        for (std::int32_t t = 0; t < L.tapCount; ++t) last = std::max(last, L.tapDelay[static_cast<std::size_t>(t)]);
        EXPECT_EQ(L.predelaySpan, 136 + last + 3);
        // Predelay (whole 48 kHz samples) + the earliest tap, at the rate.
        EXPECT_GE(static_cast<double>(L.tapDelay[0]), std::floor(std::round(c.params.predelayMs * 48.0) / 48.0 * fs / 1000.0));
        const double T = c.params.decay;
        EXPECT_EQ(L.decayRung, T < 0.5 ? 0.5 : T < 1 ? 1.0 : T < 2 ? 2.0 : T < 4 ? 4.0 : 8.000000001);
        EXPECT_GT(L.maxDecayS, 0.0);
        // Every rate uses the tap weights found at 48 kHz.
        if (fs == 48000.0) {
            for (std::size_t t = 0; t < 4; ++t) gains48[t] = std::fabs(L.tapGain[t]);
        } else {
            for (std::size_t t = 0; t < 4; ++t) EXPECT_EQ(std::fabs(L.tapGain[t]), gains48[t]) << t;
        }
    }
}

std::string caseName(const ::testing::TestParamInfo<std::size_t>& p) {
    std::string n = design::testing::designCases()[p.param].name;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
}

INSTANTIATE_TEST_SUITE_P(Cases, DesignTable, ::testing::Range<std::size_t>(0, design::testing::designCases().size()), caseName);

// Rates across the range, including whole-kilohertz rates that are not multiples of 48 kHz,
// with a predelay that is whole at 48 kHz only.
TEST(DesignRates, EveryRateInTheRangeDesigns) {
    design::cp::CaseDef c = design::testing::designCases()[1].c;   // the smallest room: quick
    c.params.predelayMs = 10.0 + 1.0 / 48.0;
    for (double fs : {22050.0, 24000.0, 32000.0, 64000.0, 88200.0, 128000.0, 176400.0}) {
        auto r = blank(0x7E);
        std::string err;
        ASSERT_TRUE(designRoom(c, fs, *r, &err)) << fs << " " << err;
        EXPECT_TRUE(r->valid);
        expectWithinCapacity(*r);
    }
}

// The default room at every host rate from 21950 to 22500 Hz in steps of 10 Hz, where the top model
// band (from 11.3 kHz) lies past Nyquist, and at the common rates: full and early records are
// sound (every value finite, every filter stable). The full design's range starts at 22050 Hz;
// below it the rate is refused, while the early design takes any rate.
class RateTable : public ::testing::TestWithParam<double> {};

TEST_P(RateTable, DefaultRoomRecordsAreSound) {
    const double fs = GetParam();
    const design::cp::CaseDef c = design::testing::designCases()[0].c;
    auto early = std::make_unique<EarlyDesignRT>();
    std::string err;
    ASSERT_TRUE(designEarly(c, fs, {}, *early, &err)) << err;
    EXPECT_TRUE(early->valid);
    EXPECT_TRUE(isSound(*early));

    auto full = blank(0x6B);
    if (fs < 22050.0) {
        EXPECT_THROW(designRoom(c, fs, *full, &err), std::runtime_error);
        return;
    }
    ASSERT_TRUE(designRoom(c, fs, *full, &err)) << err;
    EXPECT_TRUE(full->valid);
    EXPECT_TRUE(isSound(*full));
    expectWithinCapacity(*full);
    EXPECT_EQ(predictTailSeconds(c, fs), tailSeconds(*full));
}

std::vector<double> hostRates() {
    std::vector<double> rates;
    for (int r = 21950; r <= 22500; r += 10) rates.push_back(r);
    for (double r : {24000.0, 32000.0, 44100.0, 47999.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0})
        rates.push_back(r);
    return rates;
}

std::string rateName(const ::testing::TestParamInfo<double>& p) { return std::to_string(static_cast<int>(p.param)) + "Hz"; }

INSTANTIATE_TEST_SUITE_P(HostRates, RateTable, ::testing::ValuesIn(hostRates()), rateName);

// The booth with a 3 s decay: the bridge is on and its pulses lie in the window between the
// earliest second-order reflection and 50 ms later, after the predelay.
TEST(DesignRoom, BridgeOfALongBooth) {
    const design::cp::CaseDef c = design::testing::designCases().back().c;
    auto r = std::make_unique<RoomDesignRT>();
    std::string err;
    ASSERT_TRUE(designRoom(c, 48000.0, *r, &err)) << err;
    const LateLoad& L = r->late;
    ASSERT_TRUE(L.bridgeOn);
    EXPECT_EQ(L.bridgeEqMidCount, 9);
    // The booth's source has no width: no side signal, one silent section.
    EXPECT_EQ(L.bridgeEqSideCount, 1);
    EXPECT_EQ(L.bridgeEqSide[0].b0, 0.0f);
    const design::sb::SceneModel model = design::cp::buildSceneT(c);
    const design::cp::S1Plan plan = design::leanPlan(model, c, 48000.0, design::residTable(), nullptr, nullptr);
    ASSERT_TRUE(plan.leanFiller);
    const std::int64_t lo = plan.predelayPos + static_cast<std::int64_t>(std::ceil(plan.tapFromMs * 48.0 - 1e-9));
    const std::int64_t hi = plan.predelayPos + std::int64_t{48} * plan.bridgeToMs;
    EXPECT_EQ(L.bridgeSpan, hi + 136);
    for (std::size_t list = 0; list < 4; ++list) {
        EXPECT_GT(L.pulseCount[list], 0);
        for (std::size_t i = 0; i < static_cast<std::size_t>(L.pulseCount[list]); ++i) {
            EXPECT_GE(L.pulseDelay[list][i], lo);
            EXPECT_LT(L.pulseDelay[list][i], hi);
            const auto& w = L.pulseWeights[list][i];
            // One sign per pulse; every band that carries energy has the same sign.
            for (float v : w)
                if (v != 0.0f) {
                    EXPECT_EQ(std::signbit(v), std::signbit(w[0] != 0.0f ? w[0] : w[1] != 0.0f ? w[1] : w[2]));
                }
        }
    }
}

} // namespace
} // namespace qv::rvb::room
