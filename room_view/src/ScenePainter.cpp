// One frame of the room view: the room's edges and the listener and source as outlines, drawn
// from the projected scene. The lit, textured room and the full rigs replace these outlines;
// the camera fit, the screen records picking reads and the dimming veil stay as they are.

#include "RoomViewImpl.h"

#include "qv/room/ui/RoomBridge.h"
#include "qv/room/ui/model/ViewFit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::room::ui
{
namespace
{
constexpr float kDimVeilAlpha = 0.9f;
constexpr double kSingleSourceWidth = 0.005; // m: a narrower source is drawn once
constexpr double kHeightHandleRise = 0.42;   // m above the source centre
constexpr double kListenerHeadRadius = 0.07; // m, times the rig scale
constexpr double kListenerFootRadius = 0.22; // m: the stand's footprint on the floor
constexpr double kSourceRadius = 0.16;       // m: the source disc
constexpr int kCircleSegments = 28;

// A horizontal circle on the floor (view y = 0) around a view point, projected.
juce::Path floorCircle (const RoomView::Impl& s, const model::Vec3& centre, double radius)
{
    juce::Path p;
    for (int i = 0; i < kCircleSegments; ++i)
    {
        const double a = juce::MathConstants<double>::twoPi * i / kCircleSegments;
        const auto q = s.screenOf ({ centre[0] + radius * std::cos (a), 0.0, centre[2] + radius * std::sin (a) });
        if (i == 0)
            p.startNewSubPath (q);
        else
            p.lineTo (q);
    }
    p.closeSubPath();
    return p;
}

// The screen radius of a sphere of the given radius at a view point.
float screenRadius (const RoomView::Impl& s, const model::Vec3& at, double radius)
{
    const double depth = at[2] - s.camera.z;
    return depth > 0.0 ? static_cast<float> (s.camera.focal * radius / depth) : 0.0f;
}
} // namespace

model::Vec3 RoomView::Impl::toView (const qv::rvb::room::design::a1::Point& p) const
{
    const auto& d = frame.solved.dims;
    return { p[0] - 0.5 * d.width, p[2], d.depth - p[1] };
}

juce::Point<float> RoomView::Impl::screenOf (const model::Vec3& viewPoint) const
{
    const auto q = model::project (camera, viewPoint);
    return { static_cast<float> (q.x), static_cast<float> (q.y) };
}

void RoomView::Impl::updateCamera()
{
    const int w = owner.getWidth();
    const int h = owner.getHeight();
    if (w <= 0 || h <= 0)
        return;
    const auto& dims = frame.solved.dims;
    // Snaps to the fit of the painted room; it holds still while something is dragged.
    if (! viewFitted || dragged == Kind::none)
    {
        view = model::fitViewAnchored (dims, w, h, 1.0);
        viewFitted = true;
        morphEnded = false;
    }
    camera = model::cameraFor (view, w, h, 1.0);
    faces = model::facesFor (camera, dims);
}

void RoomView::Impl::paintScene (juce::Graphics& g)
{
    ++renders;
    const auto& palette = paletteFor (owner);
    const float w = static_cast<float> (owner.getWidth());
    const float h = static_cast<float> (owner.getHeight());

    updateCamera();
    g.fillAll (mix (palette.background, palette.accent, 0.015f));

    // The rendered room, seen through the open front: clipped to the opening's rectangle when
    // its edges are straight (they are, as the camera never tilts), else to the quad itself.
    const auto& front = faces[model::kOpenFront];
    {
        juce::Graphics::ScopedSaveState state (g);
        const bool straight = std::abs (front[0].x - front[3].x) < 0.01 && std::abs (front[1].x - front[2].x) < 0.01
                              && std::abs (front[0].y - front[1].y) < 0.01 && std::abs (front[2].y - front[3].y) < 0.01;
        double left = front[0].x, right = left, top = front[0].y, bottom = top;
        for (const auto& p : front)
        {
            left = std::min (left, p.x);
            right = std::max (right, p.x);
            top = std::min (top, p.y);
            bottom = std::max (bottom, p.y);
        }
        if (straight)
        {
            g.reduceClipRegion (juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (left), (int) std::floor (top),
                                                                          (int) std::ceil (right), (int) std::ceil (bottom)));
        }
        else
        {
            juce::Path quad;
            quad.startNewSubPath ((float) front[0].x, (float) front[0].y);
            for (int i = 1; i < 4; ++i)
                quad.lineTo ((float) front[i].x, (float) front[i].y);
            quad.closeSubPath();
            g.reduceClipRegion (quad);
        }
        const int material = std::clamp ((int) std::lround (bridge.value ("surfaces")), 0, 3);
        const double scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        drawSurfaces (g, frame.solved.dims, w, h, scale, material);
    }

    drawEdges (g, palette.softText.withAlpha (0.55f));
    g.setColour (palette.softText.withAlpha (0.3f));
    g.drawRect (juce::Rectangle<float>::leftTopRightBottom ((float) front[0].x, (float) front[2].y, (float) front[1].x,
                                                            (float) front[0].y),
                1.0f);

    drawObjects (g, palette);

    if (dimmed)
    {
        g.setColour (palette.background.withAlpha (kDimVeilAlpha));
        g.fillRect (0.0f, 0.0f, w, h);
    }
}

