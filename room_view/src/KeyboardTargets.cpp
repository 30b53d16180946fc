// The room view's keyboard targets: building the seven, their arrow-key steps, their values for
// assistive technology, and keeping each on its drawn handle with a current spoken value.

#include "HandleTarget.h"
#include "RoomViewImpl.h"

#include "qv/editor/RoomBridge.h"
#include "qv/room_view/model/Placement.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui
{
namespace
{
using qv::room::locale::Units;

constexpr int kHalfTarget = 12;     // a target is a 24-point square on its handle
constexpr float kFarOff = 1.0e6f;   // points

struct TargetSpec
{
    Kind kind;
    const char* title;
    bool hasScalar; // the position targets have no single number to offer
};

// In focus order.
constexpr TargetSpec kTargets[] = {
    { Kind::listener, "Listener position", false }, { Kind::listenerZ, "Listener height", true },
    { Kind::source, "Source position", false },     { Kind::sourceZ, "Source height", true },
    { Kind::wallR, "Room width", true },            { Kind::ceil, "Ceiling height", true },
    { Kind::depth, "Room depth", true },
};
static_assert (std::size (kTargets) == 7);

bool isSize (Kind k) { return k == Kind::wallL || k == Kind::wallR || k == Kind::ceil || k == Kind::depth; }
bool isSource (Kind k) { return k == Kind::source || k == Kind::sourceZ; }

const char* sizeId (Kind k)
{
    return k == Kind::ceil ? "room_height_m" : k == Kind::depth ? "room_depth_m" : "room_width_m";
}

// One arrow-key step in metres: an inch, a quarter inch with Shift, half a foot with Alt; in
// metres 10 cm, 1 cm and 50 cm. Shift wins over Alt.
double keyStepMetres (Units units, const juce::ModifierKeys& mods)
{
    const bool feet = units == Units::imperial;
    if (mods.isShiftDown())
        return feet ? 0.00635 : 0.01;
    if (mods.isAltDown())
        return feet ? 0.1524 : 0.5;
    return feet ? 0.0254 : 0.1;
}

juce::Point<float> centreOf (const model::Quad& q)
{
    double x = 0.0, y = 0.0;
    for (const auto& p : q)
        x += p.x, y += p.y;
    return { (float) (x / 4.0), (float) (y / 4.0) };
}
} // namespace

void RoomView::Impl::buildKeyboardTargets()
{
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const auto& row = kTargets[i];
        auto& target = handles[i];
        target = std::make_unique<HandleTarget> (row.kind, row.title, (int) i + 1);
        target->onKey = [this, kind = row.kind] (const juce::KeyPress& key) { return keyStep (kind, key); };
        if (row.hasScalar)
            target->scalar = scalarFor (row.kind);
        // The listener's floor ring, drawn by the view around the rig, lights up with this ring.
        if (row.kind == Kind::listener)
            target->onRingChange = [this, t = target.get()]
            {
                listenerRingLit = t->showsRing();
                owner.repaint();
            };
        owner.addAndMakeVisible (*target);
        keyTargets[i] = target.get();
    }
}

HandleTarget* RoomView::Impl::handleFor (Kind kind) const
{
    const Kind wanted = kind == Kind::wallL ? Kind::wallR : kind;
    for (const auto& target : handles)
        if (target != nullptr && target->kind == wanted)
            return target.get();
    return nullptr;
}

void RoomView::Impl::placeObject (bool listener, const model::Vec3& wanted, std::initializer_list<int> heldAxes)
{
    const auto& solved = frame.solved;
    const model::Vec3 self = listener ? solved.listener : solved.source;
    const model::Vec3 other = listener ? solved.source : solved.listener;
    setNorm (listener, model::constrain (wanted, other, solved.halfWidth, solved.dims, &self, heldAxes));
    resolve (false);
}

bool RoomView::Impl::keyStep (Kind kind, const juce::KeyPress& key)
{
    // A mouse drag holds its own gesture: a key step now would nest a second one inside it and
    // split the drag's undo step.
    if (dragged != Kind::none)
        return false;

    if (key.isKeyCode (juce::KeyPress::returnKey))
    {
        if (! isSize (kind))
            return false;
        if (auto* target = handleFor (kind))
            openEntry (kind, target->getBounds().getCentre().toFloat());
        return true;
    }

    double dx = 0.0, dy = 0.0;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::leftKey)
        dx = -1.0;
    else if (code == juce::KeyPress::rightKey)
        dx = 1.0;
    else if (code == juce::KeyPress::upKey)
        dy = 1.0;
    else if (code == juce::KeyPress::downKey)
        dy = -1.0;
    else
        return false;

    if (isSource (kind) && sourceLocked)
        return true; // consumed, so the arrows do not fall through to the host

    resolve (false);
    const double s = keyStepMetres (units, key.getModifiers());
    dx *= s;
    dy *= s;

    bridge.nudgeBurst();
    {
        RoomBridge::Gesture step (bridge, idsFor (kind));
        const auto& solved = frame.solved;
        switch (kind)
        {
            case Kind::listener:
            case Kind::source:
            {
                // Up moves away from the viewer, towards the far wall.
                const model::Vec3 at = kind == Kind::listener ? solved.listener : solved.source;
                placeObject (kind == Kind::listener, { at[0] + dx, at[1] - dy, at[2] }, { 2 });
                break;
            }
            case Kind::listenerZ:
            case Kind::sourceZ:
            {
                // Right and Up raise, Left and Down lower.
                const model::Vec3 at = kind == Kind::listenerZ ? solved.listener : solved.source;
                placeObject (kind == Kind::listenerZ, { at[0], at[1], at[2] + dx + dy }, { 0, 1 });
                break;
            }
            case Kind::wallL:
            case Kind::wallR:
                // Each wall moves by one step, so the width by two.
                bridge.setValue ("room_width_m",
                                 (float) limitSize (bridge.value ("room_width_m") + 2.0 * (dx + dy), kMinWidth, kMaxWidth));
                break;
            case Kind::ceil:
                bridge.setValue ("room_height_m",
                                 (float) limitSize (bridge.value ("room_height_m") + dx + dy, kMinHeight, kMaxHeight));
                break;
            case Kind::depth:
                bridge.setValue ("room_depth_m",
                                 (float) limitSize (bridge.value ("room_depth_m") + dx + dy, kMinDepth, kMaxDepth));
                break;
            case Kind::none:
            case Kind::sourceLocked:
            case Kind::floor:
                break;
        }
    }
    markHintSeen();
    resolve (false);
    return true;
}

