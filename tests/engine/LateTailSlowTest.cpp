// The late tail of every measured room at 48 and 96 kHz (TailCases.h): it does not ring at one
// period, and against the figures it had while each output was one row of the mixing matrix
// (LateTailRowOutputFigures.h), its colour alone changed: decay times, level, balance and the
// width of the late field kept, and the early and direct streams' bits unchanged.

#include "LateTailFigures.h"
#include "LateTailRowOutputFigures.h"
#include "TailCases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace ts = qv::rvb::test;

struct Room {
    ts::TailCase tail;
    double fs;
};

void PrintTo(Room const& room, std::ostream* os) { *os << room.tail.name << " at " << room.fs << " Hz"; }

// Each room once per rate: a preset's mix variant designs the same room as its first form.
std::vector<Room> rooms() {
    std::vector<Room> out;
    for (double fs : {48000.0, 96000.0}) {
        std::vector<ts::TailCase> seen;
        for (ts::TailCase const& c : ts::tailCases()) {
            if (std::any_of(seen.begin(), seen.end(), [&](auto const& s) { return s.design == c.design; })) continue;
            seen.push_back(c);
            out.push_back({c, fs});
        }
    }
    return out;
}

std::string testName(testing::TestParamInfo<Room> const& info) {
    std::string name;
    for (char ch : info.param.tail.name)
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name + "_" + std::to_string(static_cast<int>(info.param.fs / 1000)) + "kHz";
}

class LateTail : public testing::TestWithParam<Room> {};

TEST_P(LateTail, CarriesNoPitchAndKeepsItsDecayLevelAndWidth) {
    Room const& room = GetParam();
    ts::TailFigures const* was = ts::figuresFor(ts::rowOutputTailFigures(), room.tail.name, room.fs);
    ASSERT_NE(was, nullptr);
    ts::TailFigures const f = ts::measureTail(room.tail.design, room.fs);

    // No period stands out of the whitened tail (decaying noise reads about 0.05, the tail
    // through one line per output 0.17-0.33).
    for (int side = 0; side < 2; ++side)
        EXPECT_LE(f.peak[side], 0.15) << (side == 0 ? "left" : "right") << ", at " << f.peakLagMs[side] << " ms";

    // Below half a second the T30 fit's -5 to -35 dB span takes in the early field, so that the
    // late field's level moves it, and most of the late energy lies in the network's first passes.
    bool const shortRoom = room.tail.design.decayS < 0.5;
    double const t30Tolerance = shortRoom ? 0.17 : 0.025;
    for (int b = 0; b < ts::kTailOctaves; ++b)
        EXPECT_NEAR(f.t30[b] / was->t30[b], 1.0, t30Tolerance) << "octave " << b << " (125 Hz x 2^" << b << ")";
    EXPECT_NEAR(f.energyDb, was->energyDb, shortRoom ? 1.0 : 0.5);
    EXPECT_NEAR(f.balanceDb, was->balanceDb, 0.5);
    // The sides stay decorrelated: where they were already more alike than that (the small
    // booth), no more alike than they were.
    EXPECT_LE(f.iacc, std::max(0.15, was->iacc));

    EXPECT_EQ(f.earlyHash, was->earlyHash);
    EXPECT_EQ(f.directHash, was->directHash);
}

INSTANTIATE_TEST_SUITE_P(Rooms, LateTail, testing::ValuesIn(rooms()), testName);

} // namespace
