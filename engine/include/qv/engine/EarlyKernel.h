#pragma once
// The forms of the early lanes' kernel; all give the same bits, the choice is speed only.

namespace qv::rvb::room {

enum class EarlyKernel {
    plain,   // one sample at a time (the reference)
    sse,     // four samples at a time, two groups interleaved
    avx2,    // two groups in one eight-wide vector (no fused multiply-adds)
    avx512,  // a set's runs of four groups in one sixteen-wide vector (AVX-512), the rest as avx2
};

// Whether this processor runs `k`, and the fastest form it runs (decided once).
bool runs(EarlyKernel k) noexcept;
EarlyKernel fastestEarlyKernel() noexcept;

} // namespace qv::rvb::room
