#pragma once
// The widest vector instruction set this processor offers the design kernels. Kernels keep one
// variant per set, compiled with the matching target attribute, and every variant gives the same
// bits, so the choice changes speed only.

namespace qv::rvb::room::design {

enum class Isa { base, avx2, avx512 };

inline Isa bestIsa() {
    static const Isa best = __builtin_cpu_supports("avx512f") ? Isa::avx512 : __builtin_cpu_supports("avx2") ? Isa::avx2 : Isa::base;
    return best;
}

} // namespace qv::rvb::room::design
