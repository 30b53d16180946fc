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

// Sets flush-to-zero and denormals-are-zero for the current thread for the lifetime of the
// object and restores the caller's floating-point mode on destruction. Recursive filters that
// decay towards silence otherwise spend hundreds of cycles per subnormal sample.
// Real-time safe: two register accesses, no allocation. On targets without such a mode it
// does nothing.
class ScopedFlushDenormals
{
public:
    ScopedFlushDenormals() noexcept
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ | _MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON);
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        std::uint64_t fpcr = 0;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr |= std::uint64_t{1} << 24; // FZ: flush inputs and results to zero
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedFlushDenormals()
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        _mm_setcsr(saved_);
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }

    ScopedFlushDenormals(ScopedFlushDenormals const&) = delete;
    ScopedFlushDenormals& operator=(ScopedFlushDenormals const&) = delete;

private:
#if defined(QV_FLUSH_DENORMALS_SSE)
    unsigned int saved_ = 0;
#elif defined(QV_FLUSH_DENORMALS_ARM64)
    std::uint64_t saved_ = 0;
#endif
};

// The opposite: clears flush-to-zero and denormals-are-zero for the object's lifetime, so that
// design computations give the same results whatever mode the calling thread runs in.
class ScopedKeepDenormals
{
public:
    ScopedKeepDenormals() noexcept
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        saved_ = _mm_getcsr();
        _mm_setcsr(saved_ & ~static_cast<unsigned int>(_MM_FLUSH_ZERO_ON | _MM_DENORMALS_ZERO_ON));
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        std::uint64_t fpcr = 0;
        asm volatile("mrs %0, fpcr" : "=r"(fpcr));
        saved_ = fpcr;
        fpcr &= ~(std::uint64_t{1} << 24);
        asm volatile("msr fpcr, %0" : : "r"(fpcr));
#endif
    }

    ~ScopedKeepDenormals()
    {
#if defined(QV_FLUSH_DENORMALS_SSE)
        _mm_setcsr(saved_);
#elif defined(QV_FLUSH_DENORMALS_ARM64)
        asm volatile("msr fpcr, %0" : : "r"(saved_));
#endif
    }

    ScopedKeepDenormals(ScopedKeepDenormals const&) = delete;
    ScopedKeepDenormals& operator=(ScopedKeepDenormals const&) = delete;

private:
#if defined(QV_FLUSH_DENORMALS_SSE)
    unsigned int saved_ = 0;
#elif defined(QV_FLUSH_DENORMALS_ARM64)
    std::uint64_t saved_ = 0;
#endif
};

} // namespace qv::rvb
