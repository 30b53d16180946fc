// One frame of the room view: the lit room, its edges, hover highlights, reflection rays, the
// listener and source, labels, captions, size readout and drag tip; plus the two animations that
// advance with painting, the hover fades and the camera ease.

#include "RoomViewImpl.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/RoomBridge.h"
#include "qv/room_view/model/ReflectionRays.h"
#include "qv/room_view/model/ViewFit.h"
#include "qv/room_view/render/Hashes.h"
#include "qv/ui_kit/Typefaces.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::room::ui
{
namespace
{
// Opacity of the veil laid over the whole view while dimmed; once it is drawn the paint skips the
// labels, captions, readout, hint and tip.
constexpr float kDimVeilAlpha = 0.9f;
// The size readout's separator glyph, given as UTF-8 bytes.
const juce::String kTimes = juce::String::fromUTF8 ("\xc3\x97");
// hintBox measures this same text, so the drawn hint and the box that decides whether it shows
// always match.
const juce::String kHintText = "Drag the walls, the ceiling or the listener";

// The size readout's font, which the first-use hint shares.
juce::Font hintFont() { return qv::ui::type::semiBoldAt (13.0f); }

// The tolerances are 1e-9 for distance and height and 1e-6 for offset. updateCamera uses this to
// treat a nearly reached fit as reached, and to tell whether a running ease still heads to the
// current fit.
bool sameView (const model::View& a, const model::View& b)
{
    return std::abs (a.distance - b.distance) <= 1e-9 && std::abs (a.height - b.height) <= 1e-9
           && std::abs (a.offset - b.offset) <= 1e-6;
}

// The four kinds that change a room size; only these bring up dimension labels. Floor is not one
// of them.
bool isWall (Kind k) { return k == Kind::wallL || k == Kind::wallR || k == Kind::ceil || k == Kind::depth; }

// A closed path through a projected quad's corners in their stored order; used as the clip when
// the front is not straight, and for the wall highlights.
juce::Path quadPath (const model::Quad& q)
{
    juce::Path p;
    p.startNewSubPath ((float) q[0].x, (float) q[0].y);
    for (int i = 1; i < 4; ++i)
        p.lineTo ((float) q[i].x, (float) q[i].y);
    p.closeSubPath();
    return p;
}
// With a width under 5 mm, drawObjects draws only sourcePts[0], as side 0.
constexpr double kSingleSourceWidth = 0.005; // m: a narrower source is drawn once
constexpr double kHeightHandleRise = 0.42;   // m above the source centre

} // namespace

// The scene's across axis is centred on the room and depth is flipped, so the far wall sits at
// view z = depth and the open front at z = 0. Example: width 6, depth 8 and scene point (1, 2,
// 1.5) give view (-2, 1.5, 6). Reads frame, which holds the morphing scene while a morph is
// painted.
model::Vec3 RoomView::Impl::toView (const qv::rvb::room::design::a1::Point& p) const
{
    const auto& d = frame.solved.dims;
    return { p[0] - 0.5 * d.width, p[2], d.depth - p[1] };
}

// Keeps the projected x and y and drops the depth.
juce::Point<float> RoomView::Impl::screenOf (const model::Vec3& viewPoint) const
{
    const auto q = model::project (camera, viewPoint);
    return { static_cast<float> (q.x), static_cast<float> (q.y) };
}

void RoomView::Impl::updateCamera()
{
    const int w = owner.getWidth();
    const int h = owner.getHeight();
    // A zero-sized view returns early and leaves camera and faces as the last paint left them.
    if (w <= 0 || h <= 0)
        return;
    const auto& dims = frame.solved.dims;
    const auto fit = model::fitViewAnchored (dims, w, h, 1.0);
    // The first paint after a resize, or any paint under reduced motion, jumps straight to the fit
    // with no ease.
    if (! viewFitted || reducedMotion)
    {
        view = fit;
        viewFitted = true;
        cameraEasing = false;
    }
    else if (dragged != Kind::none)
    {
        // The camera holds still under the pointer; it eases after the release.
    }
    else if (morph.active || morphEnded)
    {
        // A morph moves the room itself; easing the camera on top of it would swim.
        view = fit;
        cameraEasing = false;
        // Cleared here, so the snap after a finished morph happens on one paint only.
        morphEnded = false;
    }
    else if (sameView (view, fit))
    {
        // Within tolerance counts as there: set it exactly, or the refresh's exact comparison
        // would keep asking for repaints.
        view = fit;
        cameraEasing = false;
    }
    else
    {
        // The ease restarts only when the fit has moved. An ease already heading to the same fit
        // keeps its start and origin, so repeated paints advance it instead of starting it over.
        if (! (cameraEasing && sameView (cameraTo, fit)))
        {
            cameraEasing = true;
            cameraEaseStartMs = now();
            cameraFrom = view;
            cameraTo = fit;
        }
        const double t = (now() - cameraEaseStartMs) / kCameraEaseMs;
        // Cubic ease-out. Example: halfway through (t = 0.5), e = 1 - 0.5^3 = 0.875. A clock
        // reading before the start gives 0.
        const double e = t < 0.0 ? 0.0 : 1.0 - std::pow (1.0 - std::min (t, 1.0), 3.0);
        if (e >= 1.0)
        {
            view = fit;
            cameraEasing = false;
        }
        else
        {
            view.distance = cameraFrom.distance + e * (cameraTo.distance - cameraFrom.distance);
            view.height = cameraFrom.height + e * (cameraTo.height - cameraFrom.height);
            view.offset = cameraFrom.offset + e * (cameraTo.offset - cameraFrom.offset);
        }
        // Each eased paint asks for the next one, so the ease runs without other triggers.
        owner.repaint();
    }
    // Camera and faces are rebuilt on every call, including the held-still drag branch. A drag can
    // resize the room, so the faces follow the new dims while the view stays put.
    camera = model::cameraFor (view, w, h, 1.0);
    faces = model::facesFor (camera, dims);
}

void RoomView::Impl::stepFades()
{
    const double t = now();
    // The first step (lastFadeMs still negative) and a clock that went backwards both give dt = 0.
    const double dt = lastFadeMs < 0.0 ? 0.0 : std::max (0.0, t - lastFadeMs);
    lastFadeMs = t;
    const auto active = [this] (std::initializer_list<Kind> kinds)
    {
        for (auto k : kinds)
            if (hovered == k || dragged == k)
                return true;
        return false;
    };
    std::array<float, 6> target {};
    const Kind walls[] = { Kind::wallL, Kind::wallR, Kind::ceil, Kind::depth };
    // walls follows the slot order fadeWallL to fadeDepth. A dragged wall goes to 1. A hovered
    // wall goes to 0.58, but only while nothing is dragged.
    for (int i = 0; i < 4; ++i)
        target[(size_t) i] = dragged == walls[i] ? 1.0f : (hovered == walls[i] && dragged == Kind::none ? 0.58f : 0.0f);
    // The listener slot also lights for its height handle and for a floor press, which places the
    // listener.
    target[fadeListener] = active ({ Kind::listener, Kind::listenerZ, Kind::floor }) ? 1.0f : 0.0f;
    target[fadeSource] = active ({ Kind::source, Kind::sourceZ }) ? 1.0f : 0.0f;
    // Dimmed drops every target to 0, so the highlights fade out.
    if (dimmed)
        target = {};
    // Reduced motion jumps to the targets and asks for no repaint.
    if (reducedMotion)
    {
        hoverFade = target;
        return;
    }
    bool moving = false;
    // Linear steps toward the target: a full rise takes 80 ms and a full fall 150 ms. Example:
    // with dt = 16 ms a rise adds 0.2 and a fall takes off about 0.107. A wall hover reaches 0.58
    // in about 46 ms.
    for (size_t i = 0; i < hoverFade.size(); ++i)
    {
        auto& f = hoverFade[i];
        if (f < target[i])
            f = std::min (target[i], f + (float) (dt / kFadeUpMs));
        else if (f > target[i])
            f = std::max (target[i], f - (float) (dt / kFadeDownMs));
        moving = moving || f != target[i];
    }
    // Repaints continue only while some slot is short of its target.
    if (moving)
        owner.repaint();
}

// The lens overlay's film grain: 128 x 128 pixels of faint black or white from the grid hash,
// made once. Not static: the view's tests check it.
const juce::Image& grainTile()
{
    // A function-local static, built on the first call and shared by every view. The sign of g
    // picks black or white; the alpha is |g| x 0.028, so the grain stays faint.
    static const juce::Image tile = []
    {
        juce::Image image (juce::Image::ARGB, 128, 128, true, juce::SoftwareImageType());
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x)
            {
                const std::uint32_t hash = ((7u * (std::uint32_t) x + 3u) * render::kLatticeX)
                                           ^ (13u * (std::uint32_t) y * render::kLatticeY + 0xa3fbbcd4u);
                const float g = render::unit (hash) - 0.5f;
                image.setPixelAt (x, y, (g < 0.0f ? juce::Colours::black : juce::Colours::white).withAlpha (std::abs (g) * 2.0f * 0.014f));
            }
        return image;
    }();
    return tile;
}

