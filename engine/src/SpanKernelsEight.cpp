#include "qv/engine/AllPassSpan.h"
#include "qv/engine/TapRead.h"

namespace qv::rvb {

// The span kernels' bodies compiled for AVX2 (no FMA): the compiler's vectorised runs are eight
// wide, every sample's arithmetic unchanged.

__attribute__((target("avx2"))) void allPassSpanEight(float* __restrict x, int n, float* __restrict ring,
                                                      std::int32_t& position, std::int32_t length, float g,
                                                      float tiny) noexcept {
    detail::allPassRuns(x, n, ring, position, length, g, tiny);
}

__attribute__((target("avx2"))) void tapReadEight(float const* ring, unsigned mask, unsigned base,
                                                  float const (&c)[4], float g, float* __restrict out,
                                                  int n) noexcept {
    detail::tapReadRuns(ring, mask, base, c, g, out, n);
}

__attribute__((target("avx2"))) void tapReadFreshEight(float const* ring, unsigned mask, unsigned base,
                                                       float const (&c)[4], float g, float* __restrict out,
                                                       int n) noexcept {
    detail::tapReadRuns<true>(ring, mask, base, c, g, out, n);
}

} // namespace qv::rvb
