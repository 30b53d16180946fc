// Editing the room with the pointer: picking, hover cursors, dragging the walls, the ceiling, the
// far wall, the listener, the source and their height handles, and a click on the floor; plus
// the steps the keyboard targets share: the parameters each part edits, the size limits and
// writing a position.

#include "RoomViewImpl.h"

#include "qv/engine/Positions.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Picking.h"
#include "qv/room_view/model/Placement.h"

#include <cmath>

namespace qv::room::ui
{
namespace
{
// Smaller moves are below the parameters' rounding; writing them would only add undo noise.
constexpr double kNormEpsilon = 5e-6;

constexpr float kHandleReach = 14.0f;   // points around a height handle that grab it
constexpr float kStandReach = 10.0f;    // points around the listener's stand
constexpr float kEdgeReach = 12.0f;     // points outside the open front's side edges that grab a wall
constexpr float kClickSlop = 4.0f;      // a floor press that travels this far is not a click
// 400 points of upward travel multiply the depth by 12.5, the ratio of its whole range.
const double kDepthPerPoint = -std::log (12.5) / 400.0;

// The kinds of the keyboard targets, in focus order.
constexpr std::array<Kind, 7> kTargetKinds { Kind::listener, Kind::listenerZ, Kind::source, Kind::sourceZ,
                                             Kind::wallR,    Kind::ceil,      Kind::depth };
} // namespace

// Maps each part to the parameters one gesture on it covers. A height handle shares its object's
// full triple, so one undo step restores the whole position. A floor click edits the listener, so
// it falls through to the listener's ids after the switch. None and a locked source map to no ids.
std::vector<juce::String> RoomView::Impl::idsFor (Kind kind)
{
    switch (kind)
    {
        case Kind::none:
        case Kind::sourceLocked:
            return {};
        case Kind::source:
        case Kind::sourceZ:
            return { "source_x_m", "source_y_m", "source_height_m" };
        case Kind::wallL:
        case Kind::wallR:
            return { "room_width_m" };
        case Kind::ceil:
            return { "room_height_m" };
        case Kind::depth:
            return { "room_depth_m" };
        case Kind::listener:
        case Kind::listenerZ:
        case Kind::floor:
            break;
    }
    return { "listener_x_m", "listener_y_m", "listener_height_m" };
}

// Clamps v into [lo, hi], and a NaN fails the v >= lo test and so becomes lo: limitSize(NaN, 2,
// 30) gives 2 and limitSize(40, 2, 30) gives 30.
double RoomView::Impl::limitSize (double v, double lo, double hi)
{
    if (! (v >= lo)) // NaN too
        return lo;
    return std::min (v, hi);
}

// Writes a scene point for the listener or the source as three metre parameters. It compares each
// normalised axis with the value the bridge holds now and writes only the axes that moved by
// kNormEpsilon or more, so a drag along the floor leaves the height parameter untouched.
void RoomView::Impl::setNorm (bool listener, const std::array<double, 3>& scenePoint)
{
    const auto& dims = frame.solved.dims;
    const auto n = model::toNorm (scenePoint, dims);
    const auto ids = idsFor (listener ? Kind::listener : Kind::source);

    // The current values go through the same normalisations, so both sides of the comparison are
    // in the same units whatever the room size.
    const std::array<double, 3> current { qv::room::acrossToNorm (bridge.value (ids[0]), dims.width),
                                          qv::room::depthToNorm (bridge.value (ids[1]), dims.depth),
                                          qv::room::heightToNorm (bridge.value (ids[2]), dims.height) };
    const std::array<double, 3> metres { qv::room::normToAcross (n[0], dims.width),
                                         qv::room::normToDepth (n[1], dims.depth),
                                         qv::room::normToHeight (n[2], dims.height) };
    for (size_t axis = 0; axis < 3; ++axis)
        if (std::abs (n[axis] - current[axis]) >= kNormEpsilon)
            bridge.setValue (ids[axis], static_cast<float> (metres[axis]));
}

// Records once, in memory and in the shared preferences, that the room was edited; later calls
// stop at the flag and do not write the preferences again.
void RoomView::Impl::markHintSeen()
{
    if (hintSeen)
        return;
    hintSeen = true;
    RoomPrefs::instance().setHintSeen (true);
}

// Moves keyboard focus to the pressed part's target so the arrow keys continue from there. The
// left wall has no target of its own and uses the width target, and a target that is not showing
// is skipped.
void RoomView::Impl::focusKeyboardTarget (Kind kind)
{
    if (kind == Kind::wallL)
        kind = Kind::wallR;
    for (size_t i = 0; i < kTargetKinds.size(); ++i)
        if (kTargetKinds[i] == kind && keyTargets[i] != nullptr && keyTargets[i]->isShowing())
            keyTargets[i]->grabKeyboardFocus();
}

// Finds the part under a point in priority order: the height handles first, then the source and
// listener items, then the room's faces, then a strip just outside the open front's side edges.
Kind RoomView::Impl::hitTest (juce::Point<float> p) const
{
    // The height handles are drawn, and so grabbable, only once their rig is hovered.
    if ((hovered == Kind::listener || hovered == Kind::listenerZ || dragged == Kind::listenerZ)
        && p.getDistanceFrom (listenerZHandle) < kHandleReach)
        return Kind::listenerZ;
    // The height handle of a locked source is never grabbed.
    if ((hovered == Kind::source || hovered == Kind::sourceZ || dragged == Kind::sourceZ) && ! sourceLocked
        && p.getDistanceFrom (sourceZHandle) < kHandleReach)
        return Kind::sourceZ;

    // Items are tried in list order, so where the source and the listener overlap the earlier one
    // wins. The listener is hit along its stand segment or inside its head circle.
    for (const auto& item : hitItems)
    {
        if (item.kind == Kind::source && p.getDistanceFrom (item.centre) < item.radius)
            return sourceLocked ? Kind::sourceLocked : Kind::source;
        if (item.kind == Kind::listener
            && (model::segDist (p.x, p.y, listenerBase.x, listenerBase.y, listenerHead.x, listenerHead.y) < kStandReach
                || p.getDistanceFrom (listenerHead) < listenerRadius))
            return Kind::listener;
    }

    const std::pair<int, Kind> byFace[] = { { model::kLeftWall, Kind::wallL },
                                            { model::kRightWall, Kind::wallR },
                                            { model::kCeiling, Kind::ceil },
                                            { model::kFarWall, Kind::depth },
                                            { model::kFloor, Kind::floor } };
    // Faces are tested in the order above, so a point inside several projected faces takes the
    // first one listed.
    for (const auto& [face, kind] : byFace)
        if (model::inPoly (p.x, p.y, faces[(size_t) face]))
            return kind;

    // A wall seen edge-on, or off the view's side, is still grabbed just outside the opening.
    const auto& front = faces[model::kOpenFront];
    // Points above or below the opening's vertical span grab nothing.
    if (p.y < std::min (front[2].y, front[3].y) || p.y > std::max (front[1].y, front[0].y))
        return Kind::none;
    const double width = owner.getWidth();
    // A kEdgeReach band just outside each side edge grabs that wall. When an edge lies off the
    // view, the band moves inside the view's own border instead: with a 600-point view and
    // front[1].x at 640, any x above 588 grabs the right wall.
    if (front[0].x - kEdgeReach <= p.x && p.x < front[0].x)
        return Kind::wallL;
    if (front[1].x < p.x && p.x <= front[1].x + kEdgeReach)
        return Kind::wallR;
    if (p.x < kEdgeReach && front[0].x < 0.0)
        return Kind::wallL;
    if (front[1].x > width && p.x > width - kEdgeReach)
        return Kind::wallR;
    return Kind::none;
}

// Adds the pointer's travel since the last event to the accumulated drag target, scaled by g (a
// tenth with Shift), and writes the result. Because deltas are summed rather than the absolute
// position mapped, pressing Shift mid-drag does not make the object jump.
void RoomView::Impl::dragTo (juce::Point<float> p, bool fine)
{
    const double g = fine ? 0.1 : 1.0;
    const auto& solved = frame.solved;
    const auto dims = solved.dims;
    const bool listener = dragged == Kind::listener || dragged == Kind::listenerZ;
    // Copies: writing re-solves the frame.
    const model::Vec3 object = listener ? solved.listener : solved.source;
    const model::Vec3 other = listener ? solved.source : solved.listener;
    const double halfWidth = solved.halfWidth;

    switch (dragged)
    {
        case Kind::listener:
        case Kind::source:
        {
            // Screen travel is scaled by the object's depth over the focal length, so the object
            // tracks the pointer on screen. At depth 4 and focal 800 a 10-point move is 0.05 m.
            // The 1e-6 floor keeps the scale positive for an object at the eye.
            const double depth = model::project (camera, toView (object)).depth;
            const double metresPerPoint = std::max (depth, 1e-6) / camera.focal;
            dragTarget[0] += (p.x - dragLast[0]) * metresPerPoint * g;
            dragTarget[1] += -(p.y - dragLast[1]) * metresPerPoint * g; // up moves away from the viewer
            dragLast = { p.x, p.y };
            // dragTarget holds the offset from the centre line and the distance from the open
            // side. Converting back gives scene x and y with the height kept, and constrain is
            // told to hold axis 2.
            const model::Vec3 wanted { dragTarget[0] + dims.width / 2.0, dims.depth - dragTarget[1], object[2] };
            setNorm (listener, model::constrain (wanted, other, halfWidth, dims, &object, { 2 }));
            break;
        }
        case Kind::listenerZ:
        case Kind::sourceZ:
        {
            // When the ray misses the drag plane the event is dropped and dragLast keeps its
            // value, so the next hit resumes from there without a jump.
            const auto h = model::hitZ (camera, p.x, p.y, dragPlane);
            if (! h.found)
                break;
            dragTarget[0] += (h.y - dragLast[0]) * g;
            dragLast[0] = h.y;
            const model::Vec3 wanted { object[0], object[1], dragTarget[0] };
            setNorm (listener, model::constrain (wanted, other, halfWidth, dims, &object, { 0, 1 }));
            break;
        }
        case Kind::wallL:
        case Kind::wallR:
        case Kind::ceil:
        {
            const auto h = model::hitZ (camera, p.x, p.y, dragPlane);
            if (! h.found)
                break;
            const bool walls = dragged != Kind::ceil;
            // For the walls the measure is twice the hit's distance from the centre line, because
            // both walls move together: a pointer moving 0.3 m outward widens the room by 0.6 m.
            const double measured = walls ? 2.0 * std::abs (h.x) : h.y;
            dragTarget[0] += (measured - dragLast[0]) * g;
            dragLast[0] = measured;
            if (walls)
                bridge.setValue ("room_width_m", (float) limitSize (dragTarget[0], kMinWidth, kMaxWidth));
            else
                bridge.setValue ("room_height_m", (float) limitSize (dragTarget[0], kMinHeight, kMaxHeight));
            break;
        }
        case Kind::depth:
        {
            // The target is stored clamped: travel beyond a limit is lost, not owed.
            const double v = p.y * kDepthPerPoint;
            // Depth is dragged in log space so each point scales it by the same ratio. With
            // kDepthPerPoint at -ln(12.5)/400, moving up 40 points multiplies the depth by
            // 12.5^(1/10), about 1.29.
            dragTarget[0] = std::clamp (dragTarget[0] + (v - dragLast[0]) * g, std::log (kMinDepth), std::log (kMaxDepth));
            dragLast[0] = v;
            bridge.setValue ("room_depth_m", (float) limitSize (std::exp (dragTarget[0]), kMinDepth, kMaxDepth));
            break;
        }
        case Kind::none:
        case Kind::sourceLocked:
        case Kind::floor:
            break;
    }
    resolve (false);
}

// Moves the listener to a floor click. The ray meets the floor plane at y 0, the hit's x is
// measured from the centre line and its z from the open side, and the height is kept. The Gesture
// makes the placement one undo step.
void RoomView::Impl::placeOnFloor (juce::Point<float> p)
{
    // If the ray misses the floor plane nothing changes.
    const auto h = model::hitY (camera, p.x, p.y, 0.0);
    if (! h.found)
        return;
    const auto& solved = frame.solved;
    const auto dims = solved.dims;
    const model::Vec3 listener = solved.listener;
    const model::Vec3 wanted { dims.width / 2.0 + h.x, dims.depth - h.z, listener[2] };
    RoomBridge::Gesture placing (bridge, idsFor (Kind::listener));
    setNorm (true, model::constrain (wanted, solved.source, solved.halfWidth, dims, &listener, { 2 }));
    resolve (false);
}

// ---- the view's mouse handlers -----------------------------------------------------------

void RoomView::mouseMove (const juce::MouseEvent& e)
{
    auto& s = *impl;
    // While the view is dimmed the pointer is ignored, and the hover state is not updated either.
    if (s.dimmed)
        return;
    s.lastMouse = e.position;
    const Kind k = s.hitTest (e.position);
    // The cursor hints at the drag direction: a hand for objects moved over the floor, up-down for
    // heights, the ceiling and the depth, left-right for the walls, and a crosshair where a click
    // places the listener.
    switch (k)
    {
        case Kind::listener:
        case Kind::source:
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            break;
        case Kind::listenerZ:
        case Kind::sourceZ:
        case Kind::ceil:
        case Kind::depth:
            setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
            break;
        case Kind::wallL:
        case Kind::wallR:
            setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
            break;
        case Kind::floor:
            setMouseCursor (juce::MouseCursor::CrosshairCursor);
            break;
        case Kind::none:
        case Kind::sourceLocked:
            setMouseCursor (juce::MouseCursor::NormalCursor);
            break;
    }
    s.hovered = k;
    repaint();
}

void RoomView::mouseExit (const juce::MouseEvent&)
{
    auto& s = *impl;
    // During a drag the hover is kept, so the dragged part's highlight and handles survive the
    // pointer leaving the view.
    if (s.dragged != Kind::none)
        return;
    s.hovered = Kind::none;
    repaint();
}

void RoomView::mouseDown (const juce::MouseEvent& e)
{
    auto& s = *impl;
    // Right-button and Ctrl presses start nothing here.
    if (s.dimmed || e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;
    const auto p = e.position;
    s.lastMouse = p;
    const Kind k = s.hitTest (p);
    // A press on nothing or on a locked source only updates the hover state, and it starts no drag
    // or gesture.
    if (k == Kind::none || k == Kind::sourceLocked)
    {
        s.hovered = k;
        repaint();
        return;
    }

    // All drag state is reset before the per-part setup below, so nothing from an earlier drag
    // leaks into dragTo's deltas.
    s.dragLast = {};
    s.dragTarget = {};
    s.dragPlane = 0.0;
    s.floorPress = false;
    s.dragMoved = false;
    s.dragged = k;
    s.pressAt = p;

    const auto& solved = s.frame.solved;
    const double W = solved.dims.width, D = solved.dims.depth, H = solved.dims.height;
    const auto& object = k == Kind::listener || k == Kind::listenerZ ? solved.listener : solved.source;
    // The drag plane is the z where the pointer's ray meets the grabbed face, clamped into [0, D].
    // A miss falls back to the open front at z 0.
    const auto planeAt = [D] (const model::Hit& h) { return h.found ? std::clamp (h.z, 0.0, D) : 0.0; };
    switch (k)
    {
        case Kind::listenerZ:
        case Kind::sourceZ:
        {
            // A height handle is dragged on the plane through the object, where z counts from the
            // open side and so equals D minus its y. dragLast starts at the pointer's height on
            // that plane, so the first drag event moves nothing.
            s.dragPlane = D - object[1];
            const auto h = model::hitZ (s.camera, p.x, p.y, s.dragPlane);
            s.dragLast[0] = h.found ? h.y : object[2];
            s.dragTarget[0] = object[2];
            break;
        }
        case Kind::wallL:
        case Kind::wallR:
        {
            // A wall press anchors its plane where the ray meets that wall's side plane. The
            // target starts at the current width and dragLast at the width the pointer measures
            // now, so only later travel counts.
            s.dragPlane = planeAt (model::hitX (s.camera, p.x, p.y, k == Kind::wallL ? -W / 2.0 : W / 2.0));
            const auto h = model::hitZ (s.camera, p.x, p.y, s.dragPlane);
            s.dragTarget[0] = W;
            s.dragLast[0] = h.found ? 2.0 * std::abs (h.x) : W;
            break;
        }
        case Kind::ceil:
        {
            s.dragPlane = planeAt (model::hitY (s.camera, p.x, p.y, H));
            const auto h = model::hitZ (s.camera, p.x, p.y, s.dragPlane);
            s.dragTarget[0] = H;
            s.dragLast[0] = h.found ? h.y : H;
            break;
        }
        case Kind::depth:
            // Depth starts as log D, with dragLast in the same log units that dragTo uses.
            s.dragTarget[0] = std::log (D);
            s.dragLast[0] = p.y * kDepthPerPoint;
            break;
        // A floor press only arms a possible click; whether it places the listener is decided on
        // release.
        case Kind::floor:
            s.floorPress = true;
            break;
        case Kind::listener:
        case Kind::source:
            s.dragLast = { p.x, p.y };
            s.dragTarget = { object[0] - W / 2.0, D - object[1] };
            break;
        case Kind::none:
        case Kind::sourceLocked:
            break;
    }

    // A floor press opens no gesture here, because placeOnFloor opens its own at release and a
    // press that travels places nothing.
    if (k != Kind::floor)
    {
        s.gesture = std::make_unique<RoomBridge::Gesture> (s.bridge, Impl::idsFor (k));
        s.markHintSeen();
    }
    s.focusKeyboardTarget (k);
    repaint();
}

void RoomView::mouseDrag (const juce::MouseEvent& e)
{
    auto& s = *impl;
    if (s.dragged == Kind::none)
        return;
    s.lastMouse = e.position;
    // Once the pointer strays kClickSlop from the press, dragMoved stays set for the rest of the
    // press, so coming back to the start is still not a click.
    if (e.position.getDistanceFrom (s.pressAt) >= kClickSlop)
        s.dragMoved = true;
    if (s.dragged != Kind::floor)
        s.dragTo (e.position, e.mods.isShiftDown());
    repaint();
}

void RoomView::mouseUp (const juce::MouseEvent& e)
{
    auto& s = *impl;
    // A floor press counts as a click only when it never left the slop radius and also ends inside
    // it.
    if (s.floorPress && ! s.dragMoved && e.position.getDistanceFrom (s.pressAt) < kClickSlop)
    {
        // Where the press was: a hand settling on release should not move the listener.
        s.placeOnFloor (s.pressAt);
        s.markHintSeen();
    }
    // Ending the gesture closes the drag's undo step. The hover is then recomputed at the release
    // point, since the part under the pointer may have moved.
    s.gesture.reset();
    s.dragged = Kind::none;
    s.pressAt = {};
    s.dragLast = {};
    s.dragTarget = {};
    s.dragPlane = 0.0;
    s.floorPress = false;
    s.dragMoved = false;
    s.hovered = s.hitTest (e.position);
    repaint();
}

void RoomView::mouseDoubleClick (const juce::MouseEvent& e)
{
    auto& s = *impl;
    if (s.dimmed)
        return;
    // Hands openEntry the part under the pointer together with the point itself.
    s.openEntry (s.hitTest (e.position), e.position);
}
} // namespace qv::room::ui