const juce::Image& RoomView::Impl::lensOverlay (float w, float h, float scale)
{
    // Cached on the exact logical size and pixel scale; any change to the three rebuilds the
    // image.
    if (lensImage.isValid() && w == lensWidth && h == lensHeight && scale == lensScale)
        return lensImage;
    lensWidth = w;
    lensHeight = h;
    lensScale = scale;
    // Physical pixel size, rounded and at least 1. Example: 600 points at scale 1.5 gives 900
    // pixels.
    const int iw = std::max (1, (int) std::nearbyint (w * scale));
    const int ih = std::max (1, (int) std::nearbyint (h * scale));
    lensImage = juce::Image (juce::Image::ARGB, iw, ih, true, juce::SoftwareImageType());
    juce::Graphics lg (lensImage);
    // Maps logical coordinates onto the physical pixels, so the drawing below works in w and h.
    lg.addTransform (juce::AffineTransform::scale ((float) iw / w, (float) ih / h));
    // A radial fade from clear at (0.5w, 0.45h) to black at alpha 0.42, reached at radius 0.62 x
    // max(w, h). Example: 800 x 500 gives a radius of 496.
    juce::ColourGradient vignette (juce::Colours::transparentBlack, 0.5f * w, 0.45f * h,
                                   juce::Colours::black.withAlpha (0.42f), 0.5f * w + 0.62f * std::max (w, h), 0.45f * h,
                                   true);
    lg.setGradientFill (vignette);
    lg.fillRect (0.0f, 0.0f, w, h);
    // The grain goes over the vignette, tiled from the origin.
    lg.setTiledImageFill (grainTile(), 0, 0, 1.0f);
    lg.fillRect (0.0f, 0.0f, w, h);
    return lensImage;
}

