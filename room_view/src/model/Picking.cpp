/*
 * Supports hit-testing the drawn room: facesFor projects the room box's six faces, inPoly tests
 * whether a screen point falls inside one, and segDist measures a point's distance to an edge.
 */
#include "qv/room_view/model/Picking.h"

#include <cmath>

namespace qv::room::ui::model {

std::array<Quad, 6> facesFor(const Camera& camera, const qv::rvb::room::design::a1::Dims& dims) {
    // The box is centred on x = 0, with the floor at y = 0 and the open front at z = 0.
    const double l = -0.5 * dims.width, r = 0.5 * dims.width, h = dims.height, d = dims.depth;
    // Corners: bit 0 right, bit 1 top, bit 2 far.
    std::array<Projected, 8> c{};
    for (int i = 0; i < 8; ++i)
        c[static_cast<std::size_t>(i)] = project(camera, {(i & 1) != 0 ? r : l, (i & 2) != 0 ? h : 0.0, (i & 4) != 0 ? d : 0.0});
    return {{
        {c[0], c[1], c[5], c[4]},   // floor
        {c[2], c[6], c[7], c[3]},   // ceiling
        {c[0], c[4], c[6], c[2]},   // left wall
        {c[1], c[3], c[7], c[5]},   // right wall
        {c[4], c[5], c[7], c[6]},   // far wall
        {c[0], c[1], c[3], c[2]},   // open front
    }};
}

bool inPoly(double sx, double sy, const Quad& quad) {
    bool inside = false;
    for (std::size_t i = 0, j = quad.size() - 1; i < quad.size(); j = i++) {
        const Projected& a = quad[i];
        const Projected& b = quad[j];
        // Only edges that straddle the point's row count, which skips horizontal edges, so b.y -
        // a.y is never zero below.
        if ((a.y > sy) != (b.y > sy)) {
            const double crossX = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
            // Even-odd rule: each crossing right of the point flips inside.
            if (crossX > sx) inside = !inside;
        }
    }
    return inside;
}

double segDist(double px, double py, double ax, double ay, double bx, double by) {
    const double ex = bx - ax, ey = by - ay;
    double len2 = ex * ex + ey * ey;
    if (len2 <= 0.0) len2 = 1.0;   // a point: t comes out 0 since e is zero
    double t = ((px - ax) * ex + (py - ay) * ey) / len2;
    // Clamping t measures to the nearer endpoint when the perpendicular's foot falls off the
    // segment.
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
}

} // namespace qv::room::ui::model
