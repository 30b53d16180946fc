/*
 * Geometry helpers for the room design. They turn box dimensions and normalised positions into
 * metre coordinates inside an inset box, place one or two receiver capsules, and supply
 * image-source coordinates, a per-image hash, scaled diffuser delays and small gain formulas that
 * the scene solver calls for each path. All are free functions with no shared state.
 */
#include "qv/design/a1/SceneGeometry.h"

#include "qv/design/att/AirAbsorption.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::a1 {

std::pair<double, double> profileOf(const std::string& surface) {
    if (surface == "plaster") return {0.08, 0.15};
    if (surface == "masonry") return {0.05, 0.55};
    if (surface == "treated") return {0.32, 0.6};
    // Any other string, including an empty one, gets this pair.
    return {0.16, 0.45};   // timber and anything unknown
}

Dims dims(const Params& p) {
    Dims d;
    d.width = p.width;
    d.depth = p.depth;
    d.height = p.height;
    d.volume = p.width * p.depth * p.height;
    d.area = 2.0 * (p.width * p.depth + p.width * p.height + p.depth * p.height);
    return d;
}

std::array<double, 3> clearances(const Dims& d) {
    // Each horizontal clearance is 12 % of that side, capped at 0.3 m: a 2 m width gives 0.24 m
    // and a 5 m width gives 0.3 m. The vertical clearance is always 0.3 m.
    return {std::min(0.12 * d.width, 0.3), std::min(0.12 * d.depth, 0.3), 0.3};
}

Point fromNorm(double x, double y, double z, const Dims& d) {
    const auto c = clearances(d);
    // Maps 0 to the near clearance and 1 to the far one on each axis, and z uses 0.6 = 2 × 0.3 for
    // the fixed vertical clearance. With a width of 5, x 0 gives 0.3 m and x 1 gives 4.7 m.
    return {x * (d.width - 2.0 * c[0]) + c[0], y * (d.depth - 2.0 * c[1]) + c[1], z * (d.height - 0.6) + 0.3};
}

Point clampBox(const Point& p, const Dims& d) {
    const auto c = clearances(d);
    const Point hi{d.width - c[0], d.depth - c[1], d.height - 0.3};
    Point r = p;
    for (std::size_t k = 0; k < 3; ++k) {
        // Raise first, then lower: a box narrower than its clearances ends at the upper bound.
        r[k] = std::max(r[k], c[k]);
        r[k] = std::min(r[k], hi[k]);
    }
    return r;
}

double capsuleDist(const Point& a, const Point& b, double halfWidth) {
    // Distance from a to a segment of length 2 halfWidth along x, centred on b. An x gap inside
    // the segment counts as zero: halfWidth 1 and an x gap of 0.5 leave only the y and z distance.
    const double dx = std::max(0.0, std::abs(a[0] - b[0]) - halfWidth);
    // std::hypot scales its three arguments, so neither overflows nor underflows.
    return std::hypot(dx, a[1] - b[1], a[2] - b[2]);
}

std::vector<Cap> receiver(const Point& listener, const std::string& mic, const std::string& outputs) {
    const bool coincident = mic == "coincident";
    const double theta = coincident ? 0.7853981633974483 : 0.9599310885968813;   // 45 or 55 degrees
    const double h = coincident ? 0.0 : 0.085;                                   // half spacing, m
    std::vector<Cap> caps;
    if (outputs == "mono") {
        // The average of the stereo pair's two responses.
        caps.push_back({listener, {0.0, -1.0, 0.0}, 0.5, 0.5 * std::cos(theta)});
        return caps;
    }
    // Stereo capsules point along -y, turned by theta towards -x and +x and placed 2h apart on x.
    // Any outputs value other than "mono" gives this pair.
    const double s = std::sin(theta), c = std::cos(theta);
    caps.push_back({{listener[0] - h, listener[1], listener[2]}, {-s, -c, 0.0}, 0.5, 0.5});
    caps.push_back({{listener[0] + h, listener[1], listener[2]}, {s, -c, 0.0}, 0.5, 0.5});
    return caps;
}

