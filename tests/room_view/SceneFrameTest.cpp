#include "qv/room_view/model/SceneFrame.h"

#include "qv/design/a1/SceneSolver.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

double dist(const a1::Point& a, const a1::Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

// The default scene by hand: the 6 x 7 x 3 m room has clearances of 0.3 m, so the listener at
// (0.6, 0.66, 0.55) stands at (3.54, 4.524, 1.62) and the source at (0.44, 0.16, 0.5) at
// (2.676, 1.324, 1.5), far enough apart to stay there.
TEST(RoomSceneFrame, DefaultSceneIsTheSolversScene) {
    const a1::Params params;
    const SceneFrame frame = solveScene(params);
    EXPECT_EQ(frame.params, params);
    const a1::Frame reference = a1::solve(params);
    EXPECT_EQ(frame.solved.listener, reference.listener);
    EXPECT_EQ(frame.solved.source, reference.source);
    EXPECT_EQ(frame.solved.caps.size(), reference.caps.size());
    EXPECT_EQ(frame.solved.reflGain, reference.reflGain);
    EXPECT_NEAR(frame.directDistance, std::hypot(3.54 - 2.676, 4.524 - 1.324, 1.62 - 1.5), 1e-12);
}

TEST(RoomSceneFrame, DirectDistanceIsToTheSourceWhereItWasPlaced) {
    a1::Params params;
    params.sourceX = params.listenerX;   // asked for on the listener's head
    params.sourceY = params.listenerY;
    params.sourceZ = params.listenerZ;
    const SceneFrame frame = solveScene(params);
    EXPECT_NE(frame.solved.source, frame.solved.sourceReq);
    EXPECT_GE(frame.directDistance, 0.5 - 1e-6);
    EXPECT_EQ(frame.directDistance, dist(frame.solved.source, frame.solved.listener));
}

// Eyring's decay of the 6 x 7 x 3 m room (126 m^3, 162 m^2) for each material's mean
// absorption; the decay parameter itself plays no part.
TEST(RoomSceneFrame, NaturalDecayComesFromSizeAndMaterial) {
    struct Case {
        const char* surface;
        double absorption;
    };
    const Case cases[] = {{"timber", 0.16}, {"plaster", 0.08}, {"masonry", 0.05}, {"treated", 0.32}, {"unknown", 0.16}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.surface);
        a1::Params params;
        params.surface = k.surface;
        params.decay = 5.0;
        const double expected = 0.161 * 126.0 / (162.0 * -std::log(1.0 - k.absorption));
        EXPECT_NEAR(solveScene(params).naturalDecaySeconds, expected, 1e-12);
    }
    EXPECT_NEAR(solveScene(a1::Params{}).naturalDecaySeconds, 0.7182, 5e-5);
}

} // namespace
} // namespace qv::room::ui::model
