#pragma once
// What the eight-wide wavefront kernels (the equaliser cascades and the split trees) share: how a
// step chooses its lanes, and how a vector's lanes sort at a step whose lanes are known when
// compiling.

namespace qv::rvb::wavefront {

// Every lane (the middle of a block), masks made at run time (blocks shorter than the wave is
// deep), or masks known when compiling (the first and last steps of a longer block).
enum class Lanes { all, masked, fixed };

// The lane choice of a step that is not at a block's edge.
struct NoEdge {};

// At a step known when compiling, a vector without a lane at work is left out, and one whose every
// lane in use works needs no mask.
enum class VectorWork { idle, whole, partial };

constexpr VectorWork vectorWork(int working, int used) {
    return working == 0 ? VectorWork::idle : working == used ? VectorWork::whole : VectorWork::partial;
}

} // namespace qv::rvb::wavefront
