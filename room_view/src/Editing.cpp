// Editing the room: which parameters each part edits, the size limits and writing a position.

#include "RoomViewImpl.h"

#include "qv/room/Positions.h"
#include "qv/room/ui/RoomBridge.h"
#include "qv/room/ui/RoomPrefs.h"
#include "qv/room/ui/model/Placement.h"

#include <cmath>

namespace qv::room::ui
{
namespace
{
// Smaller moves are below the parameters' rounding; writing them would only add undo noise.
constexpr double kNormEpsilon = 5e-6;

// The kinds of the keyboard targets, in focus order.
constexpr std::array<Kind, 7> kTargetKinds { Kind::listener, Kind::listenerZ, Kind::source, Kind::sourceZ,
                                             Kind::wallR,    Kind::ceil,      Kind::depth };
} // namespace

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

double RoomView::Impl::limitSize (double v, double lo, double hi)
{
    if (! (v >= lo)) // NaN too
        return lo;
    return std::min (v, hi);
}

void RoomView::Impl::setNorm (bool listener, const std::array<double, 3>& scenePoint)
{
    const auto& dims = frame.solved.dims;
    const auto n = model::toNorm (scenePoint, dims);
    const auto ids = idsFor (listener ? Kind::listener : Kind::source);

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

void RoomView::Impl::markHintSeen()
{
    if (hintSeen)
        return;
    hintSeen = true;
    RoomPrefs::instance().setHintSeen (true);
}

void RoomView::Impl::focusKeyboardTarget (Kind kind)
{
    if (kind == Kind::wallL)
        kind = Kind::wallR;
    for (size_t i = 0; i < kTargetKinds.size(); ++i)
        if (kTargetKinds[i] == kind && keyTargets[i] != nullptr && keyTargets[i]->isShowing())
            keyTargets[i]->grabKeyboardFocus();
}

void RoomView::Impl::openEntry (Kind, juce::Point<float>) {}

void RoomView::Impl::closeEntry()
{
    entryKind = Kind::none;
}

bool RoomView::Impl::commitEntry() { return false; }
} // namespace qv::room::ui