double hash01(std::int32_t a, std::int32_t b, std::int32_t c) {
    const auto u = [](std::int32_t v) { return static_cast<std::uint32_t>(v) + 7u; };
    // Each coordinate is offset by 7 in unsigned 32-bit arithmetic, which wraps for negatives. The
    // three products are XORed and then stirred by a 13/17/5 xorshift, so the result depends only
    // on (a, b, c).
    std::uint32_t h = (u(a) * 73856093u) ^ (u(b) * 19349663u) ^ (u(c) * 83492791u);
    h ^= h << 13;
    h ^= h >> 17;
    h ^= h << 5;
    // Scaling by 2^-32 maps the hash into [0, 1).
    return static_cast<double>(h) * 0x1p-32;
}

double imgC(std::int32_t n, double L, double c) {
    // Image coordinate for reflection index n on an axis of length L: odd n mirrors c and even n
    // shifts it. With L 5 and c 1, n 1 gives 9, n -1 gives -1 and n 2 gives 11. n % 2 is -1 for
    // negative odd n, so those also take the mirror branch.
    if (n % 2 != 0) return static_cast<double>(n + 1) * L - c;
    return static_cast<double>(n) * L + c;
}

std::array<std::int32_t, 4> diffuserDelays(std::int32_t mode, double volume) {
    // All-pass lengths in samples at 48 kHz, tuned for a room whose volume has a cube root of
    // 4.2 m; the two modes differ so that the two channels' scatter units decorrelate.
    static constexpr std::array<double, 4> kMode0{62.4, 100.8, 163.2, 264.0};
    static constexpr std::array<double, 4> kMode1{72.0, 110.4, 148.8, 283.2};
    // Any mode other than 1 uses kMode0.
    const auto& base = mode == 1 ? kMode1 : kMode0;
    const double scale = std::cbrt(volume);
    std::array<std::int32_t, 4> out{};
    // The delays scale with the cube root of the volume. At 4.2³ = 74.088 m³ they are the table
    // values rounded, e.g. 62.4 becomes 62, and doubling every side doubles them.
    for (std::size_t k = 0; k < 4; ++k) out[k] = static_cast<std::int32_t>(std::lround(base[k] * scale / 4.2));
    return out;
}

double f17Excess(double l, double x, std::int32_t n, const std::array<std::int32_t, 4>& d) {
    // A zero coefficient gives no excess, whatever n and the delays are.
    if (l == 0.0) return 0.0;
    // The factor 2 sqrt(x(1 - x)) is 1 at x 0.5 and 0 at x 0 or 1. Each delay then multiplies in
    // (y - 0.6) / (1 - 0.6 y) with y = l^dk, which runs from -0.6 at y 0 to 1 at y 1.
    double v = 2.0 * std::sqrt(x * (1.0 - x)) * std::pow(l, n);
    for (std::int32_t dk : d) {
        const double y = std::pow(l, dk);
        v *= (y - 0.6) / (1.0 - 0.6 * y);
    }
    return v;
}

double onePoleMag(double a, double f, double fs) {
    const double c = std::cos(2.0 * M_PI * f / fs);
    // Magnitude of H(z) = (1 - a) / (1 - a z^-1) at f. It is 1 at 0 Hz for any a below 1.
    return (1.0 - a) / std::sqrt(1.0 - 2.0 * a * c + a * a);
}

double airAmp(double f, double r) {
    // Converts the dB-per-metre loss at 20 °C and 50 % humidity over r metres into an amplitude
    // factor: 0.01 dB/m over 100 m is 1 dB, about 0.891.
    return std::pow(10.0, -att::airDbPerM(f, 20.0, 50.0) * r / 20.0);
}

} // namespace qv::rvb::room::design::a1
