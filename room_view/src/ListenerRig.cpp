// The listener as drawn in the room: a lit tripod stand holding one microphone per capsule of
// the solved scene, with contact and cast shadows, cables and its floor ring. It appends the
// screen record picking reads and places the height handle.

#include "ListenerRig.h"
#include "RoomViewImpl.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
using namespace rig;

namespace
{
// Height of the drag handle above the listener, used when placing listenerZHandle.
constexpr double kHandleRise = 0.42; // m above the listener
constexpr double kRingRadius = 0.55; // m: the listener's floor ring

// Contact shadows and the strength of the shadows cast along the key light, near and far.
constexpr double kNearShadow = 0.25, kFarShadow = 0.08;

// Where the key light throws a point at height y onto the floor, from the point below it.
model::Vec3 castOffset (double y)
{
    // Similar triangles: a point at height y lands on the floor shifted by -y times the light's
    // horizontal components over its vertical one. For example, with a light direction of (0.6,
    // 0.8, 0), a point at 1 m falls 0.75 m towards -x.
    const auto& l = toLight();
    return { -y * l[0] / l[1], 0.0, -y * l[2] / l[1] };
}

model::Vec3 onFloor (double x, double z) { return { x, 0.0, z }; }
model::Vec3 at (double x, double y, double z) { return { x, y, z }; }
} // namespace