void RoomView::Impl::paintScene (juce::Graphics& g)
{
    // Counts every paint, and is read as a test seam.
    ++renders;
    // While the room moves every frame renders it anew: the row pool's workers wake now, while
    // the camera and the background are done, rather than when the first rows are handed out.
    const bool panelsFading = std::any_of (panelCounts.begin(), panelCounts.end(), [this] (const PanelCounts& c)
                                           { return panelFade (c) < 1.0; });
    // Wakes the workers only in states where the room changes from frame to frame: camera ease,
    // morph, drag or panel cross-fade.
    if (cameraEasing || morph.active || dragged != Kind::none || panelsFading)
        rows().wake();
    // The fades step first, so this frame's highlights use the current time. updateCamera has to
    // run before anything reads camera or faces.
    stepFades();
    const auto& palette = paletteFor (owner);
    const float w = static_cast<float> (owner.getWidth());
    const float h = static_cast<float> (owner.getHeight());

    updateCamera();
    const auto dims = frame.solved.dims;
    // The "surfaces" value, rounded and clamped to 0..3. Example: 2.6 gives 3, and -1 gives 0.
    const int material = std::clamp ((int) std::lround (bridge.value ("surfaces")), 0, 3);
    const auto background = mix (palette.background, palette.accent, 0.015f);

    // The room, seen through the open front: clipped to the opening's rectangle when its edges
    // are straight (they are, as the camera never tilts), else to the quad itself.
    const auto& front = faces[model::kOpenFront];
    // Corners 0 and 3, and 1 and 2, share x; corners 0 and 1, and 2 and 3, share y; all within
    // 0.01 px.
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
    // Rounded outward to whole pixels, so the integer clip covers the whole quad.
    const auto opening = juce::Rectangle<int>::leftTopRightBottom ((int) std::floor (left), (int) std::floor (top),
                                                                   (int) std::ceil (right), (int) std::ceil (bottom));
    const double scale = g.getInternalContext().getPhysicalPixelScaleFactor();
    // At a whole pixel scale the opening covers whole pixels, so the background can be filled
    // around it first and inside it only where the opaque composed room is not drawn: the same
    // pixels as one fill under everything, without filling those the room covers.
    const bool fillAround = straight && scale == std::floor (scale) && scale >= 1.0;
    // The background is filled only outside the opening here; inside it is filled only if the
    // composed room is not drawn.
    if (fillAround)
    {
        juce::Graphics::ScopedSaveState state (g);
        g.excludeClipRegion (opening);
        g.fillAll (background);
    }
    else
    {
        g.fillAll (background);
    }
    {
        juce::Graphics::ScopedSaveState state (g);
        if (straight)
            g.reduceClipRegion (opening);
        else
            g.reduceClipRegion (quadPath (front));

        // The composed room is tried only for a straight opening. When it declines, the two images
        // are drawn separately, after filling the inside first when fillAround left it empty.
        if (! (straight && drawComposedRoom (g, opening, background, dims, w, h, scale, material)))
        {
            if (fillAround)
                g.fillAll (background);
            drawSurfaces (g, dims, w, h, scale, material);
            // Low-quality resampling for the overlay only; the quality goes back to medium for the
            // rest of the paint.
            g.setImageResamplingQuality (juce::Graphics::lowResamplingQuality);
            g.drawImage (lensOverlay (w, h, (float) scale), juce::Rectangle<float> (0.0f, 0.0f, w, h));
            g.setImageResamplingQuality (juce::Graphics::mediumResamplingQuality);
        }

        drawEdges (g, juce::Colours::black);

        if (! dimmed)
        {
            // Each wall's face pairs with its fade slot. The fill alpha is fade x 0.12, so a
            // hovered wall at 0.58 gets about 0.07. Fades at or below 0.001 are skipped.
            const std::pair<int, int> fills[] = { { model::kLeftWall, fadeWallL }, { model::kRightWall, fadeWallR },
                                                  { model::kCeiling, fadeCeil }, { model::kFarWall, fadeDepth } };
            for (const auto& [face, slot] : fills)
                if (hoverFade[(size_t) slot] > 0.001f)
                {
                    g.setColour (palette.accent.withAlpha (hoverFade[(size_t) slot] * 0.12f));
                    g.fillPath (quadPath (faces[(size_t) face]));
                }
        }
        if (showReflections && ! dimmed)
            drawRays (g, palette);
        // Refills hitItems and heightHandles, which picking and the handle loop below then read.
        drawObjects (g, palette);
    }
    // Outside the opening's clip: a handle over a tall rig near the front may stand above it.
    for (const auto at : heightHandles)
        drawHeightHandle (g, palette, at);

    // Even while dimmed, positionHandles runs, so the keyboard targets follow the dimmed state.
    if (dimmed)
    {
        g.setColour (palette.background.withAlpha (kDimVeilAlpha));
        g.fillRect (0.0f, 0.0f, w, h);
        positionHandles();
        return;
    }
    drawDimensionLabels (g, palette);
    drawCaptions (g, palette, w, h);
    g.setColour (palette.text.withAlpha (0.92f));
    g.setFont (qv::ui::type::semiBoldAt (13.0f));
    // Right-aligned in a 200-wide box that ends 14 px from the right edge.
    g.drawText (sizeReadout(), juce::Rectangle<float> (w - 214.0f, 12.0f, 200.0f, 26.0f), juce::Justification::centredRight,
                true);
    // The hint uses the row hintBox tested; an empty box means it is faded out or something covers
    // it.
    if (! hintBox().isEmpty())
    {
        g.setColour (palette.softText.withMultipliedAlpha (hintAlpha));
        g.setFont (hintFont());
        g.drawText (kHintText, juce::Rectangle<float> (0.0f, h - 78.0f, w, 16.0f), juce::Justification::centred, true);
    }
    drawTip (g, palette, w, h);
    // Runs last, after the screen records of this paint are final.
    positionHandles();
}

