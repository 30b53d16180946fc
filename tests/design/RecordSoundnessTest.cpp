// Sound records: a real design passes, and any one value out of its range or not finite, in any
// part the engine reads, makes the whole record unsound.

#include "DesignCases.h"

#include "qv/design/DesignRoom.h"
#include "qv/design/EarlyDesign.h"
#include "qv/design/RecordSoundness.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace qv::rvb::room {
namespace {

// The NaN is cast to float wherever a float field is faulted; kInf is already a float.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The long booth: its bridge is on, so every block of the record is in use.
const RoomDesignRT& base() {
    // The record is designed once and shared by every use. A failed design is reported but the
    // record is still returned, so the assertion on valid below catches it.
    static const std::unique_ptr<RoomDesignRT> r = [] {
        auto d = std::make_unique<RoomDesignRT>();
        std::string err;
        if (!designRoom(design::testing::designCases().back().c, 48000.0, *d, &err)) ADD_FAILURE() << err;
        return d;
    }();
    return *r;
}

// One named change to a record; the name labels the failure.
struct Fault {
    std::string name;
    std::function<void(RoomDesignRT&)> apply;
};

// Faults of the early and direct parts, shared by both record kinds.
std::vector<std::function<void(EarlyLoad&, DirectLoad&)>> earlyFaults() {
    // Each entry takes both the early and the direct part, so the same list can be applied to a
    // RoomDesignRT and to an EarlyDesignRT. Each entry changes exactly one value.
    return {
        [](EarlyLoad& e, DirectLoad&) { e.lanes[0].gainDry = static_cast<float>(kNaN); },
        [](EarlyLoad& e, DirectLoad&) { e.lanes[1].pole = 1.0f; },
        [](EarlyLoad& e, DirectLoad&) { e.lanes[2].delay = -0.5; },
        [](EarlyLoad& e, DirectLoad&) { e.lanes[0].capsule = 2; },
        [](EarlyLoad& e, DirectLoad&) { e.laneCount = EarlyLoad::kMaxLanes + 1; },
        [](EarlyLoad& e, DirectLoad&) { e.scatterDelays[1][2] = 0; },
        [](EarlyLoad& e, DirectLoad&) { e.allpassGain = -1.0f; },
        [](EarlyLoad& e, DirectLoad&) { e.windowEnd = kNaN; },
        [](EarlyLoad&, DirectLoad& d) { d.taps[0].delay = 0.5; },
        [](EarlyLoad&, DirectLoad& d) { d.taps[0].pole = kInf; },
        [](EarlyLoad&, DirectLoad& d) { d.tapCount = -1; },
    };
}

std::vector<Fault> lateFaults() {
    // The high shelf of the late input equaliser as it came out at 22.05 kHz when its corner lay
    // past Nyquist: every value finite, the stage unstable.
    const SV runaway{76.8341f, -1.41421f, 100.0f, 127.279f, -99.0f, 0.000172538f, 0.0132568f, 1.01858f, 0.0f, 0.0f};
    // Every entry changes one late-network field or the rate. The lambdas are applied to a fresh
    // copy, so faults never combine.
    return {
        {"rate", [](RoomDesignRT& r) { r.fs = kNaN; }},
        {"lane keys", [](RoomDesignRT& r) { r.laneKeyCount = kMaxLaneKeys + 1; }},
        {"tap delay", [](RoomDesignRT& r) { r.late.tapDelay[0] = 0; }},
        {"tap weight", [](RoomDesignRT& r) { r.late.tapWeights[0][3] = kInf; }},
        {"tap count", [](RoomDesignRT& r) { r.late.tapCount = 5; }},
        {"unstable equaliser stage", [=](RoomDesignRT& r) { r.late.eqMid[r.late.eqMidCount - 1] = runaway; }},
        {"equaliser mix", [](RoomDesignRT& r) { r.late.eqSide[0].m1 = static_cast<float>(kNaN); }},
        {"equaliser count", [](RoomDesignRT& r) { r.late.eqSideCount = LateLoad::kMaxEqStages + 1; }},
        {"diffuser delay", [](RoomDesignRT& r) { r.late.diffuserDelay[5] = 0; }},
        {"diffuser gain", [](RoomDesignRT& r) { r.late.diffuserGain = 1.0f; }},
        {"line delay", [](RoomDesignRT& r) { r.late.fdn.delay[3] = 0; }},
        {"line gain", [](RoomDesignRT& r) { r.late.fdn.gain[7] = 1.01f; }},
        {"section feedback", [](RoomDesignRT& r) { r.late.fdn.secFeed[0][2] = 1.0f; }},
        {"section gain", [](RoomDesignRT& r) { r.late.fdn.secDirect[0][9] += 0.5f; }},
        {"stages", [](RoomDesignRT& r) { r.late.fdn.stages = Fdn16Coefs::kMaxStages + 1; }},
        {"injection line", [](RoomDesignRT& r) { r.late.fdn.injectSide[2] = 16; }},
        {"bridge section", [](RoomDesignRT& r) { r.late.bridgeEqMid[0].a2 = 1.0f; }},
        {"bridge edge", [](RoomDesignRT& r) { r.late.bridgeEdges[1] = r.fs / 2.0; }},
        {"pulse weight", [](RoomDesignRT& r) { r.late.pulseWeights[2][0][1] = kInf; }},
        {"pulse count", [](RoomDesignRT& r) { r.late.pulseCount[3] = LateLoad::kMaxPulses + 1; }},
        {"coherence edges", [](RoomDesignRT& r) { r.late.cohEdgeCount = LateLoad::kMaxCohEdges + 1; }},
        {"coherence bands", [](RoomDesignRT& r) { r.late.cohBandCount = r.late.cohEdgeCount + 2; }},
        {"coherence weight", [](RoomDesignRT& r) { r.late.cohCross[0] = static_cast<float>(kNaN); }},
        {"decay", [](RoomDesignRT& r) { r.late.maxDecayS = kNaN; }},
    };
}

// These preconditions make sure the base record uses the bridge, the coherence edges and the
// network stages, so the faults in those blocks fall inside what the soundness check reads.
TEST(RecordSoundness, ADesignIsSoundAndAnyOneFaultIsNot) {
    ASSERT_TRUE(base().valid);
    ASSERT_TRUE(base().late.bridgeOn);
    ASSERT_GT(base().late.cohEdgeCount, 0);
    ASSERT_GT(base().late.fdn.stages, 0);
    EXPECT_TRUE(isSound(base()));
    for (const Fault& f : lateFaults()) {
        // A fresh copy for each fault, so earlier faults do not carry over.
        auto r = std::make_unique<RoomDesignRT>(base());
        f.apply(*r);
        EXPECT_FALSE(isSound(*r)) << f.name;
    }
    auto early = std::make_unique<EarlyDesignRT>();
    ASSERT_TRUE(designEarly(design::testing::designCases().back().c, 48000.0, {}, *early, nullptr));
    EXPECT_TRUE(isSound(*early));
    int k = 0;
    for (const auto& fault : earlyFaults()) {
        auto r = std::make_unique<RoomDesignRT>(base());
        auto e = std::make_unique<EarlyDesignRT>(*early);
        // The same fault is applied to the early and direct parts of both record kinds; each must
        // reject it.
        fault(r->early, r->direct);
        fault(e->early, e->direct);
        EXPECT_FALSE(isSound(*r)) << "early fault " << k;
        EXPECT_FALSE(isSound(*e)) << "early fault " << k;
        ++k;
    }
    // Capacity slots past the counts are not read, so what they hold does not matter.
    auto r = std::make_unique<RoomDesignRT>(base());
    // These write only the last slot of each array. The assertions below confirm the counts stay
    // under capacity, so those slots are outside the read range.
    r->late.eqMid[LateLoad::kMaxEqStages - 1].a3 = static_cast<float>(kNaN);
    r->early.lanes[EarlyLoad::kMaxLanes - 1].pole = 2.0f;
    ASSERT_LT(r->late.eqMidCount, LateLoad::kMaxEqStages);
    ASSERT_LT(r->early.laneCount, EarlyLoad::kMaxLanes);
    EXPECT_TRUE(isSound(*r));
}

} // namespace
} // namespace qv::rvb::room
