#include "RoomViewImpl.h"

#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/room_view/model/ViewFit.h"

#include <cmath>
#include <utility>

namespace qv::room::ui
{
namespace
{
using Params = qv::rvb::room::design::a1::Params;

constexpr float kCornerRadius = 6.0f;
constexpr float kBypassedOpacity = 0.34f;
constexpr float kHintFadeStep = 0.05f; // per tick: about two thirds of a second at 30 Hz

const juce::String kDot = juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Typographic apostrophes; a no-break space keeps "100 %" on one line.
const juce::String& sourceTip()
{
    static const juce::String text (juce::CharPointer_UTF8 (
        "Moves where the room\xe2\x80\x99s reflections come from. Your track\xe2\x80\x99s own pan stays as it is. "
        "For full placement, use Mix 100\xc2\xa0% and turn up Direct."));
    return text;
}

// The view's picture while it is dimmed. Repaints of the equaliser overlay above the view
// paint the view through this image instead of rendering the room again; only the view's own
// repaints invalidate it. Made at the context's physical pixel size, so it stays sharp when
// the editor is scaled. Where the picture is opaque (all but the rounded corners, unless the
// view is bypassed) it is drawn from an RGB copy: blending every pixel of a full-alpha image
// costs the overlay's 60 Hz repaints about three times as much as copying it.
class HeldImage final : public juce::CachedComponentImage
{
public:
    explicit HeldImage (juce::Component& c) : owner (c) {}

    void paint (juce::Graphics& g) override
    {
        const float scale = g.getInternalContext().getPhysicalPixelScaleFactor();
        const auto bounds = owner.getLocalBounds();
        const auto pixels = (bounds.toFloat() * scale).getSmallestIntegerContainer();
        const int w = juce::jmax (1, pixels.getWidth());
        const int h = juce::jmax (1, pixels.getHeight());

        if (image.isNull() || image.getWidth() != w || image.getHeight() != h)
        {
            image = juce::Image (juce::Image::ARGB, w, h, true);
            valid.clear();
        }

        if (! valid.containsRectangle (bounds))
        {
            juce::RectangleList<int> stale (bounds);
            stale.subtract (valid);
            juce::Graphics ig (image);
            ig.addTransform (juce::AffineTransform::scale (scale));
            ig.reduceClipRegion (stale);
            ig.getInternalContext().setFill (juce::Colours::transparentBlack);
            ig.getInternalContext().fillRect (bounds, true);
            ig.setColour (juce::Colours::black);
            owner.paintEntireComponent (ig, true);
            valid = bounds;
            makeOpaqueCopy (bounds, scale);
            madeAtScale = scale;
        }

        const auto toBounds = juce::AffineTransform::scale ((float) bounds.getWidth() / (float) image.getWidth(),
                                                            (float) bounds.getHeight() / (float) image.getHeight());
        g.setColour (juce::Colours::black.withAlpha (owner.getAlpha()));
        if (opaque.isNull())
        {
            g.drawImageTransformed (image, toBounds, false);
            return;
        }
        if (! cornerArea.intersectsRectangle (g.getClipBounds()))
        {
            g.drawImageTransformed (opaque, toBounds, false); // the usual overlay repaint
            return;
        }
        {
            juce::Graphics::ScopedSaveState saved (g);
            if (g.reduceClipRegion (opaqueArea))
                g.drawImageTransformed (opaque, toBounds, false);
        }
        juce::Graphics::ScopedSaveState saved (g);
        if (g.reduceClipRegion (cornerArea))
            g.drawImageTransformed (image, toBounds, false);
    }

    // Where the next paint at this scale covers every pixel: empty unless the picture is up to
    // date, made at that scale and drawn at full opacity.
    juce::RectangleList<int> coveredArea (float scale) const
    {
        if (opaque.isNull() || scale != madeAtScale || owner.getAlpha() < 1.0f || ! valid.containsRectangle (owner.getLocalBounds()))
            return {};
        return opaqueArea;
    }

    bool invalidateAll() override
    {
        valid.clear();
        return true;
    }

    bool invalidate (const juce::Rectangle<int>& area) override
    {
        valid.subtract (area);
        return true;
    }