// Outlines the far wall and the four depth edges; the front's own outline is not stroked.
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
    // A soft dark line under a thin one reads on every material.
    g.setColour (colour.withAlpha (0.16f));
    g.strokePath (edges, juce::PathStrokeType (2.4f));
    g.setColour (colour.withAlpha (0.22f));
    g.strokePath (edges, juce::PathStrokeType (1.0f));
}

void RoomView::Impl::drawRays (juce::Graphics& g, const Palette& palette) const
{
    for (const auto& ray : model::firstOrderRays (frame))
    {
        // Gain becomes dB, with a floor of 1e-9 (-180 dB) so log10 never sees zero.
        const double db = 20.0 * std::log10 (std::max (ray.gain, 1e-9));
        // Level runs from 0.25 to 0.9. Example: -30 dB or lower gives 0.25, -9 dB gives 0.7, and 0
        // dB is capped at 0.9.
        const float level = (float) std::clamp ((db + 30.0) / 30.0, 0.25, 0.9);
        juce::Path path;
        for (size_t i = 0; i < ray.points.size(); ++i)
        {
            const auto q = screenOf (toView (ray.points[i]));
            if (i == 0)
                path.startNewSubPath (q);
            else
                path.lineTo (q);
        }
        g.setColour (palette.accentMid.withAlpha (level * 0.55f));
        g.strokePath (path, juce::PathStrokeType (1.2f));
        // The dot marks the ray's second point, drawn only when there is one.
        if (ray.points.size() >= 2)
        {
            g.setColour (palette.accentMid.withAlpha (level * 0.8f));
            g.fillEllipse (juce::Rectangle<float> (5.0f, 5.0f).withCentre (screenOf (toView (ray.points[1]))));
        }
    }
}

