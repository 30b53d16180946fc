#pragma once
// The early lanes' main kernel: static groups of four lane slots, each slot a third-order
// Lagrange read from one input side's history, a one-pole filter and two gains added into its
// group's output channel (dry) and scatter feed. Every form gives the same bits as the plain
// per-sample form: the same products, each sum in the same order, and each output sample
// receives the groups' sums in group order.

#include "qv/rvb/room/EarlyKernel.h"
#include "qv/rvb/room/EarlyStream.h"

#include <cstdint>

namespace qv::rvb::room {

// Adds groups g[0..count) (none moving) into dry/feed for n samples. Slot k of a group reads its
// side's history at ((writePos - 2 - delayInt[k]) & mask) + i + 0..3 for output sample i (the ring
// is mirrored past its end, so reads never wrap). Each group's state carries to the next call.
void renderStaticGroups(EarlyKernel k, EarlyStream::Grp* const* g, float* const* dry, float* const* feed,
                        int count, float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                        int n) noexcept;

} // namespace qv::rvb::room
