/*
 * Checks the control layer between raw parameter values and the room design. snap rounds each
 * continuous design and output field onto its own decimal grid and passes integers and flags
 * through. The position helpers map metres to normalised 0..1 coordinates inside a wall clearance,
 * and back again. caseFor turns design inputs into a named case with clamped selectors, class
 * labels and a material offset, and outputFor converts output controls to engine units. Design
 * equality after snapping is what decides whether a change counts as a redesign.
 */
#include "qv/engine/CaseFor.h"
#include "qv/engine/Controls.h"
#include "qv/engine/Positions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <utility>
#include <limits>

namespace qv::room {
namespace {

TEST(Snap, RoundsEachFieldOnItsGrid)
{
    // Every continuous field gets the same value; its grid shows in the result.
    for (double sign : { 1.0, -1.0 })
    {
        // 1.23456789 sits off every grid, so each field's expected value below shows which scale
        // it is rounded on. The negative pass checks that rounding is symmetric about zero.
        double const v = sign * 1.23456789;
        Controls c;
        auto& d = c.design;
        auto& o = c.output;
        for (double* f : { &d.widthM, &d.depthM, &d.heightM, &d.decayS, &d.lowDecayX, &d.diffusionPct, &d.predelayMs,
                           &d.sourceAcross, &d.sourceDepth, &d.sourceHeight, &d.sourceWidthM, &d.listenerAcross,
                           &d.listenerDepth, &d.listenerHeight, &o.earlyLateDb, &o.stereoPct, &o.directDb, &o.mixPct,
                           &o.outputDb })
            *f = v;
        // Integer selectors are set outside their normal range to show that snap passes them
        // through unchanged; caseFor below is where they get limited.
        d.surfaces = 7;
        d.mic = -2;
        d.law = 9;
        d.inputMono = true;
        o.directOff = false; // snap never recomputes it, whatever the direct level
        o.bypass = true;
        o.postEqOn = false;

        Controls const s = snap(c);
        // There are four grids: 1000 (millimetres) for sizes, source width and predelay; 10000 for
        // the two decay values; 100 for percentages and dB levels; and 100000 for the normalised
        // positions. For example, 1.23456789 * 1000 = 1234.57 rounds to 1235, giving 1.235.
        double const mm = sign * 1.235, tenThousandth = sign * 1.2346, hundredth = sign * 1.23,
                     position = sign * 1.23457;
        auto const& sd = s.design;
        auto const& so = s.output;
        for (auto [got, want] : { std::pair{ sd.widthM, mm }, { sd.depthM, mm }, { sd.heightM, mm },
                                  { sd.sourceWidthM, mm }, { sd.predelayMs, mm }, { sd.decayS, tenThousandth },
                                  { sd.lowDecayX, tenThousandth }, { sd.diffusionPct, hundredth },
                                  { sd.sourceAcross, position }, { sd.sourceDepth, position },
                                  { sd.sourceHeight, position }, { sd.listenerAcross, position },
                                  { sd.listenerDepth, position }, { sd.listenerHeight, position },
                                  { so.earlyLateDb, hundredth }, { so.stereoPct, hundredth }, { so.directDb, hundredth },
                                  { so.mixPct, hundredth }, { so.outputDb, hundredth } })
            EXPECT_DOUBLE_EQ(got, want);
        EXPECT_EQ(sd.surfaces, 7);
        EXPECT_EQ(sd.mic, -2);
        EXPECT_EQ(sd.law, 9);
        EXPECT_TRUE(sd.inputMono);
        // outputMono was never set, so this only shows that snap keeps its default of false.
        EXPECT_FALSE(sd.outputMono);
        EXPECT_FALSE(so.directOff);
        EXPECT_TRUE(so.bypass);
        EXPECT_FALSE(so.postEqOn);
    }
}

TEST(Snap, ExactHalvesRoundAwayFromZeroOnEveryGrid)
{
    // Binary fractions whose scaled value is exactly n + 0.5.
    struct Row
    {
        double value, scale, expected;
    };
    // Each value times its scale is an exact half: 0.0625 * 1000 = 62.5 rounds to 63, giving
    // 0.063. The negated value must give -0.063, which rules out rounding half up and rounding
    // half to even.
    for (Row r : { Row{ 0.0625, 1000.0, 0.063 }, Row{ 0.03125, 10000.0, 0.0313 }, Row{ 0.125, 100.0, 0.13 },
                   Row{ 0.015625, 100000.0, 0.01563 }, Row{ 2.5, 1.0, 3.0 } })
    {
        EXPECT_DOUBLE_EQ(roundToGrid(r.value, r.scale), r.expected) << r.value;
        EXPECT_DOUBLE_EQ(roundToGrid(-r.value, r.scale), -r.expected) << -r.value;
    }
    // The largest double below a half stays below.
    EXPECT_EQ(roundToGrid(0.49999999999999994, 1.0), 0.0);
    EXPECT_EQ(roundToGrid(-0.49999999999999994, 1.0), 0.0);
    // NaN and infinity come back as they went in and are not mapped to a finite number.
    EXPECT_TRUE(std::isnan(roundToGrid(std::nan(""), 1000.0)));
    EXPECT_EQ(roundToGrid(std::numeric_limits<double>::infinity(), 1000.0), std::numeric_limits<double>::infinity());
}

TEST(Snap, JitterBelowTheGridStartsNoRedesign)
{
    Controls a, b;
    // 5.9996 and 6.0004 differ by 0.8 mm, but both round to 6.000 on the millimetre grid, so only
    // the unsnapped designs differ.
    a.design.widthM = 5.9996;
    b.design.widthM = 6.0004;
    EXPECT_FALSE(a.design == b.design);
    EXPECT_TRUE(snap(a).design == snap(b).design);

    // A flag change is not absorbed by any grid, so it still counts as a new design.
    Controls mono = b;
    mono.design.inputMono = true;
    EXPECT_FALSE(snap(mono).design == snap(b).design);

    Controls nan = a;
    nan.design.decayS = std::nan("");
    // Equality follows double comparison, so a NaN field makes a snapped design unequal even to
    // itself.
    EXPECT_FALSE(snap(nan).design == snap(nan).design);
    Controls zero = a, negZero = a;
    zero.design.predelayMs = 0.0;
    negZero.design.predelayMs = -0.0;
    // 0.0 and -0.0 compare equal, so flipping the sign of zero is not a change even before
    // snapping.
    EXPECT_TRUE(zero.design == negZero.design);
}

TEST(Positions, ClearanceAndEdges)
{
    // Only these three points are pinned here. The mappings below use 0.3 m at a 6 m width, at a 7
    // m depth, and for every height shown.
    EXPECT_DOUBLE_EQ(clearanceM(1.0, true), 0.3);
    EXPECT_DOUBLE_EQ(clearanceM(2.0, false), 0.24);
    EXPECT_DOUBLE_EQ(clearanceM(10.0, false), 0.3);

    // Across positions are measured from the room centre, so ±3 m are the walls of a 6 m room.
    // Anything past the clearance clamps to 0 or 1, and the centre maps to 0.5.
    EXPECT_EQ(acrossToNorm(10.0, 6.0), 1.0);  // beyond the right wall
    EXPECT_EQ(acrossToNorm(-10.0, 6.0), 0.0); // beyond the left wall
    EXPECT_EQ(acrossToNorm(0.0, 6.0), 0.5);
    // A width of 0.4 mm rounds to 0 mm and leaves no span between the clearances, so the result is
    // the centre 0.5 whatever the position.
    EXPECT_EQ(acrossToNorm(0.1, 0.0004), 0.5); // rounds to 0 mm: no span
    EXPECT_NEAR(acrossToNorm(0.0002, 0.001), 0.58 / 0.76, 0.00001); // 1 mm still has a span
    // Depth runs the other way: the far wall less its clearance maps to 0, and the near clearance
    // of 0.3 m maps to 1.
    EXPECT_EQ(depthToNorm(7.0 - 0.3, 7.0), 0.0);
    EXPECT_EQ(depthToNorm(0.3, 7.0), 1.0);
    // Heights of 0.6 m or less leave no span between the two 0.3 m clearances, so every z maps to
    // the middle.
    for (double z : { 0.0, 0.3, 5.0 })
    {
        EXPECT_EQ(heightToNorm(z, 0.6), 0.5);
        EXPECT_EQ(heightToNorm(z, 0.3), 0.5);
    }
    // A 3 m height gives a 2.4 m span from 0.3 to 2.7 m, and 1.5 m is its midpoint.
    EXPECT_EQ(heightToNorm(1.5, 3.0), 0.5);
    // Results land on the 0.00001 grid.
    EXPECT_EQ(acrossToNorm(0.123456789, 6.0), roundToGrid(acrossToNorm(0.123456789, 6.0), 100000.0));

    // The inverses limit n and do not test the span.
    EXPECT_DOUBLE_EQ(normToAcross(2.0, 6.0), 3.0 - 0.3);
    EXPECT_DOUBLE_EQ(normToAcross(-1.0, 6.0), -3.0 + 0.3);
    EXPECT_DOUBLE_EQ(normToDepth(0.0, 7.0), 7.0 - 0.3);
    EXPECT_DOUBLE_EQ(normToHeight(1.0, 3.0), 2.7);
    // The span is not checked here: a 0.4 m height gives a span of 0.4 - 0.6 = -0.2, so n = 0.5
    // maps to 0.2 m, below the clearance.
    EXPECT_DOUBLE_EQ(normToHeight(0.5, 0.4), 0.5 * -0.2 + 0.3);
    // Both directions round the extent to 1 mm first.
    EXPECT_DOUBLE_EQ(normToAcross(1.0, 6.0004), normToAcross(1.0, 6.0));
}

TEST(Positions, RoundTripsWithinHalfAGridStepOfTheSpan)
{
    // The widths include values where millimetre rounding matters (2.4999, 19.9996), and each one
    // is also used as a depth.
    for (double w : { 0.5, 2.0, 2.4999, 3.7, 6.0, 19.9996 })
        for (int i = 0; i <= 200; ++i)
        {
            // The clearance and span come from the rounded extent, matching how the mappings
            // derive them.
            double const c = clearanceM(roundToGrid(w, 1000.0), false);
            double const span = roundToGrid(w, 1000.0) - 2.0 * c;
            // Positions sweep the span in 200 steps, with up to 6e-7 of jitter so they fall off
            // the 1e-5 grid. Any position the jitter pushes past the far clearance is skipped.
            double const x = -w / 2.0 + c + span * i / 200.0 + (i % 7) * 1e-7;
            if (x > w / 2.0 - c)
                continue;
            // The norm lands on a 1e-5 grid, so a round trip can lose at most half a step,
            // 0.000005 of the span, plus a little floating-point slack.
            EXPECT_NEAR(normToAcross(acrossToNorm(x, w), w), x, 0.000005 * span + 1e-12) << w << " " << x;
            double const y = c + span * i / 200.0;
            EXPECT_NEAR(normToDepth(depthToNorm(y, w), w), y, 0.000005 * span + 1e-12) << w << " " << y;
        }
    for (double h : { 0.7, 2.1, 3.0, 9.7 })
        for (int i = 0; i <= 100; ++i)
        {
            // Height clearance is 0.3 m at each end, so the span is the rounded height less 0.6.
            double const span = roundToGrid(h, 1000.0) - 0.6;
            double const z = 0.3 + span * i / 100.0 + 3e-7;
            if (z > h - 0.3)
                continue;
            EXPECT_NEAR(normToHeight(heightToNorm(z, h), h), z, 0.000005 * span + 1e-12) << h << " " << z;
        }
}

TEST(CaseFor, NamesClassesAndOffsets)
{
    struct Row
    {
        std::int32_t surfaces, mic, law;
        char const *surface, *receiver, *lawName;
        double offset;
    };
    // Out-of-range selectors act like the nearest valid one. Surfaces 7 acts as 3 and -1 as 0, mic
    // 5 as 1 and -3 as 0, law 9 as 2 and -1 as 0. Only masonry and treated surfaces move the
    // material offset, by +0.15 and -0.15.
    for (Row r : { Row{ 0, 0, 1, "timber", "near", "gentle", 0.0 },
                   Row{ 1, 1, 0, "plaster", "coincident", "physical", 0.0 },
                   Row{ 2, 0, 2, "masonry", "near", "constant", 0.15 },
                   Row{ 3, 0, 1, "treated", "near", "gentle", -0.15 },
                   Row{ 7, 5, 9, "treated", "coincident", "constant", -0.15 },
                   Row{ -1, -3, -1, "timber", "near", "physical", 0.0 } })
    {
        DesignInputs in;
        in.surfaces = r.surfaces;
        in.mic = r.mic;
        in.law = r.law;
        auto const c = caseFor(in);
        EXPECT_EQ(c.params.surface, r.surface) << r.surfaces;
        EXPECT_EQ(c.params.mic, r.receiver) << r.mic;
        EXPECT_EQ(c.params.law, r.lawName) << r.law;
        EXPECT_EQ(c.materialOffset, r.offset) << r.surfaces;
    }

    struct ClassRow
    {
        double decay, w, d, h;
        char const *decayClass, *sizeClass;
    };
    // The rows straddle each threshold. Decay below 0.5 s is short, and 2 s or more is long.
    // Volume 59.88 m³ is small, 60 is medium, 599.4 is medium and 600 is large. A NaN decay is
    // classed long.
    for (ClassRow r : { ClassRow{ 0.4999, 3, 4, 4.99, "short", "small" }, ClassRow{ 0.5, 3, 4, 5, "mid", "medium" },
                        ClassRow{ 1.9999, 10, 6, 9.99, "mid", "medium" }, ClassRow{ 2.0, 10, 6, 10, "long", "large" },
                        ClassRow{ std::nan(""), 2, 2, 2, "long", "small" } })
    {
        DesignInputs in;
        in.decayS = r.decay;
        in.widthM = r.w;
        in.depthM = r.d;
        in.heightM = r.h;
        auto const c = caseFor(in);
        EXPECT_EQ(c.decayClass, r.decayClass) << r.decay;
        EXPECT_EQ(c.sizeClass, r.sizeClass) << r.w * r.d * r.h;
    }
}

TEST(CaseFor, CopiesTheSceneAsItIs)
{
    DesignInputs in;
    in.widthM = 8.123;
    in.depthM = 9.5;
    in.heightM = 3.3;
    in.decayS = 1.25;
    in.lowDecayX = 1.7;
    in.diffusionPct = 55.5;
    in.predelayMs = 12.5;
    in.sourceAcross = 0.1;
    in.sourceDepth = 0.2;
    in.sourceHeight = 0.3;
    in.sourceWidthM = 2.5;
    in.listenerAcross = 0.4;
    in.listenerDepth = 0.5;
    in.listenerHeight = 0.6;
    in.inputMono = true;
    auto const c = caseFor(in);
    // Name and origin are fixed labels, and lowDecayX goes onto the case itself rather than into
    // params.
    EXPECT_EQ(c.name, "room");
    EXPECT_EQ(c.origin, "plugin");
    EXPECT_EQ(c.lowDecay, 1.7);
    auto const& p = c.params;
    EXPECT_EQ(p.width, 8.123);
    EXPECT_EQ(p.depth, 9.5);
    EXPECT_EQ(p.height, 3.3);
    EXPECT_EQ(p.decay, 1.25);
    EXPECT_EQ(p.diffusion, 55.5);
    EXPECT_EQ(p.predelayMs, 12.5);
    EXPECT_EQ(p.sourceX, 0.1);
    EXPECT_EQ(p.sourceY, 0.2);
    EXPECT_EQ(p.sourceZ, 0.3);
    EXPECT_EQ(p.sourceWidth, 2.5);
    EXPECT_EQ(p.listenerX, 0.4);
    EXPECT_EQ(p.listenerY, 0.5);
    EXPECT_EQ(p.listenerZ, 0.6);
    // inputMono selects a mono input. outputMono stays at its default, giving stereo outputs.
    EXPECT_EQ(p.inputs, "mono");
    EXPECT_EQ(p.outputs, "stereo");

    // The default inputs are the default scene.
    EXPECT_EQ(caseFor(DesignInputs{}).params, rvb::room::design::a1::Params{});
}

TEST(OutputFor, MapsUnitsAndSilencesAnOffDirectSound)
{
    OutputInputs in;
    in.earlyLateDb = -3.5;
    in.stereoPct = 150.0;
    in.directDb = -12.0;
    in.directOff = true;
    in.mixPct = 40.0;
    in.outputDb = 6.0;
    in.bypass = true;
    in.postEqOn = false;
    // Percentages become fractions (150 gives 1.5, 40 gives 0.4), dB levels pass straight through,
    // and the wet trim comes out at 0 dB for these inputs.
    auto o = outputFor(in);
    EXPECT_EQ(o.earlyLateDb, -3.5);
    EXPECT_EQ(o.wetTrimDb, 0.0);
    EXPECT_DOUBLE_EQ(o.stereo, 1.5);
    // directOff overrides the level with minus infinity dB, silencing the direct path; clearing it
    // restores the -12 dB level.
    EXPECT_EQ(o.directDb, -std::numeric_limits<double>::infinity());
    EXPECT_DOUBLE_EQ(o.mix, 0.4);
    EXPECT_EQ(o.outputDb, 6.0);
    EXPECT_TRUE(o.bypass);
    EXPECT_FALSE(o.postEqOn);
    in.directOff = false;
    EXPECT_EQ(outputFor(in).directDb, -12.0);
}

} // namespace
} // namespace qv::room
