#pragma once
// The small 3-D kit the listener and source rigs are drawn with: finishes lit by one key light,
// lit cylinders (the silhouette is the hull of the two end rings, shaded by a gradient sampled
// across it), soft floor shadows, cables and rounded cable routes. There is no depth buffer:
// callers sort what they draw by projected depth, farthest first. The parts that draw are
// members of RoomView::Impl (they project through its camera); what needs no camera lives here.

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Vec3.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

namespace qv::room::ui
{
// A material of the rigs: base colour and the weights of ambient, diffuse and two specular lobes
// (exponents 10 and 64).
struct Finish
{
    float r, g, b;
    float ambient, diffuse, spec10, spec64;
};

namespace rig
{
inline constexpr Finish kSatinGrey { 0.46f, 0.47f, 0.49f, 0.34f, 0.74f, 0.24f, 0.30f };
inline constexpr Finish kRubber { 0.045f, 0.045f, 0.048f, 0.40f, 0.80f, 0.06f, 0.0f };
inline constexpr Finish kSatinBlack { 0.075f, 0.08f, 0.085f, 0.40f, 0.85f, 0.26f, 0.45f };
inline constexpr Finish kNickel { 0.60f, 0.62f, 0.64f, 0.26f, 0.70f, 0.30f, 0.50f };
inline constexpr Finish kGrille { 0.40f, 0.42f, 0.43f, 0.26f, 0.70f, 0.16f, 0.22f };
inline constexpr Finish kBand { 0.20f, 0.21f, 0.22f, 0.30f, 0.70f, 0.20f, 0.30f };

// Widening factors of a shadow strip's five layers: overlapping, they darken towards the middle.
inline constexpr std::array<double, 5> kFive { 0.8, 1.4, 2.1, 2.9, 3.8 };

// Tessellation of a cylinder: points per end ring and shading directions around it.
inline constexpr int kRingPoints = 24;
inline constexpr int kShadeSamples = 48;

// ---- vector helpers (view space) ---------------------------------------------------------
inline model::Vec3 operator+ (const model::Vec3& a, const model::Vec3& b) { return { a[0] + b[0], a[1] + b[1], a[2] + b[2] }; }
inline model::Vec3 operator- (const model::Vec3& a, const model::Vec3& b) { return { a[0] - b[0], a[1] - b[1], a[2] - b[2] }; }
inline model::Vec3 operator* (const model::Vec3& a, double k) { return { a[0] * k, a[1] * k, a[2] * k }; }
inline double dot (const model::Vec3& a, const model::Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline model::Vec3 cross (const model::Vec3& a, const model::Vec3& b)
{
    return { a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0] };
}
double length (const model::Vec3& a);
// a scaled to unit length; a itself when its length is 1e-12 or less.
model::Vec3 normalize (const model::Vec3& a);

// The key light's unit direction (towards the light), the same key the room's light map uses.
const model::Vec3& toLight();

// A finish lit by the key light, seen along v (unit, from the surface towards the eye), with a
// faint warm bounce on surfaces facing down.
juce::Colour lit (const Finish& finish, const model::Vec3& normal, const model::Vec3& toViewer);

// The convex hull of screen points (monotone chain, collinear points dropped), closed; empty for
// fewer than three points.
juce::Path hullPath (std::vector<juce::Point<float>> points);

// A 96 x 96 soft black disc, stretched under the rigs as floor shadows.
const juce::Image& softDisc();
// A 4 x 4 checkerboard laid over microphone grilles.
const juce::Image& meshTile();

// The polyline with every inner corner replaced by a short cubic curve (six samples) of at most
// the given radius; its end points stay in place.
std::vector<model::Vec3> roundedRoute (const std::vector<model::Vec3>& route, double radius);

// How a lit cylinder is filled: its silhouette, then either a gradient across it (first and last
// stop on screen, stops by position 0..1) or one flat colour, and the caps that face the eye.
struct SolidShading
{
    juce::Path silhouette;
    std::vector<std::pair<float, juce::Colour>> stops; // empty: filled flat
    juce::Point<float> from, to;
    juce::Colour flat;
    struct Cap
    {
        juce::Path outline;
        juce::Colour colour;
    };
    std::vector<Cap> caps;
    bool visible = false; // false when the silhouette is under 0.3 point both ways
};
} // namespace rig
} // namespace qv::room::ui
