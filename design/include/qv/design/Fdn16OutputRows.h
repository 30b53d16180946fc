#pragma once
// The weights of the 16 late network lines in the left and the right output, line 0 first.
//
// Each row is a sign pattern times 0.25 whose image under the network's Hadamard mixing is flat:
// after the matrix, every line is fed back 1/16 of each output's energy, so no line carries one
// output whole. (Rows of the mixing matrix itself would each come back whole into one line, and
// the tail would ring at that line's period.) The two rows are orthogonal, so the sides stay
// decorrelated; of the pairs with these properties, this one rang least over the measured rooms.

#include <array>

namespace qv::rvb {

inline constexpr std::array<float, 16> kFdn16OutLeft{
    0.25f, 0.25f, 0.25f, 0.25f, 0.25f, 0.25f, -0.25f, -0.25f, -0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, -0.25f, 0.25f};
inline constexpr std::array<float, 16> kFdn16OutRight{
    0.25f, 0.25f, 0.25f, -0.25f, -0.25f, 0.25f, 0.25f, 0.25f, -0.25f, -0.25f, -0.25f, 0.25f, -0.25f, 0.25f, 0.25f, 0.25f};

} // namespace qv::rvb
