#pragma once

#include <cstdint>

#if defined(__SSE2__) || defined(__x86_64__) || defined(_M_X64)
#include <pmmintrin.h>
#include <xmmintrin.h>
#define QV_FLUSH_DENORMALS_SSE 1
#elif defined(__aarch64__)
#define QV_FLUSH_DENORMALS_ARM64 1
#endif

namespace qv::rvb {

// Sets (Flush) or clears (!Flush) flush-to-zero and denormals-are-zero for the current thread
// for the lifetime of the object and restores the caller's floating-point mode on destruction.
// Real-time safe: two register accesses, no allocation. On targets without such a mode it does
// nothing.
template <bool Flush>
class ScopedDenormalMode
{
public:
    ScopedDenormalMode() noexcept
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        saved_ = _mm_getcsr();
        constexpr auto bits = static_cast<unsigned int>(_MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
        _mm_setcsr(Flush ? (saved_ | bits) : (saved_ & ~bits));
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        std::uint64_t fpcr = 0;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        constexpr std::uint64_t fz = std::uint64_t{1} << 24; // FZ: flush inputs and results to zero
        fpcr = Flush ? (fpcr | fz) : (fpcr & ~fz);
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedDenormalMode()
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        _mm_setcsr(saved_);
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }

    ScopedDenormalMode(ScopedDenormalMode const&) = delete;
    ScopedDenormalMode& operator=(ScopedDenormalMode const&) = delete;

private:
#if defined(QV_FLUSH_DENORMALS_SSE)
    unsigned int saved_ = 0;
#elif defined(QV_FLUSH_DENORMALS_ARM64)
    std::uint64_t saved_ = 0;
#endif
};

// For rendering: recursive filters that decay towards silence otherwise spend hundreds of
// cycles per subnormal sample.
using ScopedFlushDenormals = ScopedDenormalMode<true>;

// For designs: the same results whatever mode the calling thread runs in.
using ScopedKeepDenormals = ScopedDenormalMode<false>;

} // namespace qv::rvb