// Builds the rig in view space from the solved scene. Scene x and y form the floor plan and scene
// z is height; the rig is scaled by rigScale about the listener. The result is rebuilt on each
// call and holds mics and stand pieces already sorted farthest first.
rig::ListenerLayout RoomView::Impl::listenerLayout (const model::Vec3& position) const
{
    ListenerLayout out;
    const auto& solved = frame.solved;
    // L is the microphone body length and capsule its radius; both grow with r.
    const double r = rigScale, W = solved.dims.width, D = solved.dims.depth;
    const double L = 0.1 * r, capsule = 0.0105 * r;
    const auto& S = solved.listener;
    const auto& caps = solved.caps;

    // Two capsules at the same plan position within 1e-6 form a coincident pair and would
    // otherwise draw inside each other.
    const bool coincident = caps.size() == 2 && std::abs (caps[0].pos[0] - caps[1].pos[0]) <= 1e-6
                            && std::abs (caps[0].pos[1] - caps[1].pos[1]) <= 1e-6;
    for (size_t i = 0; i < caps.size(); ++i)
    {
        const auto& c = caps[i].pos;
        const auto& a = caps[i].dir;
        Mic mic;
        // The plan offset from the listener is scaled by r, x is moved so the room is centred on
        // 0, scene z becomes unscaled height, and scene y is flipped into depth. Example: S = (2,
        // 3, 1.2), c = (2.1, 3, 1.2), r = 2, W = 4, D = 5 gives (0.2, 1.2, 2).
        mic.front = { (c[0] - S[0]) * r + S[0] - 0.5 * W, c[2], D - ((c[1] - S[1]) * r + S[1]) };
        // Centres end up 2 * capsule + 1 mm apart, so the two bodies are 1 mm clear.
        if (coincident) // one body above the other, just clear of each other
            mic.front[1] += (i == 0 ? -1.0 : 1.0) * (capsule + 0.0005);
        // Same axis swap and flip as the position, renormalised.
        mic.aim = normalize ({ a[0], a[2], -a[1] });
        mic.rear = mic.front - mic.aim * (0.55 * L);
        // A lone microphone counts as right. Otherwise the side follows the capsule's x against
        // the listener's, and the first of a coincident pair goes left so the pair's cables
        // separate.
        if (caps.size() == 1)
            mic.side = 1;
        else
            mic.side = c[0] < S[0] || (i == 0 && coincident) ? -1 : 1;
        mic.depth = model::project (camera, mic.front).depth;
        out.mics.push_back (mic);
    }
    for (size_t i = 0; i < out.mics.size(); ++i)
        out.drawOrder.push_back (i);
    // Stable sort by descending depth; ties keep capsule order.
    std::stable_sort (out.drawOrder.begin(), out.drawOrder.end(),
                      [&] (size_t a, size_t b) { return out.mics[a].depth > out.mics[b].depth; });

    // The stand stands under the microphones' rear points (under the listener when there are none).
    double xMin = position[0], xMax = position[0], zSum = position[2], yMin = position[1];
    // With microphones, the stand's x span and mean z come from the rear points, and the bar
    // height comes from the lowest front point.
    if (! out.mics.empty())
    {
        xMin = xMax = out.mics.front().rear[0];
        zSum = 0.0;
        yMin = out.mics.front().front[1];
        for (const auto& m : out.mics)
        {
            xMin = std::min (xMin, m.rear[0]);
            xMax = std::max (xMax, m.rear[0]);
            zSum += m.rear[2];
            yMin = std::min (yMin, m.front[1]);
        }
        zSum /= (double) out.mics.size();
    }
    // The axis sits midway across the x span, which is not the mean of the points.
    out.cx = 0.5 * (xMin + xMax);
    out.cz = zSum;
    out.hasBar = out.mics.size() >= 2;
    // The bar overhangs the outermost rear points by 0.03 r at each end.
    out.barX0 = xMin - 0.03 * r;
    out.barX1 = xMax + 0.03 * r;
    out.barZ = zSum;
    out.barY = yMin - 0.0357 * r; // body radius, clip and bar below the lowest microphone
    // The bar is 0.007 r thick, so the mast stops under it. With a single microphone the mast
    // reaches barY itself.
    out.mastTop = out.hasBar ? out.barY - 0.007 * r : out.barY;
    out.y2 = out.mastTop - 0.012 * r;
    out.cableY = out.y2;
    // Leg, brace and collar heights follow the mast but are capped. For y2 = 1.5: legH = 0.3,
    // braceY = 0.52, collarY = min(1.48, 1.08) = 1.08. For y2 = 0.5: legH = 0.15, braceY = 0.25,
    // collarY = 0.35.
    out.legH = std::min (0.3 * out.y2, 0.3);
    out.braceY = std::min (0.5 * out.y2, 0.52);
    out.collarY = std::min (std::max (out.y2 - 0.02, out.legH + 0.02), std::max (out.y2 - 0.42, out.legH + 0.2));
    // The depth is floored at 0.1 so the scale stays bounded near the camera.
    out.pixelsPerMetre = camera.focal / std::max (model::project (camera, position).depth, 0.1);

    const double cx = out.cx, cz = out.cz;
    // Feet sit 0.34 m out along the tripod directions and hubs 14 mm off the axis. Neither is
    // scaled by r.
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& u = kTripod[k];
        out.feet[k] = onFloor (cx + 0.34 * u[0], cz + 0.34 * u[1]);
        out.hubs[k] = at (cx + 0.014 * u[0], out.legH, cz + 0.014 * u[1]);
    }
    auto& stand = out.stand;
    // Each leg adds three pieces: a tube from its hub to 12 mm above the foot, a rubber foot, and
    // a brace to 45 % down the leg. With the five axis pieces below, that makes 14.
    for (size_t k = 0; k < 3; ++k)
    {
        const auto& u = kTripod[k];
        const auto foot = out.feet[k] + at (0.0, 0.012, 0.0);
        stand.push_back ({ out.hubs[k], foot, 0.0065, &kSatinGrey, 0, 0.0 });
        stand.push_back ({ foot, out.feet[k], 0.012, &kRubber, 1, 0.0 });
        const auto braceFoot = out.hubs[k] + (foot - out.hubs[k]) * 0.45;
        stand.push_back ({ at (cx + 0.012 * u[0], out.braceY, cz + 0.012 * u[1]), braceFoot, 0.004, &kSatinGrey, 0, 0.0 });
    }
    const auto axis = [&] (double y) { return at (cx, y, cz); };
    // Caps 2 closes only the upper end b, and 0 leaves both ends open.
    stand.push_back ({ axis (out.legH - 0.03), axis (out.legH + 0.02), 0.017, &kSatinBlack, 2, 0.0 });
    stand.push_back ({ axis (out.braceY - 0.015), axis (out.braceY + 0.015), 0.015, &kSatinBlack, 2, 0.0 });
    stand.push_back ({ axis (out.legH), axis (out.collarY), 0.0125, &kSatinGrey, 0, 0.0 });
    // The upper tube is thinner than the lower one and meets it at the collar.
    stand.push_back ({ axis (out.collarY), axis (out.y2), 0.0095, &kSatinGrey, 2, 0.0 });
    stand.push_back ({ axis (out.collarY - 0.018), axis (out.collarY + 0.018), 0.016, &kSatinBlack, 2, 0.0 });
    for (auto& piece : stand)
        piece.depth = model::project (camera, (piece.a + piece.b) * 0.5).depth;
    // There is no depth buffer, so stand pieces are painted farthest first by their midpoint
    // depth.
    std::stable_sort (stand.begin(), stand.end(), [] (const Piece& a, const Piece& b) { return a.depth > b.depth; });
    return out;
}

