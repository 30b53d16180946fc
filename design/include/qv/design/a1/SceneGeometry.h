#pragma once
// Geometry and small signal helpers of the scene solver. The editor calls several of these
// (profileOf, dims, clearances, capsuleDist, imgC) with exactly these meanings.
// Pure functions; safe on any thread. Nothing here reports an error: degenerate inputs fall into
// the clamps and fallbacks described with each function.

#include "qv/design/a1/Frame.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv::rvb::room::design::a1 {

// Mean absorption coefficient and the material's second coefficient, by surface name.
std::pair<double, double> profileOf(const std::string& surface);

Dims dims(const Params& p);

// Wall clearances across, in depth and in height: min(0.12 x width, 0.3), min(0.12 x depth, 0.3), 0.3.
std::array<double, 3> clearances(const Dims& d);

// Normalised position (0..1 inside the clearances) to metres.
Point fromNorm(double x, double y, double z, const Dims& d);

// The point clamped per axis into the clearance box (lower bound first, then upper).
Point clampBox(const Point& p, const Dims& d);

// Distance from b to a segment of the given half width along x centred on a; symmetric in a and b.
double capsuleDist(const Point& a, const Point& b, double halfWidth);

// The requested source point moved inside the clearance box and at least 0.5 m (by capsuleDist)
// away from the listener; falls back to the box corner farthest from the listener.
Point constrain(const Point& requested, const Point& listener, double halfWidth, const Dims& d);

// The receiver's capsules: one for a "mono" output layout, else a cardioid pair facing -y.
std::vector<Cap> receiver(const Point& listener, const std::string& mic, const std::string& outputs);

// A deterministic value in [0, 1) for an image index triple.
double hash01(std::int32_t a, std::int32_t b, std::int32_t c);

// Image coordinate along one axis for image index n of a room of length L.
double imgC(std::int32_t n, double L, double c);

// The four scatter all-pass lengths at 48 kHz for diffuser mode 0 or 1, scaled to the room size.
std::array<std::int32_t, 4> diffuserDelays(std::int32_t mode, double volume);

// Scatter pre-delay, samples at 48 kHz.
constexpr std::int32_t scatterPreSamples() { return 24; }

// Cross energy between the specular and scattered parts of a path through its one-pole (pole l)
// and the scatter chain: 2 sqrt(x(1 - x)) l^n prod A(l^d_k), A(y) = (y - 0.6) / (1 - 0.6 y).
double f17Excess(double l, double x, std::int32_t n, const std::array<std::int32_t, 4>& d);

// Magnitude of y[n] = (1 - a) x[n] + a y[n - 1] at f.
double onePoleMag(double a, double f, double fs);

// Air absorption amplitude over r metres at 20 degrees C and 50 % relative humidity.
double airAmp(double f, double r);

} // namespace qv::rvb::room::design::a1