std::vector<RoomView::Impl::DimensionLabel> RoomView::Impl::dimensionLabels() const
{
    // A drag wins over a hover; anything but a wall gives no labels.
    const Kind active = dragged != Kind::none ? dragged : hovered;
    if (! isWall (active))
        return {};
    // The text comes from the settled scene and the positions from frame, so during a morph the
    // labels name the morphed sizes.
    const auto& settled = settledFrame().solved.dims;
    const auto& d = frame.solved.dims;
    const bool dragging = dragged != Kind::none;
    const float h = (float) owner.getHeight();
    const bool widthActive = active == Kind::wallL || active == Kind::wallR;
    std::vector<DimensionLabel> labels;
    // Hovering shows all three labels; dragging shows only the dragged size.
    if (! dragging || widthActive)
    {
        const auto a = screenOf ({ 0.0, 0.0, 0.5 });
        // Anchored on the floor 0.5 m in from the front, 16 px above it, with y at most h - 26 so
        // the plate stays in view.
        labels.push_back ({ "Width " + lengthText (settled.width), { a.x, std::min (a.y - 16.0f, h - 26.0f) }, widthActive });
    }
    if (! dragging || active == Kind::ceil)
    {
        const auto a = screenOf ({ 0.0, d.height, 0.6 });
        // Anchored under the ceiling 0.6 m in, 18 px down, with y at least 26.
        labels.push_back ({ "Height " + lengthText (settled.height), { a.x, std::max (a.y + 18.0f, 26.0f) }, active == Kind::ceil });
    }
    if (! dragging || active == Kind::depth)
    {
        // Anchored on the floor 0.5 m in from the left wall at mid-depth, moved 40 px right and 10
        // px up.
        const auto a = screenOf ({ 0.5 - 0.5 * d.width, 0.0, 0.5 * d.depth });
        labels.push_back ({ "Depth " + lengthText (settled.depth), { a.x + 40.0f, a.y - 10.0f }, active == Kind::depth });
    }
    return labels;
}

