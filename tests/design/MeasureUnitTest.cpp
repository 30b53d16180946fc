#include "LateTestDesigns.h"

#include "qv/design/cp/UnitResp.h"

#include <gtest/gtest.h>

#include <array>
#include <numeric>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

const DesignC& defaultRoom() {
    static const DesignC d = testing::roomDesign(48000.0, {6.0, 7.0, 3.0}, 0.8);
    return d;
}

TEST(MeasureUnit, LengthGuard) {
    const DesignC& d = defaultRoom();
    ASSERT_EQ(d.maxDelayMs, 16);
    try {
        measureUnit(d, {3}, 3 * 16 + 1099, &testing::weightedBins);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "unit-response length too short");
    }
    // The shortest length: the level window ends exactly at the last bin.
    const UnitResp u = measureUnit(d, {3}, 3 * 16 + 1100, &testing::weightedBins);
    EXPECT_EQ(u.windowStartMs, 148);
    EXPECT_EQ(u.windowStartMs + 1000, u.lengthMs);
    EXPECT_THROW(measureUnit(testing::losslessDesign({2, 3, 5}, 48000.0), {3}, 2000, &testing::weightedBins), std::runtime_error);
}

TEST(MeasureUnit, CurvesAndLevels) {
    const DesignC& d = defaultRoom();
    const std::int32_t len = 1400;
    const UnitResp u = measureUnit(d, unitRows(), len, &testing::weightedBins);
    ASSERT_EQ(u.curves.size(), 8u);
    ASSERT_EQ(u.levels.size(), 8u);
    EXPECT_EQ(u.curves.begin()->first, 3);
    const double totalDelay = std::accumulate(d.delays.begin(), d.delays.end(), 0.0);
    std::array<double, 2> levelSum{};
    for (const std::int32_t row : unitRows()) {
        const BandCurves& c = u.curves.at(row);
        const BandLevels& lv = u.levels.at(row);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            for (std::size_t b = 0; b < kUnitBands; ++b) {
                ASSERT_EQ(c[ch][b].size(), static_cast<std::size_t>(len));
                EXPECT_NEAR(lv[ch][b], static_cast<double>(b + 1) * lv[ch][0], 1e-12 * lv[ch][0]) << row << " " << ch << " " << b;
            }
            // The first arrivals come after the shortest line (246 samples, bin 5); smoothing
            // spreads them into bin 4 but no further.
            EXPECT_EQ(c[ch][0][0], 0.0);
            EXPECT_EQ(c[ch][0][3], 0.0);
            EXPECT_GT(c[ch][0][4], 0.0);
            // Once mixed, the unit energy spreads over all line samples and 16 x 0.25^2 of it per
            // sample reaches an output: about 48 / total delay per bin. The lossless lines stay
            // correlated, which moves a single row's level by up to a half (row 11, left), but
            // not the mean over the rows.
            EXPECT_NEAR(lv[ch][0], 48.0 / totalDelay, 0.55 * 48.0 / totalDelay) << row << " " << ch;
            levelSum[ch] += lv[ch][0];
            // The window mean is the mean of the smoothed curve.
            double sum = 0.0;
            for (std::size_t m = 148; m < 1148; ++m) sum += c[ch][0][m];
            EXPECT_EQ(lv[ch][0], sum / 1000.0);
        }
        EXPECT_NE(c[0][0], c[1][0]);   // left and right differ
    }
    for (const double sum : levelSum) EXPECT_NEAR(sum / 8.0, 48.0 / totalDelay, 0.1 * 48.0 / totalDelay);
    EXPECT_NE(u.curves.at(3)[0][0], u.curves.at(6)[0][0]);

    // Deterministic, and a repeated row keeps one entry.
    const UnitResp again = measureUnit(d, {3, 6, 3}, len, &testing::weightedBins);
    EXPECT_EQ(again.curves.size(), 2u);
    EXPECT_EQ(again.curves.at(3), u.curves.at(3));
    EXPECT_EQ(again.levels.at(6), u.levels.at(6));
}

// At another rate the response is converted to 48 kHz before it is binned.
TEST(MeasureUnit, OtherRatesBinAt48kHz) {
    const DesignC d = testing::roomDesign(96000.0, {6.0, 7.0, 3.0}, 0.8);
    const std::int32_t len = 3 * d.maxDelayMs + 1100;
    const UnitResp u = measureUnit(d, {7}, len, &testing::weightedBins);
    EXPECT_EQ(u.curves.at(7)[1][8].size(), static_cast<std::size_t>(len));
    EXPECT_GT(u.levels.at(7)[0][0], 0.0);
    EXPECT_GT(u.curves.at(7)[0][0][len - 1], 0.0);
}

} // namespace
} // namespace qv::rvb::room::design::cp
