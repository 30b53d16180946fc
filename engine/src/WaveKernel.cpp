/*
 * Reports whether a wave kernel can run on this CPU and picks the eight-wide one when AVX2 exists.
 */
#include "qv/engine/WaveKernel.h"

namespace qv::rvb {

bool runs(WaveKernel k) noexcept {
    if (k != WaveKernel::eight) return true;
    // Queried once on the first call; every later call reuses the cached answer.
    static bool const avx2 = __builtin_cpu_supports("avx2");
    return avx2;
}

WaveKernel fastestWaveKernel() noexcept { return runs(WaveKernel::eight) ? WaveKernel::eight : WaveKernel::four; }

} // namespace qv::rvb