void RoomView::Impl::drawEdges (juce::Graphics& g, juce::Colour colour) const
{
    const auto& back = faces[model::kFarWall];
    const auto& front = faces[model::kOpenFront];
    const auto at = [] (const model::Projected& p) { return juce::Point<float> ((float) p.x, (float) p.y); };
    juce::Path edges;
    edges.startNewSubPath (at (back[0]));
    for (int i = 1; i < 4; ++i)
        edges.lineTo (at (back[i]));
    edges.closeSubPath();
    // Far wall and open front list their corners in the same order: each depth edge joins
    // a front corner to the one behind it.
    for (int i = 0; i < 4; ++i)
    {
        edges.startNewSubPath (at (front[i]));
        edges.lineTo (at (back[i]));
    }
    g.setColour (colour);
    g.strokePath (edges, juce::PathStrokeType (1.2f));
}

void RoomView::Impl::drawObjects (juce::Graphics& g, const Palette& palette)
{
    hitItems.clear();
    const auto& solved = frame.solved;
    struct Obj
    {
        bool listener;
        model::Vec3 at;
        double depth;
    };
    std::vector<Obj> objects;
    const bool single = solved.sourceWidth < kSingleSourceWidth;
    objects.push_back ({ false, toView (solved.sourcePts[0]), 0.0 });
    if (! single)
        objects.push_back ({ false, toView (solved.sourcePts[1]), 0.0 });
    objects.push_back ({ true, toView (solved.listener), 0.0 });
    for (auto& o : objects)
        o.depth = model::project (camera, o.at).depth;
    // Farthest first, so nearer objects cover farther ones.
    std::stable_sort (objects.begin(), objects.end(), [] (const Obj& a, const Obj& b) { return a.depth > b.depth; });

    const auto outline = juce::PathStrokeType (1.4f);
    for (const auto& o : objects)
    {
        const model::Vec3 foot { o.at[0], 0.0, o.at[2] };
        const auto base = screenOf (foot);
        const auto top = screenOf (o.at);
        if (o.listener)
        {
            const float r = std::max (4.0f, screenRadius (*this, o.at, kListenerHeadRadius * rigScale));
            g.setColour (palette.text.withAlpha (0.35f));
            g.strokePath (floorCircle (*this, foot, kListenerFootRadius), outline);
            g.setColour (palette.text.withAlpha (0.7f));
            g.drawLine ({ base, top.translated (0.0f, r) }, 1.4f);
            g.setColour (palette.text.withAlpha (0.18f));
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (top));
            g.setColour (palette.text.withAlpha (0.9f));
            g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (top), 1.6f);
            listenerBase = base;
            listenerHead = top;
            hitItems.push_back ({ Kind::listener, top, listenerRadius });
        }
        else
        {
            const float r = std::max (4.0f, screenRadius (*this, o.at, kSourceRadius));
            g.setColour (palette.accentLight.withAlpha (0.35f));
            g.strokePath (floorCircle (*this, foot, kSourceRadius), outline);
            g.setColour (palette.accentLight.withAlpha (0.5f));
            const float dashes[] = { 3.0f, 3.0f };
            g.drawDashedLine ({ base, top.translated (0.0f, r) }, dashes, 2, 1.2f);
            g.setColour (palette.accent.withAlpha (0.3f));
            g.fillEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (top));
            g.setColour (palette.accentLight.withAlpha (0.95f));
            g.drawEllipse (juce::Rectangle<float> (2 * r, 2 * r).withCentre (top), 1.6f);
            hitItems.push_back ({ Kind::source, top, r });
        }
    }

    const auto centre = toView (solved.source);
    sourcePoint = screenOf (centre);
    sourceZHandle = screenOf ({ centre[0], centre[1] + kHeightHandleRise, centre[2] });
}
} // namespace qv::room::ui