void RoomView::Impl::drawDimensionLabels (juce::Graphics& g, const Palette& palette) const
{
    for (const auto& l : dimensionLabels())
        label (g, palette, l.text, l.at.x, l.at.y, l.highlighted);
}

juce::Rectangle<float> RoomView::Impl::labelBox (const juce::String& text, float x, float y)
{
    const float bw = juce::GlyphArrangement::getStringWidth (archivo (12.0f, true), text);
    // The text width plus 14 px, 22 px tall, centred. Example: text 60 px wide at (100, 50) gives
    // (63, 39, 74, 22).
    return { x - (bw + 14.0f) / 2.0f, y - 11.0f, bw + 14.0f, 22.0f };
}

void RoomView::Impl::label (juce::Graphics& g, const Palette& palette, const juce::String& text, float x, float y,
                            bool highlighted) const
{
    const auto box = labelBox (text, x, y);
    g.setColour (juce::Colour (0xd1060708));
    g.fillRoundedRectangle (box, 5.0f);
    g.setColour (highlighted ? palette.accent : juce::Colours::white.withAlpha (0.18f));
    g.drawRoundedRectangle (box, 5.0f, 1.0f);
    g.setColour (palette.text);
    g.setFont (archivo (12.0f, true));
    g.drawText (text, box, juce::Justification::centred, true);
}

juce::Rectangle<float> RoomView::Impl::hintBox() const
{
    // Hidden when nearly transparent or dimmed.
    if (hintAlpha <= 0.01f || dimmed)
        return {};
    // Centred in (0, h - 78, w, 16), a line the width label's plate reaches into: the hint gives
    // way while a label or the typed entry stands on it, and comes back when they go.
    const float w = (float) owner.getWidth(), h = (float) owner.getHeight();
    // The text width is capped at the view width, so the box never runs past the edges.
    const float tw = std::min (w, juce::GlyphArrangement::getStringWidth (hintFont(), kHintText));
    const juce::Rectangle<float> box ((w - tw) / 2.0f, h - 78.0f, tw, 16.0f);
    for (const auto& l : dimensionLabels())
        if (labelBox (l.text, l.at.x, l.at.y).intersects (box))
            return {};
    if (entry != nullptr && entry->isVisible() && entry->getBounds().toFloat().intersects (box))
        return {};
    return box;
}

void RoomView::Impl::drawCaptions (juce::Graphics& g, const Palette& palette, float w, float h) const
{
    juce::StringArray captions;
    if (showReflections)
        captions.add (qv::room::locale::regionIsUS() ? "Rays: center-to-center approximation"
                                                     : "Rays: centre-to-centre approximation");
    // Surfaces value 3 adds the panel caption.
    if (std::lround (bridge.value ("surfaces")) == 3)
        captions.add ("Panels are illustrative: Surfaces applies one averaged absorption to every surface");
    const auto font = archivo (10.5f, false);
    g.setFont (font);
    for (int i = 0; i < captions.size(); ++i)
    {
        const float bw = juce::GlyphArrangement::getStringWidth (font, captions[i]);
        // Captions stack upward from h - 25, 15 px apart: the second one sits at h - 40.
        const float y = h - 25.0f - 15.0f * (float) i;
        g.setColour (juce::Colour (0x9e060708));
        // The backing runs 4 px past the text on each side and ends 10 px from the right edge.
        g.fillRect (w - 18.0f - bw, y, bw + 8.0f, 15.0f);
        g.setColour (palette.softText);
        g.drawText (captions[i], juce::Rectangle<float> (w - 14.0f - bw, y, bw, 15.0f), juce::Justification::centredRight,
                    true);
    }
}

