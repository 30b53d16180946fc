#pragma once
// 4 x 4 transposes of float vectors, shared by the vector forms of the early lanes and the late
// network: four rows become four columns, in a four-lane vector or in each half of an eight-lane one.

namespace qv::rvb::quad {

using V4 = float __attribute__((vector_size(16)));
using V8 = float __attribute__((vector_size(32)));

inline void transpose(V4 (&m)[4]) noexcept {
    V4 const t0 = __builtin_shufflevector(m[0], m[1], 0, 4, 1, 5);
    V4 const t1 = __builtin_shufflevector(m[2], m[3], 0, 4, 1, 5);
    V4 const t2 = __builtin_shufflevector(m[0], m[1], 2, 6, 3, 7);
    V4 const t3 = __builtin_shufflevector(m[2], m[3], 2, 6, 3, 7);
    m[0] = __builtin_shufflevector(t0, t1, 0, 1, 4, 5);
    m[1] = __builtin_shufflevector(t0, t1, 2, 3, 6, 7);
    m[2] = __builtin_shufflevector(t2, t3, 0, 1, 4, 5);
    m[3] = __builtin_shufflevector(t2, t3, 2, 3, 6, 7);
}

// Lanes 0-3 and lanes 4-7 of the four vectors are transposed each on their own. Taken by reference:
// clang refuses eight-lane vectors passed by value to functions built without AVX.
__attribute__((target("avx2"))) inline void transposeHalves(V8 (&m)[4]) noexcept {
    V8 const t0 = __builtin_shufflevector(m[0], m[1], 0, 8, 1, 9, 4, 12, 5, 13);
    V8 const t1 = __builtin_shufflevector(m[2], m[3], 0, 8, 1, 9, 4, 12, 5, 13);
    V8 const t2 = __builtin_shufflevector(m[0], m[1], 2, 10, 3, 11, 6, 14, 7, 15);
    V8 const t3 = __builtin_shufflevector(m[2], m[3], 2, 10, 3, 11, 6, 14, 7, 15);
    m[0] = __builtin_shufflevector(t0, t1, 0, 1, 8, 9, 4, 5, 12, 13);
    m[1] = __builtin_shufflevector(t0, t1, 2, 3, 10, 11, 6, 7, 14, 15);
    m[2] = __builtin_shufflevector(t2, t3, 0, 1, 8, 9, 4, 5, 12, 13);
    m[3] = __builtin_shufflevector(t2, t3, 2, 3, 10, 11, 6, 7, 14, 15);
}

} // namespace qv::rvb::quad
