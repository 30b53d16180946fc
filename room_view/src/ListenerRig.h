#pragma once
// Where the parts of the listener rig go: one microphone per capsule of the solved scene, on a
// bar (two or more) or straight on the mast (one), over a tripod. Computed afresh at every
// paint from the scene and the camera; drawn by RoomView::Impl::drawListener.

#include "RigKit.h"

#include <array>
#include <vector>

namespace qv::room::ui::rig
{
// One microphone: its front P, unit aim d, rear point R (where its post holds it), which side of
// the listener it stands on (-1 left, +1 right) and its projected depth.
struct Mic
{
    model::Vec3 front, aim, rear;
    int side = 1;
    double depth = 0.0;
};

// One cylinder of the stand; caps bit 0 closes the end at a, bit 1 the end at b.
struct Piece
{
    model::Vec3 a, b;
    double radius = 0.0;
    const Finish* finish = nullptr;
    int caps = 0;
    double depth = 0.0; // of the projected midpoint
};

struct ListenerLayout
{
    std::vector<Mic> mics;       // in the scene's capsule order
    std::vector<size_t> drawOrder; // indices into mics, farthest first
    double cx = 0.0, cz = 0.0;   // the stand's axis on the floor
    double barY = 0.0;           // top of the bar (or of the mast with one microphone)
    double mastTop = 0.0, y2 = 0.0, legH = 0.0, braceY = 0.0, collarY = 0.0;
    double cableY = 0.0;         // where the cables run across to the mast
    double pixelsPerMetre = 0.0; // at the listener's depth
    std::array<model::Vec3, 3> feet {};
    std::array<model::Vec3, 3> hubs {}; // where each leg leaves the hub
    bool hasBar = false;
    double barX0 = 0.0, barX1 = 0.0, barZ = 0.0;
    std::vector<Piece> stand;    // the 14 stand pieces, farthest first
};

// Tripod directions in the floor plane (x, z).
inline constexpr std::array<std::array<double, 2>, 3> kTripod { { { 0.0, 1.0 }, { -0.8660254, -0.5 }, { 0.8660254, -0.5 } } };
} // namespace qv::room::ui::rig
