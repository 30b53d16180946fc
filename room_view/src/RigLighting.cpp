// How the rigs are lit: one key light from the upper left front (the room's own key), a
// Blinn-Phong model with two specular lobes, and a faint warm bounce from the floor.

#include "RigKit.h"
#include "RoomViewImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace rig
{
double length (const model::Vec3& a) { return std::sqrt (dot (a, a)); }

model::Vec3 normalize (const model::Vec3& a)
{
    const double n = length (a);
    return n > 1e-12 ? a * (1.0 / n) : a;
}

const model::Vec3& toLight()
{
    static const model::Vec3 key = normalize ({ -0.5, 0.8, -0.35 });
    return key;
}

juce::Colour lit (const Finish& f, const model::Vec3& n, const model::Vec3& v)
{
    const auto& l = toLight();
    const double nh = std::max (dot (n, normalize (l + v)), 0.0);
    const double nl = std::max (dot (n, l), 0.0);
    const double w = f.ambient + f.diffuse * nl;
    const double s = f.spec10 * std::pow (nh, 10.0) + f.spec64 * std::pow (nh, 64.0);
    const double bounce = 0.1 * std::max (-n[1], 0.0); // warm light from the floor below
    const auto channel = [] (double c) { return (float) std::clamp (c, 0.0, 1.0); };
    return juce::Colour::fromFloatRGBA (channel (f.r * (w + 3.0 * bounce) + s), channel (f.g * (w + 2.4 * bounce) + 0.97 * s),
                                        channel (f.b * (w + 1.86 * bounce) + 0.92 * s), 1.0f);
}
} // namespace rig

juce::Colour RoomView::Impl::litRig (const Finish& finish, const model::Vec3& normal, const model::Vec3& toViewer) const
{
    const auto colour = rig::lit (finish, normal, toViewer);
    return listenerGlow > 0.0f ? colour.interpolatedWith (juce::Colours::white, listenerGlow) : colour;
}
} // namespace qv::room::ui
