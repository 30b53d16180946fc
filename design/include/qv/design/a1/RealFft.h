#pragma once
// Real-input transforms of power-of-two sizes on FFTW plans. One plan pair per size is made on
// first use (under a process-wide lock, from wisdom built into the library or else by estimate,
// never measured at run time, so the same build always runs the same codelets) and kept for the
// process; executing a plan is safe on any thread. Buffers come from fftw_malloc so that every
// call sees the alignment the plan was made for.

#include <complex>
#include <cstddef>
#include <memory>

namespace qv::rvb::room::design::a1 {

class RealFft {
public:
    // n: a power of two, at least 2.
    explicit RealFft(std::size_t n);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return n_; }
    // n real samples (time side) and n / 2 + 1 bins (frequency side), owned by this object.
    double* time() { return time_; }
    std::complex<double>* bins() { return bins_; }

    // time() -> bins(), unscaled.
    void forward();
    // bins() -> time(), unscaled (n times the inverse transform); the bins are overwritten.
    void inverse();

    struct Plans;   // the forward and inverse plan of one size

private:
    std::size_t n_;
    const Plans* plans_;
    double* time_;
    std::complex<double>* bins_;
};

} // namespace qv::rvb::room::design::a1
