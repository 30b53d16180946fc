// Keeping the source out of the listener's keep-out capsule.
//
// The keep-out region is every point within 0.5 m of the listener's segment (half width hw along
// x). When the clamped request lies inside it, candidates are gathered on the capsule's surface
// where it meets the request's direction, the box faces and the box edges; the accepted candidate
// nearest to the request wins. Candidate order matters: among equally near candidates the first
// one wins, which keeps the result stable while the user drags.

#include "qv/design/a1/SceneGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::rvb::room::design::a1 {
namespace {

constexpr double kKeepOut = 0.5;             // m from the listener's segment
constexpr double kKeepOutSq = kKeepOut * kKeepOut;
constexpr double kAcceptDist = 0.4999999;    // tolerance for points computed on the surface
constexpr double kBoxTol = 1e-9;
constexpr double kTiny = 1e-12;

constexpr std::array<Point, 6> kAxisDirections{{
    {0.0, -1.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}, {0.0, 0.0, -1.0}, {-1.0, 0.0, 0.0}, {1.0, 0.0, 0.0}}};

double norm3(const Point& v) { return std::hypot(v[0], v[1], v[2]); }

class CandidateSearch {
public:
    CandidateSearch(const Point& requested, const Point& listener, double hw, const Point& lo, const Point& hi)
        : p_(requested), l_(listener), hw_(hw), lo_(lo), hi_(hi), xa_(listener[0] - hw), xb_(listener[0] + hw) {}

    void offer(const Point& c) {
        for (std::size_t k = 0; k < 3; ++k) {
            if (!std::isfinite(c[k])) return;
            if (c[k] < lo_[k] - kBoxTol || c[k] > hi_[k] + kBoxTol) return;
        }
        if (capsuleDist(c, l_, hw_) < kAcceptDist) return;
        Point s = c;
        for (std::size_t k = 0; k < 3; ++k) s[k] = std::min(std::max(s[k], lo_[k]), hi_[k]);
        const double dist = norm3({s[0] - p_[0], s[1] - p_[1], s[2] - p_[2]});
        if (!found_ || dist < bestDist_ - kTiny) {
            found_ = true;
            best_ = s;
            bestDist_ = dist;
        }
    }

    // On the cylinder: the request's x clamped onto the segment, then either box face in x
    // when it lies along the segment.
    void offerXChoices(double y, double z) {
        offer({std::min(std::max(p_[0], xa_), xb_), y, z});
        if (xa_ - kBoxTol <= lo_[0] && lo_[0] <= xb_ + kBoxTol) offer({lo_[0], y, z});
        if (xa_ - kBoxTol <= hi_[0] && hi_[0] <= xb_ + kBoxTol) offer({hi_[0], y, z});
    }

    void cylinderRadial() {
        const double dy = p_[1] - l_[1], dz = p_[2] - l_[2];
        const double q = std::hypot(dy, dz);
        if (q > kTiny) {
            offerXChoices(l_[1] + kKeepOut * dy / q, l_[2] + kKeepOut * dz / q);
            offerXChoices(l_[1] - kKeepOut * dy / q, l_[2] - kKeepOut * dz / q);
            return;
        }
        static constexpr std::array<std::array<double, 2>, 4> kDirs{{{-1.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}}};
        for (const auto& u : kDirs) offerXChoices(l_[1] + kKeepOut * u[0], l_[2] + kKeepOut * u[1]);
    }

    void cylinderFaces() {
        for (double face : {lo_[1], hi_[1]}) {
            const double t = kKeepOutSq - (face - l_[1]) * (face - l_[1]);
            if (t < 0.0) continue;
            offerXChoices(face, l_[2] - std::sqrt(t));
            offerXChoices(face, l_[2] + std::sqrt(t));
        }
        for (double face : {lo_[2], hi_[2]}) {
            const double t = kKeepOutSq - (face - l_[2]) * (face - l_[2]);
            if (t < 0.0) continue;
            offerXChoices(l_[1] - std::sqrt(t), face);
            offerXChoices(l_[1] + std::sqrt(t), face);
        }
    }

