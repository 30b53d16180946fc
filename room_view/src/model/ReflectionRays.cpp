#include "qv/room_view/model/ReflectionRays.h"

#include "qv/design/a1/SceneGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <utility>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

constexpr double kNoExtent = 1e-12;            // path components shorter than this cross no wall
constexpr double kNearEnd = 1e-9;              // crossings this near either end are the end itself
constexpr double kFarEnd = 0.999999999;
constexpr int kMaxCrossingsPerAxis = 16;       // a first-order path crosses one wall; this bounds
                                               // the loop for lengths that are not a room's

// The six walls: image indices along x, y, z.
constexpr std::array<std::array<std::int32_t, 3>, 6> kWalls{{
    {-1, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, -1}, {0, 0, 1}}};

struct Cut {
    double t;   // along the straight path from the listener to the image, 0..1
    std::size_t axis;
};

bool usableLength(double len) { return std::isfinite(len) && len > 0.0; }

// A coordinate of the unfolded (mirrored) space back inside 0..len.
double foldInto(double v, double len) {
    const double period = 2.0 * len;
    const double q = std::fmod(std::fmod(v, period) + period, period);
    return q > len ? period - q : q;
}

// The straight path from the listener to an image source, folded back into the room at each
// wall it crosses: listener, wall points, source.
std::vector<Vec3> foldPath(const Vec3& listener, const Vec3& image, const Vec3& source, const Vec3& lengths) {
    std::vector<Cut> cuts;
    for (std::size_t a = 0; a < 3; ++a) {
        const double delta = image[a] - listener[a];
        const double len = lengths[a];
        if (!(std::abs(delta) > kNoExtent) || !usableLength(len)) continue;
        const double lo = std::min(image[a], listener[a]);
        const double hi = std::max(image[a], listener[a]);
        double n = std::ceil(lo / len);
        for (int i = 0; i < kMaxCrossingsPerAxis && n * len <= hi; ++i, n += 1.0) {
            const double t = (n * len - listener[a]) / delta;
            if (t > kNearEnd && t < kFarEnd) cuts.push_back({t, a});
        }
    }
    std::stable_sort(cuts.begin(), cuts.end(), [](const Cut& x, const Cut& y) { return x.t < y.t; });

    std::vector<Vec3> points;
    points.reserve(cuts.size() + 2);
    points.push_back(listener);
    for (const Cut& cut : cuts) {
        Vec3 p{};
        for (std::size_t a = 0; a < 3; ++a) {
            const double v = listener[a] + cut.t * (image[a] - listener[a]);
            p[a] = usableLength(lengths[a]) ? foldInto(v, lengths[a]) : v;
        }
        const double len = lengths[cut.axis];
        p[cut.axis] = std::round(p[cut.axis] / len) * len;   // exactly on the wall
        points.push_back(p);
    }
    points.push_back(source);
    return points;
}

} // namespace

std::vector<Ray> firstOrderRays(const SceneFrame& frame) {
    const a1::Frame& s = frame.solved;
    const Vec3& listener = s.listener;
    const Vec3& source = s.source;
    const Vec3 lengths{s.dims.width, s.dims.depth, s.dims.height};
    const auto dist = [](const Vec3& a, const Vec3& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); };

    const double direct = dist(source, listener);
    // The distance law relative to the direct sound at half its distance, as the design does.
    const double lawGain = std::pow(0.5 * direct, -(1.0 - s.lawExp));
    const double specular = std::sqrt(1.0 - s.scatter);   // the share a wall reflects specularly

    std::vector<Ray> rays;
    rays.reserve(kWalls.size());
    for (const auto& wall : kWalls) {
        Vec3 image{};
        for (std::size_t a = 0; a < 3; ++a) image[a] = a1::imgC(wall[a], lengths[a], source[a]);
        Ray ray;
        ray.points = foldPath(listener, image, source, lengths);
        ray.gain = (direct / dist(image, listener)) * lawGain * s.reflGain * specular;
        rays.push_back(std::move(ray));
    }
    return rays;
}

} // namespace qv::room::ui::model
