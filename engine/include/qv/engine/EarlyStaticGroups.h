#pragma once
// The early lanes' main kernel: static groups of four lane slots, each slot a third-order
// Lagrange read from one input side's history, a one-pole filter and two gains added into its
// group's output channel (dry) and scatter feed. Every form gives the same bits as the plain
// per-sample form: the same products, each sum in the same order, and each output sample
// receives the groups' sums in group order.

#include "qv/engine/EarlyKernel.h"
#include "qv/engine/EarlyStream.h"

#include <array>
#include <cstdint>

namespace qv::rvb::room {

// One group's slot values with the inactive slots silenced (weights, coefficients, gains zero).
struct EarlySlotValues {
    float w[4][4];   // [tap][slot]
    float b0[4], pole[4], gd[4], gs[4];
};

// Two groups' values as eight-wide vectors: lanes 0-3 the first group, 4-7 the second.
struct alignas(32) EarlyPairValues {
    float w[4][4][8];   // [tap][slot][lane]
    float b0[8], pole[8];
    float gd[4][8], gs[4][8];   // [slot][lane]
};

// A whole set's static groups prepared once while their values stay: the per-call set-up of
// `renderStaticGroups` (silencing, splats, pairing) done ahead. Lives in preallocated storage.
struct EarlyStaticTable {
    struct Group : EarlySlotValues {
        std::int32_t side[4];     // history read (0 for an inactive slot)
        std::uint32_t back[4];    // 2 + delayInt, 0 for an inactive slot (reads the ring's start)
        std::uint32_t keep[4];    // all ones for an active slot, 0 for an inactive one
        std::int32_t capsule;     // the output channel
        bool on[4];
    };
    std::array<Group, EarlyStream::kMaxGroups> groups{};
    std::array<EarlyPairValues, EarlyStream::kMaxGroups / 2> pairs{};
    std::uint64_t sameChannel = 0;   // bit c: groups c and c + 1 add into the same channel
    int count = 0;
    std::uint64_t stamp = 0;   // the set's stamp it was built from; 0 never built
};

// Adds groups g[0..count) (none moving) into dry/feed for n samples. Slot k of a group reads its
// side's history at ((writePos - 2 - delayInt[k]) & mask) + i + 0..3 for output sample i (the ring
// is mirrored past its end, so reads never wrap). Each group's state carries to the next call.
void renderStaticGroups(EarlyKernel k, EarlyStream::Grp* const* g, float* const* dry, float* const* feed,
                        int count, float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                        int n) noexcept;

// Prepares t for *groups[0..count) (rendered in that order, pairs (0, 1), (2, 3) ...).
void buildStaticTable(EarlyStream::Grp const* const* groups, int count, EarlyStaticTable& t) noexcept;
// Prepares again the entries of groups [from, to) of a table built for these groups (from even):
// the same values while theirs stay, so a stream can run it a little every block and keep this
// code hot for the builds a hand-over needs at once.
void buildStaticGroups(EarlyStream::Grp const* const* groups, int from, int to, EarlyStaticTable& t) noexcept;

// `renderStaticGroups` for the groups t was built from (their values unchanged since), each group
// g[c] still carrying its own state: the same bits in every form.
void renderStaticTable(EarlyKernel k, EarlyStaticTable const& t, EarlyStream::Grp* const* g, float* const* dry,
                       float* const* feed, float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                       int n) noexcept;

// `renderStaticTable` for a whole set in place: t's group c is groups[c] (still carrying its own
// state), adding into dry[channel] and feed[channel] of its channel as the table records it.
void renderStaticSet(EarlyKernel k, EarlyStaticTable const& t, EarlyStream::Grp* groups, float* const (&dry)[2],
                     float* const (&feed)[2], float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask,
                     int n) noexcept;

// `renderStaticGroups` by way of `scratch` (built here for g[0..count)) where the form uses tables,
// so that runs between moving groups share the code of the prepared path.
void renderStaticRun(EarlyKernel k, EarlyStream::Grp* const* g, float* const* dry, float* const* feed, int count,
                     float const* const (&hist)[2], std::uint32_t writePos, std::uint32_t mask, int n,
                     EarlyStaticTable& scratch) noexcept;

} // namespace qv::rvb::room
