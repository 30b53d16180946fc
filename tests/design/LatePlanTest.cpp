#include "cp/TapLayout.h"

#include "qv/design/LeanPlan.h"
#include "qv/design/cp/S1Cache.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

struct Layout {
    double a, b;
    std::vector<double> ms;
    std::vector<std::int32_t> signs;
};

TEST(LatePlan, TapLayoutTable) {
    const Layout table[] = {
        {20.0, 20.0, {20.0}, {1}},
        {20.0, 20.5, {20.0}, {1}},
        {20.0, 22.0, {20.0, 20.0 + 0.617 * 2.0}, {1, 1}},   // 0.566 ms dropped; b only 0.766 ms after the third
        {20.0, 21.0, {20.0, 21.0}, {1, 1}},                  // b exactly 1 ms after a is kept
        {20.0, 30.0, {20.0, 20.0 + 2.83, 20.0 + 6.17, 30.0}, {1, -1, 1, 1}},
    };
    for (const Layout& l : table) {
        S1Plan p;
        p.fs = 44100.0;
        p.predelayMs = 10.0;
        p.tapFromMs = l.a;
        p.tapToMs = l.b;
        detail::placeTaps(p);
        ASSERT_EQ(p.tapCount, static_cast<std::int32_t>(l.ms.size())) << l.b - l.a;
        for (std::size_t t = 0; t < l.ms.size(); ++t) {
            EXPECT_NEAR(p.tapMs[t], l.ms[t], 1e-12);
            EXPECT_EQ(p.tapSign[t], l.signs[t]);
            EXPECT_EQ(p.tapPos[t], (p.tapMs[t] + 10.0) * 44100.0 / 1000.0 + 1.0);
            EXPECT_EQ(p.rowM[t], voicing::kRowM[t]);
            EXPECT_EQ(p.rowS[t], voicing::kRowS[t]);
        }
        for (std::size_t t = l.ms.size(); t < 4; ++t) EXPECT_EQ(p.tapMs[t], 0.0);
    }
}