    void releaseResources() override
    {
        image = juce::Image();
        opaque = juce::Image();
    }

private:
    // The view's area without its rounded corners, in the view's points, when every pixel of
    // the picture there is opaque; then an RGB copy of the picture to draw it from.
    void makeOpaqueCopy (juce::Rectangle<int> bounds, float scale)
    {
        opaque = juce::Image();
        opaqueArea.clear();
        cornerArea.clear();
        const int c = (int) std::ceil (kCornerRadius) + 1;
        if (bounds.getWidth() <= 2 * c || bounds.getHeight() <= 2 * c)
            return;
        juce::RectangleList<int> area (bounds), corners;
        for (const auto corner : { bounds.withSize (c, c), bounds.withSize (c, c).withRightX (bounds.getRight()),
                                   bounds.withSize (c, c).withBottomY (bounds.getBottom()),
                                   bounds.withSize (c, c).withRightX (bounds.getRight()).withBottomY (bounds.getBottom()) })
        {
            area.subtract (corner);
            corners.add (corner);
        }

        const juce::Image::BitmapData data (image, juce::Image::BitmapData::readOnly);
        for (const auto& r : area)
        {
            const auto px = (r.toFloat() * scale).getSmallestIntegerContainer().getIntersection ({ 0, 0, image.getWidth(), image.getHeight() });
            for (int y = px.getY(); y < px.getBottom(); ++y)
            {
                const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (px.getX(), y));
                for (int x = 0; x < px.getWidth(); ++x)
                    if (p[x].getAlpha() != 255)
                        return;
            }
        }
        // Copied channel by channel: premultiplied opaque pixels are their own colour.
        opaque = juce::Image (juce::Image::RGB, image.getWidth(), image.getHeight(), true);
        const juce::Image::BitmapData out (opaque, juce::Image::BitmapData::writeOnly);
        for (int y = 0; y < data.height; ++y)
            for (int x = 0; x < data.width; ++x)
                reinterpret_cast<juce::PixelRGB*> (out.getPixelPointer (x, y))
                    ->set (*reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (x, y)));
        opaqueArea = area;
        cornerArea = corners;
    }

    juce::Component& owner;
    juce::Image image, opaque;
    juce::RectangleList<int> valid;      // the part of the image that is up to date
    juce::RectangleList<int> opaqueArea; // where `opaque` stands in for `image`
    juce::RectangleList<int> cornerArea; // the rest, drawn from `image`
    float madeAtScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (HeldImage)
};

double easeOutCubic (double t)
{
    if (t < 0.0)
        return 0.0;
    if (t >= 1.0)
        return 1.0;
    const double u = 1.0 - t;
    return 1.0 - u * u * u;
}
} // namespace

// ---- Impl ------------------------------------------------------------------------------

RoomView::Impl::Impl (RoomView& v, RoomBridge& b) : owner (v), bridge (b) {}

double RoomView::Impl::now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }

void RoomView::Impl::resolve (bool force)
{
    const Params p = sceneSource ? sceneSource() : bridge.sceneParams();
    const int loads = bridge.loadCounter;

    // Exact comparison: any change of any field re-solves, a NaN always does.
    if (hasParams && p == lastParams && ! force)
    {
        // A load that changed nothing in the scene is remembered here, so a later plain
        // edit is not taken for it.
        lastLoadCount = loads;
        stepMorph();
        return;
    }

    // Only a change that came with a preset load or A/B flip is animated; edits, drags and
    // automation show at once. Before the first paint there is no camera to animate.
    const bool startMorph = ! force && hasParams && loads != lastLoadCount && ! reducedMotion && viewFitted
                            && dragged == Kind::none;
    // A second load during a morph starts from where the drawing is now.
    const Params start = morph.active ? morphNow() : lastParams;

    lastLoadCount = loads;
    lastParams = p;
    hasParams = true;
    frame = model::solveScene (p);
    ++solves;
    morph.active = false;

    if (startMorph)
    {
        morph = { true, now(), start, p };
        stepMorph();
    }
    owner.repaint();
}

void RoomView::Impl::stepMorph()
{
    if (! morph.active)
        return;
    if (now() - morph.startMs >= kMorphMs)
    {
        morph.active = false;
        morphEnded = true;
        owner.repaint();
        return;
    }
    morphFrame = model::solveScene (morphNow());
    ++solves;
    owner.repaint();
}

RoomView::Impl::Params RoomView::Impl::morphNow() const
{
    const double e = easeOutCubic ((now() - morph.startMs) / kMorphMs);
    const auto& a = morph.from;
    Params p = morph.to;
    // Sizes and positions move; decay, diffusion, predelay and the choices are the target's.
    for (auto field : { &Params::width, &Params::depth, &Params::height, &Params::sourceX, &Params::sourceY,
                        &Params::sourceZ, &Params::sourceWidth, &Params::listenerX, &Params::listenerY,
                        &Params::listenerZ })
        p.*field = a.*field + e * (p.*field - a.*field);
    return p;
}

juce::String RoomView::Impl::lengthText (double metres) const
{
    if (units == qv::room::locale::Units::imperial)
        return qv::room::locale::formatFeetInches (metres);
    return juce::String (metres, 1) + " m";
}

