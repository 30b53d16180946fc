#pragma once
// Numerical helpers shared by the design stage: a radix-2 FFT, biquad cascades, a fourth-order
// Butterworth band-pass, Lagrange weights, capsule coherence and the four-channel response record.
// Pure functions; safe on any thread; only allocation failure raises.

#include "qv/design/a1/Frame.h"

#include <array>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design::a1 {

// One normalised second-order section: H(z) = (b0 + b1 z^-1 + b2 z^-2) / (1 + a1 z^-1 + a2 z^-2).
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// Four responses at 48 kHz indexed source point x 2 + capsule.
struct IR2 {
    std::array<std::vector<double>, 4> ir;

    std::vector<double>& operator[](std::size_t i) { return ir[i]; }
    const std::vector<double>& operator[](std::size_t i) const { return ir[i]; }
    // Length of the longest of the four.
    std::size_t len() const;
};

// Smallest power of two >= n (1 for 0 and 1).
std::uint64_t nextPow2(std::uint64_t n);

// In-place radix-2 transform; the size must be a power of two (shorter than 2 is left alone).
// The inverse divides by the size, the forward transform does not scale.
void fft(std::vector<std::complex<double>>& x, bool inverse);

// Third-order Lagrange weights for taps at offsets -1, 0, 1, 2 and a position x in [0, 1).
void lagrange4(double x, double out[4]);
std::array<double, 4> lagrange4(double x);

// Real diffuse-field coherence of capsules 0 and 1 at f; 1 with fewer than two capsules.
double coherence(const std::vector<Cap>& caps, double f);

// Band-pass from fc 2^-h to fc 2^h: two Butterworth high-pass then two low-pass sections.
std::vector<Biquad> bandFilter(double fc, double halfWidthOct, double fs);

// The input filtered by each section in turn (zero initial state, same length).
std::vector<double> filt(const std::vector<Biquad>& cascade, const std::vector<double>& x);

// Squared magnitude of the cascade at f; +infinity when a section's quotient is infinite.
double mag2(const std::vector<Biquad>& cascade, double f, double fs);

} // namespace qv::rvb::room::design::a1