TEST(LatePlan, PredelayRules) {
    const auto message = [](double fs, double ms) -> std::string {
        try {
            detail::wholeSamplePredelay(fs, ms);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    };
    // Multiples of 48 kHz need whole samples.
    EXPECT_EQ(message(48000.0, 10.01), "non-integer predelay at fs");
    EXPECT_EQ(message(96000.0, 10.0 + 1.0 / 192.0), "non-integer predelay at fs");
    EXPECT_EQ(detail::wholeSamplePredelay(48000.0, 10.0), 10.0);
    EXPECT_EQ(detail::wholeSamplePredelay(48000.0, 10.0 + 1.0 / 48.0), 10.0 + 1.0 / 48.0);
    EXPECT_EQ(detail::wholeSamplePredelay(192000.0, 10.0 + 1.0 / 48.0), 10.0 + 1.0 / 48.0);
    // Rates that are not whole kilohertz take any predelay.
    EXPECT_EQ(detail::wholeSamplePredelay(44100.0, 10.01), 10.01);
    EXPECT_EQ(detail::wholeSamplePredelay(22050.0, 1.0 / 48.0), 1.0 / 48.0);
    // Other whole-kilohertz rates round to their own samples, half away from zero (1/48 ms is
    // 2/3 of a sample at 32 kHz).
    EXPECT_DOUBLE_EQ(detail::wholeSamplePredelay(32000.0, 10.0 + 1.0 / 48.0), 321.0 / 32.0);
    EXPECT_DOUBLE_EQ(detail::wholeSamplePredelay(64000.0, 0.0078125), 1.0 / 64.0);   // half a sample up
    EXPECT_DOUBLE_EQ(detail::wholeSamplePredelay(24000.0, 10.0), 10.0);
}

TEST(LeanPlan, KeyRowsAndCorrections) {
    CaseDef c;
    c.decayClass = "short";
    c.sizeClass = "small";
    c.lowDecay = 1.0;
    c.materialOffset = 0.0;
    EXPECT_EQ(keyRow(c), (std::array<double, 9>{1, 1, 0, 1, 0, 0, 1, 0, 1}));
    const double want48[7] = {-0.16105, 0.161289, 0.047846, -0.057121, -0.02439, -0.090669, -0.255337};
    for (std::size_t o = 0; o < 7; ++o) {
        double s = 0.0;
        for (std::size_t k = 0; k < 9; ++k) s += residTable()[0][o][k] * keyRow(c)[k];
        EXPECT_NEAR(s, want48[o], 1e-12) << o;
    }
    c.decayClass = "long";
    c.sizeClass = "large";
    c.lowDecay = 1.5;
    c.materialOffset = -0.15;
    EXPECT_EQ(keyRow(c), (std::array<double, 9>{1, -1, -1, -1, -1, -1, -1, -1, -1}));
    struct Edge {
        double lowDecay, offset;
        std::array<double, 4> cols;   // k5..k8
    };
    for (const Edge& e : {Edge{0.75, 0.05, {0, 1, 0, 1}}, Edge{0.7499, -0.05, {1, 0, 0, 1}}, Edge{NAN, NAN, {-1, -1, 0, 1}},
                          Edge{1.0, 0.0501, {0, 1, 1, 0}}, Edge{1.0, -0.0501, {0, 1, -1, -1}}}) {
        c.lowDecay = e.lowDecay;
        c.materialOffset = e.offset;
        const auto k = keyRow(c);
        EXPECT_EQ((std::array<double, 4>{k[5], k[6], k[7], k[8]}), e.cols) << e.lowDecay << " " << e.offset;
    }
    c.decayClass = "Short";   // compared exactly
    EXPECT_EQ(keyRow(c)[1], -1.0);
}

CaseDef woodRoom() {
    CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    c.decayClass = "mid";
    c.sizeClass = "medium";
    return c;
}

// The default room planned at 48 kHz: the plan's own consistency rules and the corrections that
// leanPlan hands down.
TEST(LatePlan, DefaultRoomPlan) {
    const CaseDef c = woodRoom();
    const sb::SceneModel model = buildSceneT(c);
    const S1Plan p = leanPlan(model, c, 48000.0, residTable(), nullptr, nullptr);
    EXPECT_EQ(p.fs, 48000.0);
    EXPECT_EQ(p.design.delays.size(), 16u);
    EXPECT_EQ(p.tapFromMs, model.frame.order2Ms);
    EXPECT_EQ(p.tapToMs, model.frame.lastReflMs);
    EXPECT_EQ(p.lenMs, model.endMs);
    EXPECT_EQ(p.fitFromMs, model.mixMs);
    EXPECT_EQ(p.predelayPos, 1);
    EXPECT_GE(p.tailFromMs, 50);
    EXPECT_EQ(p.tailFromMs, std::max(50, static_cast<std::int32_t>(std::ceil(3.0 * p.design.maxDelayMs + p.tapToMs - 1e-12))));
    ASSERT_GE(p.tapCount, 1);
    double sum = 0.0;
    for (std::int32_t t = 0; t < p.tapCount; ++t) {
        sum += p.tapWeight[static_cast<std::size_t>(t)];
        EXPECT_EQ(p.tapGain[static_cast<std::size_t>(t)], std::sqrt(p.tapWeight[static_cast<std::size_t>(t)]));
    }
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_GE(p.fitSlack, 0.0);
    EXPECT_LE(p.fitSlack, 4.0);
    EXPECT_LE(p.fitFloor, 0.0);
    EXPECT_GE(p.fitFloor, -1.0);
    EXPECT_TRUE(p.eqErrDb <= 0.02 || p.eqPasses == 4) << p.eqErrDb;
    EXPECT_EQ(p.eqM.size(), 9u);
    EXPECT_EQ(p.eqS.size(), 9u);
    for (std::size_t b = 0; b < 9; ++b) {
        EXPECT_EQ(p.lateEnv[b].size(), static_cast<std::size_t>(p.lenMs));
        if (b >= 7) {
            EXPECT_EQ(p.residGain[b], 1.0);
        }
        EXPECT_GT(p.targetLate[b], 0.0) << b;
        // The first-pass normaliser makes the constant-gain prediction meet the target.
        EXPECT_NEAR(p.bandNorm[b] * p.predLate[b], p.targetLate[b], 1e-9 * p.targetLate[b]) << b;
    }
    // The residual corrections of the 48 kHz row for a "mid", "medium" case.
    CaseDef key = c;
    const auto row = keyRow(key);
    for (std::size_t o = 0; o < 7; ++o) {
        double db = 0.0;
        for (std::size_t k = 0; k < 9; ++k) db += residTable()[0][o][k] * row[k];
        EXPECT_EQ(p.residGain[o], std::pow(10.0, -db / 10.0)) << o;
    }
    EXPECT_EQ(p.bridgeFromMs, static_cast<std::int32_t>(std::ceil(p.tapFromMs - 1e-12)));
    EXPECT_EQ(p.bridgeToMs, std::min(p.bridgeFromMs + 50, p.lenMs));
    EXPECT_EQ(p.leanFiller, p.bridgeSlackMs > 5.0);
    for (const auto& r : p.bridgeResid) {
        ASSERT_EQ(r.size(), static_cast<std::size_t>(p.lenMs));
        for (std::int32_t k = 0; k < p.lenMs; ++k) {
            EXPECT_GE(r[static_cast<std::size_t>(k)], 0.0);
            if (k < p.bridgeFromMs || k >= p.bridgeToMs) {
                EXPECT_EQ(r[static_cast<std::size_t>(k)], 0.0);
            }
        }
    }

    // Through a cache the plan is the same bit for bit.
    S1Cache cache;
    const S1Plan q = leanPlan(model, c, 48000.0, residTable(), &cache, nullptr);
    EXPECT_EQ(q.tapWeight, p.tapWeight);
    EXPECT_EQ(q.lateEnv, p.lateEnv);
    EXPECT_EQ(q.coh, p.coh);
    EXPECT_EQ(q.eqErrDb, p.eqErrDb);

    // Weights handed down from another plan are taken as they are; the fit fields stay 0.
    const std::array<double, 4> given = {0.5, 0.25, 0.5, 0.0};
    const S1Plan r = leanPlan(model, c, 48000.0, residTable(), &cache, &given);
    for (std::size_t t = 0; t < static_cast<std::size_t>(r.tapCount); ++t) EXPECT_EQ(r.tapWeight[t], given[t]);
    EXPECT_EQ(r.fitRows, 0);
    EXPECT_EQ(r.fitIters, 0);
}

// A model that ends before the tail window predicts no tail energy: the tap fit has nothing it
// can normalise, drops every measurement and gives the last tap everything (no division by 0).
TEST(LatePlan, TailWindowPastTheModelEnd) {
    const CaseDef c = woodRoom();
    sb::SceneModel model = buildSceneT(c);
    const std::int32_t end = model.mixMs + 5;
    ASSERT_LT(end, 50);
    model.endMs = end;
    for (auto* curves : {&model.diffuse, &model.earlyEnergy})
        for (auto& v : *curves) v.resize(static_cast<std::size_t>(end));
    for (auto& v : model.diffuseEst) v.resize(static_cast<std::size_t>(end));
    const S1Plan p = leanPlan(model, c, 48000.0, residTable(), nullptr, nullptr);
    ASSERT_GT(p.tapCount, 1);
    ASSERT_FALSE(p.earlyCovers);
    EXPECT_EQ(p.targetLate, Band9{});
    EXPECT_EQ(p.fitRows, 0);
    for (std::size_t t = 0; t < static_cast<std::size_t>(p.tapCount); ++t)
        EXPECT_EQ(p.tapWeight[t], t + 1 == static_cast<std::size_t>(p.tapCount) ? 1.0 : 0.0);
    for (const auto& env : p.lateEnv)
        for (double v : env) EXPECT_EQ(v, 0.0);
}

// Hand-edited scene models of the default room, planned through one cache.
struct EditedModel {
    CaseDef c = woodRoom();
    sb::SceneModel model = buildSceneT(c);
    S1Plan plan() {
        static S1Cache cache;
        return leanPlan(model, c, 48000.0, residTable(), &cache, nullptr);
    }
};

TEST(LatePlan, OneTapTakesEverythingWithoutAFit) {
    EditedModel e;
    e.model.frame.order2Ms = e.model.frame.lastReflMs;   // a reflection window of no length
    const S1Plan p = e.plan();
    ASSERT_EQ(p.tapCount, 1);
    EXPECT_EQ(p.tapWeight, (std::array<double, 4>{1.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(p.tapGain[0], 1.0);
    EXPECT_EQ(p.fitRows, 0);
    EXPECT_EQ(p.fitIters, 0);
}

// When the early reflections carry the diffuse energy at 1 kHz, the last tap takes everything
// and the late field is held 15.3 dB under the diffuse energy from the mixing time on.
TEST(LatePlan, EarlyCoverHoldsTheLateFieldDown) {
    EditedModel e;
    for (std::size_t k = 0; k < e.model.earlyEnergy[3].size(); ++k) e.model.earlyEnergy[3][k] = 2.0 * e.model.diffuse[3][k];
    const S1Plan p = e.plan();
    ASSERT_TRUE(p.earlyCovers);
    ASSERT_EQ(p.tapCount, 4);
    EXPECT_EQ(p.tapWeight, (std::array<double, 4>{0.0, 0.0, 0.0, 1.0}));
    EXPECT_LE(p.lateScale, 1.0);
    EXPECT_GT(p.lateScale, 0.0);
    for (std::size_t b = 0; b < 9; ++b)
        for (auto k = static_cast<std::size_t>(p.fitFromMs); k < static_cast<std::size_t>(p.lenMs); ++k)
            ASSERT_LE(p.lateEnv[b][k], e.model.diffuse[b][k] * 0.029626862588644443 * (1.0 + 1e-12)) << b << " " << k;
}

} // namespace
} // namespace qv::rvb::room::design::cp