    void endCap(double end, double side) {
        const Point C{end, l_[1], l_[2]};
        const auto onCap = [&](const Point& c) {
            if ((c[0] - C[0]) * side >= -kBoxTol) offer(c);
        };
        // Radially towards the request.
        const Point v{p_[0] - C[0], p_[1] - C[1], p_[2] - C[2]};
        const double nv = norm3(v);
        if (nv > kTiny) {
            onCap(add(C, v, kKeepOut / nv));
            onCap(add(C, v, -kKeepOut / nv));
        } else {
            for (const Point& n : kAxisDirections) onCap(add(C, n, kKeepOut));
        }
        // Circles where the sphere meets each box face.
        for (std::size_t k = 0; k < 3; ++k) {
            for (double f : {lo_[k], hi_[k]}) {
                const double t = kKeepOutSq - (f - C[k]) * (f - C[k]);
                if (t < 0.0) continue;
                const double r = std::sqrt(t);
                Point K = C;
                K[k] = f;
                Point pf = p_;
                pf[k] = f;
                const Point w{pf[0] - K[0], pf[1] - K[1], pf[2] - K[2]};
                const double nw = norm3(w);
                if (nw > kTiny) {
                    onCap(add(K, w, r / nw));
                    onCap(add(K, w, -r / nw));
                } else {
                    for (const Point& n : kAxisDirections)
                        if (n[k] == 0.0) onCap(add(K, n, r));
                }
            }
        }
        // Points where the sphere meets each box edge.
        static constexpr std::array<std::array<std::size_t, 3>, 3> kPairs{{{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}};
        for (const auto& axes : kPairs) {
            const std::size_t i = axes[0], j = axes[1], m = axes[2];
            for (double a : {lo_[i], hi_[i]}) {
                for (double b : {lo_[j], hi_[j]}) {
                    const double t = kKeepOutSq - (a - C[i]) * (a - C[i]) - (b - C[j]) * (b - C[j]);
                    if (t < 0.0) continue;
                    Point c{};
                    c[i] = a;
                    c[j] = b;
                    c[m] = C[m] - std::sqrt(t);
                    onCap(c);
                    c[m] = C[m] + std::sqrt(t);
                    onCap(c);
                }
            }
        }
    }

    bool found() const { return found_; }
    const Point& best() const { return best_; }

private:
    static Point add(const Point& base, const Point& dir, double scale) {
        return {base[0] + dir[0] * scale, base[1] + dir[1] * scale, base[2] + dir[2] * scale};
    }

    Point p_, l_;
    double hw_;
    Point lo_, hi_;
    double xa_, xb_;
    bool found_ = false;
    Point best_{};
    double bestDist_ = std::numeric_limits<double>::infinity();
};

} // namespace

Point constrain(const Point& requested, const Point& listener, double halfWidth, const Dims& d) {
    const auto c = clearances(d);
    const Point lo{c[0], c[1], 0.3};
    const Point hi{d.width - c[0], d.depth - c[1], d.height - 0.3};
    const Point clamped = clampBox(requested, d);
    if (capsuleDist(clamped, listener, halfWidth) >= kKeepOut) return clamped;

    CandidateSearch search(requested, listener, halfWidth, lo, hi);
    search.cylinderRadial();
    search.cylinderFaces();
    search.endCap(listener[0] - halfWidth, -1.0);
    search.endCap(listener[0] + halfWidth, 1.0);
    if (search.found()) return search.best();

    // The whole box lies within the keep-out region: take the corner farthest from the listener.
    Point best{lo[0], lo[1], lo[2]};
    double bestDist = -std::numeric_limits<double>::infinity();
    for (double x : {lo[0], hi[0]}) {
        for (const auto& yz : {std::array<double, 2>{lo[1], lo[2]}, std::array<double, 2>{lo[1], hi[2]},
                               std::array<double, 2>{hi[1], lo[2]}, std::array<double, 2>{hi[1], hi[2]}}) {
            const Point corner{x, yz[0], yz[1]};
            const double dist = capsuleDist(corner, listener, halfWidth);
            if (dist > bestDist) {
                best = corner;
                bestDist = dist;
            }
        }
    }
    return best;
}

} // namespace qv::rvb::room::design::a1
