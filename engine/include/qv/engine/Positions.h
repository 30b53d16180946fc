#pragma once

// Source and listener positions between metres and the normalised range 0..1 inside the
// wall clearance. The room extent is first rounded to 1 mm, as the control snapshot does,
// so that the editor and the engine agree on the span.
//   across: x from the room's centre line; depth: y from the open side, 0 at y = D - c;
//   height: z above the floor.
namespace qv::room {

// 0.3 m at floor and ceiling, else min(0.12 x extent, 0.3 m).
double clearanceM(double extent, bool vertical) noexcept;

// Limited to 0..1 and rounded to 0.00001; 0.5 when the room is too small for a span.
double acrossToNorm(double x, double widthM) noexcept;
double depthToNorm(double y, double depthM) noexcept;
double heightToNorm(double z, double heightM) noexcept;

// n is limited to 0..1; the result is neither rounded nor checked against the span.
double normToAcross(double n, double widthM) noexcept;
double normToDepth(double n, double depthM) noexcept;
double normToHeight(double n, double heightM) noexcept;

} // namespace qv::room