juce::String RoomView::Impl::tipFor (Kind kind, bool dragging) const
{
    const auto& f = settledFrame();
    switch (kind)
    {
        case Kind::listener:
            return dragging ? lengthText (f.directDistance) + " from source" : juce::String ("Listener");
        case Kind::listenerZ:
            return dragging ? "Height " + lengthText (f.solved.listener[2]) : juce::String ("Listener");
        case Kind::source:
            return dragging ? lengthText (f.directDistance) + " from listener" : sourceTip();
        case Kind::sourceZ:
            return dragging ? "Height " + lengthText (f.solved.source[2]) : sourceTip();
        case Kind::sourceLocked:
            return "Source locked" + kDot + "unlock it in More";
        case Kind::floor:
            return dragging ? juce::String() : juce::String ("Click to place the listener here");
        case Kind::none:
        case Kind::wallL:
        case Kind::wallR:
        case Kind::ceil:
        case Kind::depth:
            break;
    }
    return {};
}

// ---- RoomView --------------------------------------------------------------------------

RoomView::RoomView (RoomBridge& bridge) : impl (std::make_unique<Impl> (*this, bridge))
{
    setWantsKeyboardFocus (false);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
    impl->buildSurfaceChips();
    impl->buildKeyboardTargets();
    impl->hintSeen = RoomPrefs::instance().hintSeen();
    impl->hintAlpha = impl->hintSeen ? 0.0f : 1.0f;
    refresh();
}

RoomView::~RoomView()
{
    // The typed entry goes first, while the view it edits is whole.
    impl->closeEntry();
    impl->closedEntries.clear();
    // The held picture paints through this component; drop it while the component is whole.
    setCachedComponentImage (nullptr);
}

const model::SceneFrame& RoomView::frame() const noexcept { return impl->frame; }

void RoomView::refresh()
{
    auto& s = *impl;
    s.sourceLocked = s.bridge.sourceLock();
    s.resolve (false);
    s.refreshChipSelection();

    // A room that changed size is refitted by the next paint; ask for one when the fit moved.
    if (s.dragged == Kind::none && s.viewFitted && getWidth() > 0 && getHeight() > 0)
    {
        const auto fit = model::fitViewAnchored (s.frame.solved.dims, getWidth(), getHeight(), 1.0);
        if (fit.distance != s.view.distance || fit.height != s.view.height || std::abs (fit.offset - s.view.offset) > 1e-9)
            repaint();
    }

    if (s.hintSeen && s.hintAlpha > 0.0f)
    {
        s.hintAlpha -= kHintFadeStep;
        if (s.hintAlpha <= 0.0f || s.reducedMotion)
            s.hintAlpha = 0.0f;
        repaint();
    }
}

void RoomView::setDimmed (bool dimmed)
{
    auto& s = *impl;
    if (dimmed == s.dimmed)
        return;
    s.dimmed = dimmed;
    s.hovered = Kind::none;
    // The keyboard targets follow at the next paint.
    for (auto& chip : s.chips)
        chip->setVisible (! dimmed);
    setInterceptsMouseClicks (! dimmed, ! dimmed);
    if (dimmed != (getCachedComponentImage() != nullptr))
        setCachedComponentImage (dimmed ? new HeldImage (*this) : nullptr);
    repaint();
}

juce::RectangleList<int> RoomView::coveredArea (float physicalScale) const
{
    if (auto* held = dynamic_cast<const HeldImage*> (getCachedComponentImage()))
        return held->coveredArea (physicalScale);
    return {};
}

void RoomView::setShowReflections (bool show)
{
    impl->showReflections = show;
    repaint();
}

void RoomView::setReducedMotion (bool reduced) { impl->reducedMotion = reduced; }

void RoomView::setBypassed (bool b)
{
    if (b == bypassed)
        return;
    bypassed = b;
    repaint();
}

void RoomView::setUnits (qv::room::locale::Units units)
{
    if (units == impl->units)
        return;
    impl->units = units;
    repaint();
}

void RoomView::paint (juce::Graphics& g)
{
    auto& s = *impl;
    juce::Path rounded;
    rounded.addRoundedRectangle (getLocalBounds().toFloat(), kCornerRadius);
    g.reduceClipRegion (rounded);

    if (bypassed)
        g.beginTransparencyLayer (kBypassedOpacity);

    if (s.morph.active)
    {
        // The painter draws `frame`; labels and tips read the destination from morphFrame.
        std::swap (s.frame, s.morphFrame);
        s.paintingMorph = true;
        s.paintScene (g);
        s.paintingMorph = false;
        std::swap (s.frame, s.morphFrame);
    }
    else
    {
        s.paintScene (g);
    }

    if (bypassed)
        g.endTransparencyLayer();
}

void RoomView::resized()
{
    impl->viewFitted = false;
    impl->layoutChips();
}

juce::String RoomView::getTooltip()
{
    const auto& s = *impl;
    if (s.dimmed || s.dragged != Kind::none)
        return {};
    return s.tipFor (s.hovered, false);
}
} // namespace qv::room::ui
