#pragma once
// The forms of the late field's wavefront kernels (equaliser cascades, split trees); all give the
// same bits, the choice is speed only.

namespace qv::rvb {

enum class WaveKernel {
    four,    // four lanes per vector (any x86-64)
    eight,   // eight lanes per vector (AVX2, no fused multiply-adds)
};

// Whether this processor runs `k`, and the fastest form it runs (decided once).
bool runs(WaveKernel k) noexcept;
WaveKernel fastestWaveKernel() noexcept;

} // namespace qv::rvb
