#include "qv/room_view/model/Panels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::room::ui::model {
namespace {

TEST(RoomPanels, CountPerWallLength) {
    // One panel from 1.8 m, another for each further 1.4 m (3.2 m, 4.6 m, ...). The rule gives a
    // wall of 1.7 m no panel.
    struct Case {
        double length;
        int count;
    };
    const Case cases[] = {
        {-5.0, 0}, {0.0, 0},  {0.3, 0},  {0.4, 0},  {1.7, 0},  {1.79, 0}, {1.8, 1},
        {3.0, 1},  {3.19, 1}, {3.2, 2},  {4.6, 3},  {6.0, 4},  {7.0, 4},  {20.0, 14},
        {25.0, 17}, {std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const Case& k : cases) EXPECT_EQ(panelCount(k.length), k.count) << k.length;
    EXPECT_GT(panelCount(std::numeric_limits<double>::infinity()), 0);   // bounded, not an overflow
}

TEST(RoomPanels, SpansOfGivenAndComputedCounts) {
    using Spans = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        double length;
        int count;
        Spans spans;
    };
    const Case cases[] = {
        {"default back wall", 6.0, -1, {{0.4, 1.4}, {1.8, 2.8}, {3.2, 4.2}, {4.6, 5.6}}},
        {"shortest wall with a panel", 1.8, -1, {{0.4, 1.4}}},
        {"narrow panels to fit the count", 1.0, 3, {{0.1, 0.3}, {0.4, 0.6}, {0.7, 0.9}}},
        {"panels of 10 cm", 0.3, 1, {{0.1, 0.2}}},
        {"panels of 5 cm are not drawn", 0.25, 1, {}},
        {"panels narrower than 5 cm are not drawn", 0.35, 2, {}},
        {"wall too short for a panel", 1.7, -1, {}},
        {"no panels asked for", 3.0, 0, {}},
        {"length that is not a number", std::numeric_limits<double>::quiet_NaN(), 2, {}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const Spans spans = panelSpans(k.length, k.count);
        ASSERT_EQ(spans.size(), k.spans.size());
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].first, k.spans[i].first, 1e-12);
            EXPECT_NEAR(spans[i].second, k.spans[i].second, 1e-12);
        }
    }
}

// Over every wall a room can have, the computed panels are 1 m wide and evenly spaced, with at
// least 0.4 m between them and at both ends.
TEST(RoomPanels, ComputedPanelsAreWholeAndEvenlySpaced) {
    for (int cm = 180; cm <= 2500; ++cm) {
        const double length = cm / 100.0;
        SCOPED_TRACE(length);
        const auto spans = panelSpans(length, -1);
        ASSERT_EQ(static_cast<int>(spans.size()), panelCount(length));
        ASSERT_FALSE(spans.empty());
        const double gap = spans.front().first;
        EXPECT_GE(gap, 0.4 - 1e-9);
        EXPECT_NEAR(length - spans.back().second, gap, 1e-9);
        for (std::size_t i = 0; i < spans.size(); ++i) {
            EXPECT_NEAR(spans[i].second - spans[i].first, 1.0, 1e-12);
            if (i > 0) {
                EXPECT_NEAR(spans[i].first - spans[i - 1].second, gap, 1e-9);
            }
        }
    }
}

} // namespace
} // namespace qv::room::ui::model