std::pair<double, double> RoomView::Impl::scalarRange (Kind kind) const
{
    switch (kind)
    {
        case Kind::listenerZ:
        case Kind::sourceZ:
            return { 0.0, std::max (frame.solved.dims.height, 0.0) };
        case Kind::wallL:
        case Kind::wallR:
            return { kMinWidth, kMaxWidth };
        case Kind::ceil:
            return { kMinHeight, kMaxHeight };
        case Kind::depth:
            return { kMinDepth, kMaxDepth };
        case Kind::none:
        case Kind::listener:
        case Kind::source:
        case Kind::sourceLocked:
        case Kind::floor:
            break;
    }
    return { 0.0, 0.0 };
}

void RoomView::Impl::setScalar (Kind kind, double v)
{
    // A value that is not a number never reaches a parameter; a drag's open gesture is not
    // nested into, as with the keys.
    if (dimmed || (kind == Kind::sourceZ && sourceLocked) || dragged != Kind::none || ! std::isfinite (v))
        return;
    resolve (false);
    const auto [lo, hi] = scalarRange (kind);
    v = limitSize (v, lo, hi);

    bridge.nudgeBurst();
    {
        RoomBridge::Gesture step (bridge, idsFor (kind));
        if (isSize (kind))
        {
            bridge.setValue (sizeId (kind), (float) v);
        }
        else
        {
            const bool listener = kind == Kind::listenerZ;
            const model::Vec3 at = listener ? frame.solved.listener : frame.solved.source;
            placeObject (listener, { at[0], at[1], v }, { 0, 1 });
        }
    }
    markHintSeen();
    resolve (false);
    positionHandles();
}

HandleTarget::Scalar RoomView::Impl::scalarFor (Kind kind)
{
    HandleTarget::Scalar s;
    s.get = [this, kind]
    {
        switch (kind)
        {
            case Kind::listenerZ:
                return frame.solved.listener[2];
            case Kind::sourceZ:
                return frame.solved.source[2];
            case Kind::wallR:
            case Kind::ceil:
            case Kind::depth:
                return (double) bridge.value (sizeId (kind));
            default:
                return 0.0;
        }
    };
    s.set = [this, kind] (double v) { setScalar (kind, v); };
    s.range = [this, kind] { return scalarRange (kind); };
    s.step = [this] { return units == Units::imperial ? 0.0254 : 0.1; };
    s.parse = [this] (const juce::String& text) { return qv::room::locale::parseLength (text, units); };
    return s;
}

void RoomView::Impl::positionHandles()
{
    const auto& f = settledFrame();
    const auto& solved = f.solved;
    const juce::String locked = sourceLocked ? " (locked)" : "";
    for (auto& target : handles)
    {
        juce::Point<float> at;
        juce::String text;
        switch (target->kind)
        {
            case Kind::listener:
                at = listenerHead;
                text = "Listener " + lengthText (solved.listener[0]) + " from the left wall, "
                       + lengthText (solved.dims.depth - solved.listener[1]) + " from the open side, "
                       + lengthText (f.directDistance) + " from the source";
                break;
            case Kind::listenerZ:
                at = listenerZHandle;
                text = "Listener height " + lengthText (solved.listener[2]);
                break;
            case Kind::source:
                at = sourcePoint;
                text = "Source " + lengthText (solved.source[0]) + " from the left wall, " + lengthText (solved.source[1])
                       + " from the source wall" + locked;
                break;
            case Kind::sourceZ:
                at = sourceZHandle;
                text = "Source height " + lengthText (solved.source[2]) + locked;
                break;
            case Kind::wallR:
                at = centreOf (faces[model::kRightWall]);
                text = "Room width " + lengthText (solved.dims.width);
                break;
            case Kind::ceil:
                at = centreOf (faces[model::kCeiling]);
                text = "Ceiling height " + lengthText (solved.dims.height);
                break;
            case Kind::depth:
                at = centreOf (faces[model::kFarWall]);
                text = "Room depth " + lengthText (solved.dims.depth);
                break;
            default:
                break;
        }
        target->setValueText (text);
        // A degenerate camera projects to no point; the target then stays where it was. Far
        // off-screen points are held in integer range.
        if (std::isfinite (at.x) && std::isfinite (at.y))
            target->setBounds (juce::roundToInt (std::clamp (at.x, -kFarOff, kFarOff)) - kHalfTarget,
                               juce::roundToInt (std::clamp (at.y, -kFarOff, kFarOff)) - kHalfTarget, 2 * kHalfTarget,
                               2 * kHalfTarget);
        target->setVisible (! dimmed);
    }
}
} // namespace qv::room::ui
