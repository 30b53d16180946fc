#pragma once
// Single-precision simulator of the lossless 16-line network, step for step what the real-time
// kernel computes for one injected row with unit line gains: Hadamard feedback (radix-4
// butterflies, scaled 0.25) with seeded row polarities, row i feeding line (5 i) mod 16, and the
// network's output rows (Fdn16OutputRows.h). One per measured row; not shared between threads.

#include "qv/design/sb/FdnDesign.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::cp {

struct FdnC {
    static constexpr int kLines = 16;

    float scale = 0.25f;                        // Hadamard normalisation and injection gain
    std::array<std::int32_t, kLines> delay{};   // line lengths, samples
    std::array<std::int32_t, kLines> pos{};     // position read and then written this step
    std::array<std::int32_t, kLines> perm{};    // row i feeds line perm[i] = (5 i) mod 16
    std::array<std::vector<float>, kLines> line;
    std::array<float, kLines> sign{};           // polarity of each matrix row
    std::array<float, kLines> outL{};           // weight of each line in the left output
    std::array<float, kLines> outR{};           // weight of each line in the right output

    // Throws std::runtime_error "FdnC: N must be 16" unless there are 16 delays (each >= 1), and
    // "FdnC: only the head injection is supported" unless the injection is exactly {1.0}. The
    // line fits are not simulated: lossless must be true.
    void init(const sb::FdnDesign& design, bool lossless);

    // One sample with input x injected into row r (0..15).
    void stepRow(std::int32_t r, float x, float& left, float& right);

    // Reads the lines, forms both outputs and writes the 16 feedback values (row order).
    void core(float* feedback, float& left, float& right);
};

// Output polarities of the 16 matrix rows drawn from seed (mulberry32): -1 below one half.
std::array<float, FdnC::kLines> rowSigns(std::uint32_t seed);

} // namespace qv::rvb::room::design::cp