// Paints in back-to-front order: floor shadows, ring, rear cables, stand, bar, microphones, front
// cables and hover glows. It then records the screen points that picking and the height handle
// use.
void RoomView::Impl::drawListener (juce::Graphics& g, const Palette& palette, const model::Vec3& position)
{
    const float fade = hoverFade[fadeListener];
    // Hovering or dragging the floor also counts as highlighting the listener, unless the view is
    // dimmed. The flag only decides whether the height handle is shown.
    const bool highlighted = ! dimmed
                             && (hovered == Kind::listener || hovered == Kind::listenerZ || hovered == Kind::floor
                                 || dragged == Kind::listener || dragged == Kind::listenerZ || dragged == Kind::floor);
    // Set for the duration of this drawing and zeroed before the method returns.
    listenerGlow = fade * 0.12f;

    const auto layout = listenerLayout (position);
    const double r = rigScale, L = 0.1 * r, capsule = 0.0105 * r;
    const double cx = layout.cx, cz = layout.cz, p = layout.pixelsPerMetre;

    // Contact shadows under the stand and its feet.
    shadow (g, cx, cz, 0.275, 0.288f);
    for (const auto& foot : layout.feet)
        shadow (g, foot[0], foot[2], 0.049, 0.72f);

    // Shadows cast along the key light by the mast, the legs and the bar.
    const auto base = onFloor (cx, cz);
    // Where the mast's top, at y2, lands on the floor along the key light.
    const auto tip = base + castOffset (layout.y2);
    // The strip fades from 0.75 strength at the stand to 0.24 at the cast tip.
    shadowStrip (g, base, tip, 0.0192, 0.072, (float) (3.0 * kNearShadow), (float) (3.0 * kFarShadow));
    for (size_t k = 0; k < 3; ++k)
    {
        // Each leg's shadow runs from its foot to where its raised hub is cast.
        const auto hub = onFloor (layout.hubs[k][0], layout.hubs[k][2]) + castOffset (layout.legH);
        shadowStrip (g, layout.feet[k], hub, 0.0096, 0.0224, (float) (3.0 * kNearShadow),
                     (float) (1.5 * (kNearShadow + kFarShadow)));
    }
    if (layout.hasBar)
        shadowStrip (g, onFloor (layout.barX0, layout.barZ) + castOffset (layout.barY),
                     onFloor (layout.barX1, layout.barZ) + castOffset (layout.barY), 0.03, 0.03,
                     (float) (3.0 * kFarShadow), (float) (3.0 * kFarShadow));
    shadow (g, tip[0], tip[2], 0.12, 0.24f);

    // Floor ring, with a soft halo while lit.
    const model::Vec3 floorPoint { position[0], 0.0, position[2] };
    // The ring's screen radii are the projected lengths of 0.55 m along x and along z. ry is kept
    // at 2 px or more so a grazing view still shows an ellipse.
    const auto c = screenOf (floorPoint);
    const float rx = c.getDistanceFrom (screenOf (floorPoint + at (kRingRadius, 0.0, 0.0)));
    const float ry = std::max (c.getDistanceFrom (screenOf (floorPoint + at (0.0, 0.0, kRingRadius))), 2.0f);
    if (rx > 0.5f && fade > 0.001f)
    {
        juce::Graphics::ScopedSaveState state (g);
        // Squashing y by ry / rx about the centre turns the circular gradient and disc into the
        // ring's ellipse.
        g.addTransform (juce::AffineTransform::scale (1.0f, ry / rx, c.x, c.y));
        // Transparent at the centre and at 1.18 rx, the edge of the 2.36 rx disc. The peak at stop
        // 0.86 falls at about 1.015 rx, just outside the ring.
        juce::ColourGradient halo (juce::Colours::white.withAlpha (0.0f), c, juce::Colours::white.withAlpha (0.0f),
                                   c.translated (1.18f * rx, 0.0f), true);
        halo.addColour (0.8, juce::Colours::white.withAlpha (0.03f * fade));
        halo.addColour (0.86, juce::Colours::white.withAlpha (0.13f * fade));
        halo.addColour (0.93, juce::Colours::white.withAlpha (0.03f * fade));
        g.setGradientFill (halo);
        g.fillEllipse (juce::Rectangle<float> (2.36f * rx, 2.36f * rx).withCentre (c));
    }
    // A lit ring ignores fade. For example, unlit with fade 0 gives a 2.6 px dark stroke at alpha
    // 0.18 and a 1.3 px white one at 0.2, while lit gives 3.2 px at 0.45 and 2.2 px at 0.92.
    const float a = listenerRingLit ? 1.0f : fade, k = listenerRingLit ? 1.0f : 0.0f;
    const float extra = listenerRingLit ? 0.4f : 0.0f;
    const juce::Rectangle<float> ring (c.x - rx, c.y - ry, 2.0f * rx, 2.0f * ry);
    g.setColour (juce::Colours::black.withAlpha (0.27f * a + 0.18f));
    g.drawEllipse (ring, 2.6f + 0.6f * k);
    g.setColour (juce::Colours::white.withAlpha (0.72f * a + 0.2f));
    g.drawEllipse (ring, 1.3f + 0.5f * a + extra);

    // Cables down the mast, behind it.
    const auto mastCable = [&] (const Mic& mic) { return at (cx + 0.012, layout.cableY - 0.03, cz + 0.006 + 0.002 * mic.side); };
    for (const auto& mic : layout.mics)
    {
        // Drawn before the stand so the mast covers these runs.
        const auto m = mastCable (mic);
        drawCable (g, { m, at (m[0], layout.legH + 0.046, m[2]) }, p);
    }

    for (const auto& piece : layout.stand)
        solid (g, piece.a, piece.b, piece.radius, *piece.finish, piece.caps, nullptr);
    // The hub ring widens when the collar stands more than 5 cm above the legs.
    solid (g, at (cx, layout.legH + 0.044, cz), at (cx, layout.legH + 0.056, cz),
           layout.collarY > layout.legH + 0.05 ? 0.0205 : 0.0175, kSatinBlack, 2, nullptr);
    solid (g, at (cx, layout.y2 - 0.01, cz), at (cx, layout.mastTop, cz), 0.009 * r, kSatinGrey, 2, nullptr);

    if (layout.hasBar)
    {
        // The bar is a box 0.007 r thick under barY and 0.022 r deep around barZ.
        const double x0 = layout.barX0, x1 = layout.barX1, y0 = layout.barY - 0.007 * r, y1 = layout.barY;
        const double z0 = layout.barZ - 0.011 * r, z1 = layout.barZ + 0.011 * r;
        const model::Vec3 eye { camera.x, camera.y, camera.z };
        struct Face
        {
            model::Vec3 normal, p1, p2, p3, p4;
        };
        const Face barFaces[] = {
            { { 0, 1, 0 }, at (x0, y1, z0), at (x1, y1, z0), at (x1, y1, z1), at (x0, y1, z1) },
            { { 0, -1, 0 }, at (x0, y0, z0), at (x1, y0, z0), at (x1, y0, z1), at (x0, y0, z1) },
            { { 0, 0, -1 }, at (x0, y0, z0), at (x1, y0, z0), at (x1, y1, z0), at (x0, y1, z0) },
            { { 0, 0, 1 }, at (x0, y0, z1), at (x1, y0, z1), at (x1, y1, z1), at (x0, y1, z1) },
            { { -1, 0, 0 }, at (x0, y0, z0), at (x0, y0, z1), at (x0, y1, z1), at (x0, y1, z0) },
            { { 1, 0, 0 }, at (x1, y0, z0), at (x1, y0, z1), at (x1, y1, z1), at (x1, y1, z0) },
        };
        for (const auto& face : barFaces)
        {
            const auto centre = (face.p1 + face.p3) * 0.5;
            // Faces turned away from the eye are skipped. The box is convex, so the faces that
            // remain never overlap and need no sorting.
            if (dot (eye - centre, face.normal) <= 0.0)
                continue;
            juce::Path path;
            quad3 (path, face.p1, face.p2, face.p3, face.p4);
            g.setColour (litRig (kSatinGrey, face.normal, normalize (eye - centre)));
            g.fillPath (path);
        }
        // A light line along the top edge at z0, then a dark slot along the top's middle inset
        // 0.02 r from each end, at least 0.7 px wide.
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        g.drawLine ({ screenOf (at (x0, y1, z0)), screenOf (at (x1, y1, z0)) }, 0.8f);
        g.setColour (juce::Colours::black.withAlpha (0.7f));
        g.drawLine ({ screenOf (at (x0 + 0.02 * r, y1, layout.barZ)), screenOf (at (x1 - 0.02 * r, y1, layout.barZ)) },
                    std::max ((float) (p * 0.004 * r), 0.7f));
        for (const double x : { x0 + 0.01 * r, x1 - 0.01 * r })
            solid (g, at (x, y1, layout.barZ), at (x, y1 + 0.002 * r, layout.barZ), 0.004 * r, kNickel, 2, nullptr);
    }

    // The microphones, farthest first, each from its clip on the bar to the cable boot.
    const auto tailEnd = [&] (const Mic& mic) { return mic.front - mic.aim * (L + 0.012 * r); };
    // Farthest first, so nearer microphones paint over farther ones.
    for (const auto index : layout.drawOrder)
    {
        const auto& mic = layout.mics[index];
        const auto& R = mic.rear;
        const auto along = [&] (double lengths) { return mic.front - mic.aim * (lengths * L); };
        const double clipY = layout.barY + 0.0075 * r;
        // Caps 3 closes both ends of the horizontal clip across the bar. The post then rises to
        // just under the rear point.
        solid (g, at (R[0] - 0.009 * r, clipY, R[2]), at (R[0] + 0.009 * r, clipY, R[2]), 0.0075 * r, kSatinBlack, 3,
               nullptr);
        solid (g, at (R[0], clipY, R[2]), at (R[0], R[1] - 0.01016 * r, R[2]), 0.0045 * r, kSatinBlack, 0, nullptr);
        // The body is laid out in fractions of L back from the front: a grille with the mesh tile,
        // a band, nickel, a wider black ring at 0.47 to 0.63, nickel, a band and the end cap.
        solid (g, along (0.0), along (0.2), 0.985 * capsule, kGrille, 1, &meshTile());
        solid (g, along (0.2), along (0.235), 1.01 * capsule, kBand, 0, nullptr);
        solid (g, along (0.235), along (0.47), capsule, kNickel, 0, nullptr);
        solid (g, along (0.47), along (0.63), 0.0127 * r, kSatinBlack, 2, nullptr);
        solid (g, along (0.63), along (0.93), capsule, kNickel, 0, nullptr);
        solid (g, along (0.93), along (0.95), 0.97 * capsule, kBand, 0, nullptr);
        solid (g, along (0.95), along (1.0), capsule, kNickel, 2, nullptr);
        const auto tail = tailEnd (mic);
        solid (g, along (1.0), tail, 0.93 * capsule, kNickel, 0, nullptr);
        // The boot hangs straight down from the tail, 0.034 r wide, then a narrower strain relief
        // down to 0.05 r.
        solid (g, tail + at (0.0, 0.9 * capsule, 0.0), tail - at (0.0, 0.034 * r, 0.0), 1.02 * capsule, kRubber, 1,
               nullptr);
        solid (g, tail - at (0.0, 0.034 * r, 0.0), tail - at (0.0, 0.05 * r, 0.0), 0.55 * capsule, kRubber, 0, nullptr);
    }

    // Cables from each boot down, across to the mast and into it.
    for (const auto& mic : layout.mics)
    {
        // Each cable drops from the boot bottom to cableY, runs across to its mast point and goes
        // in, with corners rounded to 2 cm.
        const auto start = tailEnd (mic) - at (0.0, 0.05 * r, 0.0);
        const auto m = mastCable (mic);
        drawCable (g, roundedRoute ({ start, at (start[0], layout.cableY, start[2]), at (m[0], layout.cableY, m[2]), m }, 0.02),
                   p);
    }

    if (fade > 0.01f)
    {
        g.setColour (palette.accentLight.withAlpha (0.95f * fade));
        // Glow dots have half the capsule radius in pixels, but never less than 1.6 px.
        const float glow = std::max ((float) (0.5 * p * capsule), 1.6f);
        for (const auto& mic : layout.mics)
            g.fillEllipse (juce::Rectangle<float> (2.0f * glow, 2.0f * glow).withCentre (screenOf (mic.front)));
    }
    listenerGlow = 0.0f;

    listenerBase = c;
    listenerHead = screenOf (position);
    listenerZHandle = screenOf (position + at (0.0, kHandleRise, 0.0));
    // The depth is floored at 1e-9 so the division stays finite. The pick radius is 0.18 m in
    // pixels, at least 12 px.
    const double depth = std::max (model::project (camera, position).depth, 1e-9);
    listenerRadius = std::max (0.18f * (float) (camera.focal / depth), 12.0f);
    // While the handle is being dragged it stays visible even when the view is dimmed.
    if (highlighted || dragged == Kind::listenerZ)
        heightHandles.push_back (listenerZHandle);
    hitItems.push_back ({ Kind::listener, listenerHead, listenerRadius });
}
} // namespace qv::room::ui