juce::String RoomView::Impl::sizeReadout() const
{
    const auto& d = settledFrame().solved.dims;
    const juce::String sep = " " + kTimes + " ";
    // The order is width, depth, height in both units.
    if (units == qv::room::locale::Units::imperial)
        return qv::room::locale::formatFeetInches (d.width) + sep + qv::room::locale::formatFeetInches (d.depth) + sep
               + qv::room::locale::formatFeetInches (d.height);
    // Half away from zero, as people round; String's own formatting would round half to even.
    const auto one = [] (double m) { return juce::String (std::round (m * 10.0) / 10.0, 1); };
    return one (d.width) + sep + one (d.depth) + sep + one (d.height) + " m";
}

void RoomView::Impl::drawTip (juce::Graphics& g, const Palette& palette, float w, float h) const
{
    if (dragged == Kind::none)
        return;
    const auto text = tipFor (dragged, true);
    if (text.isEmpty())
        return;
    const auto font = archivo (11.5f, false);
    const float bw = juce::GlyphArrangement::getStringWidth (font, text);
    // 14 px right of and 16 px below the pointer. It is pulled in so its right side is at most w -
    // 8 and its bottom at most h - 16.
    const juce::Rectangle<float> box (std::min (w - bw - 24.0f, lastMouse.x + 14.0f), std::min (h - 40.0f, lastMouse.y + 16.0f),
                                      bw + 16.0f, 24.0f);
    g.setColour (palette.raised);
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (palette.edge);
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (palette.text);
    g.setFont (font);
    g.drawText (text, box, juce::Justification::centred, true);
}

void RoomView::Impl::drawObjects (juce::Graphics& g, const Palette& palette)
{
    // Cleared before the rigs append, so the records describe this paint only.
    hitItems.clear();
    heightHandles.clear();
    const auto& solved = frame.solved;
    struct Obj
    {
        bool listener;
        model::Vec3 at;
        int side;
        double depth;
    };
    std::vector<Obj> objects;
    const bool single = solved.sourceWidth < kSingleSourceWidth;
    objects.push_back ({ false, toView (solved.sourcePts[0]), 0, 0.0 });
    if (! single)
        objects.push_back ({ false, toView (solved.sourcePts[1]), 1, 0.0 });
    objects.push_back ({ true, toView (solved.listener), 0, 0.0 });
    // Each object's depth comes from the same projection the drawing uses.
    for (auto& o : objects)
        o.depth = model::project (camera, o.at).depth;
    // Farthest first, so nearer objects cover farther ones.
    std::stable_sort (objects.begin(), objects.end(), [] (const Obj& a, const Obj& b) { return a.depth > b.depth; });
    for (const auto& o : objects)
    {
        if (o.listener)
            drawListener (g, palette, o.at);
        else
            drawSource (g, palette, o.at, o.side, single);
    }

    // The source's hit point and height handle come from its centre, even when two discs are
    // drawn. The handle stands 0.42 m above the centre.
    const auto centre = toView (solved.source);
    sourcePoint = screenOf (centre);
    sourceZHandle = screenOf ({ centre[0], centre[1] + kHeightHandleRise, centre[2] });
    const bool sourceActive = hovered == Kind::source || hovered == Kind::sourceZ || dragged == Kind::source
                              || dragged == Kind::sourceZ;
    // The handle is queued only while the source or its handle is hovered or dragged, the view is
    // not dimmed and the source is not locked.
    if (! dimmed && ! sourceLocked && sourceActive)
        heightHandles.push_back (sourceZHandle);
}
} // namespace qv::room::ui
