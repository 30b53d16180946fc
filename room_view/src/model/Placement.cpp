// Placing the listener or the source: the nearest point to the wanted one inside the clearance
// box and outside the keep-out capsule around the other object.
//
// When the wanted point, clamped into the box, lies inside the capsule, the nearest allowed point
// lies on the capsule's surface: on its cylinder, towards the wanted point or where a box face
// cuts it, or on one of its two end spheres, towards the wanted point, on a circle where a box
// face cuts the sphere, or where a box edge pierces it. Every such point is offered in a fixed
// order and the nearest wins; on a tie the earlier one, so that the result does not flicker
// between equally near points while the user drags.

#include "qv/room_view/model/Placement.h"

#include "qv/design/a1/SceneGeometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace qv::room::ui::model {
namespace {

namespace a1 = qv::rvb::room::design::a1;

constexpr double kKeepOut = 0.5;             // m from the capsule's segment
constexpr double kKeepOutSq = kKeepOut * kKeepOut;
constexpr double kAcceptDist = 0.4999999;    // points computed on the surface may round inwards
constexpr double kBoxSlack = 1e-9;           // likewise for points computed on the box faces
constexpr double kNoDirection = 1e-12;       // shorter vectors have no direction
constexpr double kPreviousWeight = 1e-9;     // the previous position only breaks near-ties
constexpr double kTieMargin = 1e-12;         // a later candidate must be nearer by more than this

// Unit directions tried, in this order, when the wanted point gives none: towards the back wall,
// towards the open front, up, down, then along x.
constexpr std::array<Vec3, 6> kPreferred{{
    {0.0, -1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, {-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}};

// Raise to lo first, then lower to hi: a box thinner than its clearances ends at hi, and a value
// that is not a number stays one (and is refused as a candidate).
double clampTo(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

double length(const Vec3& v) { return std::hypot(v[0], v[1], v[2]); }

Vec3 minus(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 along(const Vec3& base, const Vec3& dir, double scale) {
    return {base[0] + scale * dir[0], base[1] + scale * dir[1], base[2] + scale * dir[2]};
}

class Candidates {
public:
    Candidates(const Vec3& wanted, const Vec3& other, double halfWidth, const Vec3& lo, const Vec3& hi,
               const Vec3* previous)
        : p_(wanted), o_(other), r_(halfWidth), lo_(lo), hi_(hi), previous_(previous),
          px_(clampTo(wanted[0], other[0] - halfWidth, other[0] + halfWidth)) {}

    void offer(const Vec3& c) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!std::isfinite(c[k])) return;
            if (!(c[k] >= lo_[k] - kBoxSlack && c[k] <= hi_[k] + kBoxSlack)) return;
        }
        if (!(a1::capsuleDist(c, o_, r_) >= kAcceptDist)) return;
        Vec3 s = c;
        for (std::size_t k = 0; k < 3; ++k) s[k] = clampTo(s[k], lo_[k], hi_[k]);
        double score = length(minus(s, p_));
        if (previous_ != nullptr) score += kPreviousWeight * length(minus(s, *previous_));
        // Written so that a score that is not a number never replaces the first candidate.
        if (!found_ || score < bestScore_ - kTieMargin) {
            found_ = true;
            best_ = s;
            bestScore_ = score;
        }
    }

    // A point on the cylinder at height y, z: the wanted x on the segment, then either box face
    // in x where the segment reaches it.
    void offerAcross(double y, double z) {
        offer({px_, y, z});
        if (inSpan(lo_[0])) offer({lo_[0], y, z});
        if (inSpan(hi_[0])) offer({hi_[0], y, z});
    }

    void cylinderTowardsWanted() {
        const double dy = p_[1] - o_[1], dz = p_[2] - o_[2];
        const double n = std::hypot(dy, dz);
        if (n > kNoDirection) {
            offerAcross(o_[1] + kKeepOut * (dy / n), o_[2] + kKeepOut * (dz / n));
            offerAcross(o_[1] + kKeepOut * (-dy / n), o_[2] + kKeepOut * (-dz / n));
            return;
        }
        static constexpr std::array<std::array<double, 2>, 4> kFixed{{{-1.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}};
        for (const auto& u : kFixed) offerAcross(o_[1] + kKeepOut * u[0], o_[2] + kKeepOut * u[1]);
    }

    void cylinderOnFaces() {
        for (const double plane : {lo_[1], hi_[1]}) {
            const double t = kKeepOutSq - (plane - o_[1]) * (plane - o_[1]);
            if (!(t >= 0.0)) continue;
            const double s = std::sqrt(t);
            offerAcross(plane, o_[2] - s);
            offerAcross(plane, o_[2] + s);
        }
        for (const double plane : {lo_[2], hi_[2]}) {
            const double t = kKeepOutSq - (plane - o_[2]) * (plane - o_[2]);
            if (!(t >= 0.0)) continue;
            const double s = std::sqrt(t);
            offerAcross(o_[1] - s, plane);
            offerAcross(o_[1] + s, plane);
        }
    }

    // The end sphere at x = end; side -1 for the lower end, +1 for the upper. Only its outer half
    // belongs to the capsule's surface.
    void endCap(double end, double side) {
        const Vec3 e{end, o_[1], o_[2]};
        const auto offerOnCap = [&](const Vec3& c) {
            if ((c[0] - e[0]) * side >= -kBoxSlack) offer(c);
        };

        const Vec3 v = minus(p_, e);
        const double nv = length(v);
        if (nv > kNoDirection) {
            offerOnCap(along(e, v, kKeepOut / nv));
            offerOnCap(along(e, v, -kKeepOut / nv));
        } else {
            for (const Vec3& u : kPreferred) offerOnCap(along(e, u, kKeepOut));
        }

        // Circles where a box face cuts the sphere: towards the wanted point moved onto the face.
        for (std::size_t k = 0; k < 3; ++k) {
            for (const double bound : {lo_[k], hi_[k]}) {
                const double rho2 = kKeepOutSq - (bound - e[k]) * (bound - e[k]);
                if (!(rho2 >= 0.0)) continue;
                const double rho = std::sqrt(rho2);
                Vec3 m = e;
                m[k] = bound;
                Vec3 onFace = p_;
                onFace[k] = bound;
                const Vec3 w = minus(onFace, m);
                const double nw = length(w);
                if (nw > kNoDirection) {
                    offerOnCap(along(m, w, rho / nw));
                    offerOnCap(along(m, w, -rho / nw));
                } else {
                    for (const Vec3& u : kPreferred)
                        if (u[k] == 0.0) offerOnCap(along(m, u, rho));
                }
            }
        }

        // Points where a box edge pierces the sphere.
        static constexpr std::array<std::array<std::size_t, 3>, 3> kEdgeAxes{{{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}};
        for (const auto& axes : kEdgeAxes) {
            const std::size_t i = axes[0], j = axes[1], m = axes[2];
            for (const double bi : {lo_[i], hi_[i]}) {
                for (const double bj : {lo_[j], hi_[j]}) {
                    const double rho2 = kKeepOutSq - (bi - e[i]) * (bi - e[i]) - (bj - e[j]) * (bj - e[j]);
                    if (!(rho2 >= 0.0)) continue;
                    const double rho = std::sqrt(rho2);
                    Vec3 c{};
                    c[i] = bi;
                    c[j] = bj;
                    c[m] = e[m] - rho;
                    offerOnCap(c);
                    c[m] = e[m] + rho;
                    offerOnCap(c);
                }
            }
        }
    }

    bool found() const { return found_; }
    const Vec3& best() const { return best_; }

private:
    bool inSpan(double x) const { return o_[0] - r_ - kBoxSlack <= x && x <= o_[0] + r_ + kBoxSlack; }

    Vec3 p_, o_;
    double r_;
    Vec3 lo_, hi_;
    const Vec3* previous_;
    double px_;
    bool found_ = false;
    Vec3 best_{};
    double bestScore_ = std::numeric_limits<double>::infinity();
};

} // namespace

Vec3 toNorm(const Vec3& p, const a1::Dims& dims) {
    const auto c = a1::clearances(dims);
    const Vec3 size{dims.width, dims.depth, dims.height};
    Vec3 n{};
    for (std::size_t k = 0; k < 3; ++k) {
        const double v = (p[k] - c[k]) / (size[k] - 2.0 * c[k]);
        n[k] = v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
    }
    return n;
}

Vec3 constrain(const Vec3& p, const Vec3& other, double halfWidth, const a1::Dims& dims, const Vec3* previous,
               std::initializer_list<int> heldAxes) {
    const auto c = a1::clearances(dims);
    Vec3 lo{c[0], c[1], c[2]};
    Vec3 hi{dims.width - c[0], dims.depth - c[1], dims.height - c[2]};
    for (const int axis : heldAxes) {
        if (axis < 0 || axis > 2) continue;
        const auto k = static_cast<std::size_t>(axis);
        const double v = clampTo(p[k], lo[k], hi[k]);
        lo[k] = v;
        hi[k] = v;
    }

    const Vec3 q{clampTo(p[0], lo[0], hi[0]), clampTo(p[1], lo[1], hi[1]), clampTo(p[2], lo[2], hi[2])};
    if (a1::capsuleDist(q, other, halfWidth) >= kKeepOut) return q;

    Candidates candidates(p, other, halfWidth, lo, hi, previous);
    candidates.cylinderTowardsWanted();
    candidates.cylinderOnFaces();
    candidates.endCap(other[0] - halfWidth, -1.0);
    candidates.endCap(other[0] + halfWidth, 1.0);
    if (candidates.found()) return candidates.best();

    // Nothing along the held axes is far enough: let them go.
    if (heldAxes.size() != 0) return constrain(p, other, halfWidth, dims, previous, {});

    // The whole box lies within the keep-out: the corner farthest from the capsule.
    Vec3 best{lo[0], lo[1], lo[2]};
    double bestDist = a1::capsuleDist(best, other, halfWidth);
    for (const double x : {lo[0], hi[0]})
        for (const double y : {lo[1], hi[1]})
            for (const double z : {lo[2], hi[2]}) {
                const Vec3 corner{x, y, z};
                const double d = a1::capsuleDist(corner, other, halfWidth);
                if (d > bestDist) {
                    best = corner;
                    bestDist = d;
                }
            }
    return best;
}

} // namespace qv::room::ui::model
