#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

namespace qv {

// One normalised second-order section (a0 = 1):
// y = b0 x + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct SectionCoeffs
{
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

// The designed filter of one band: a cascade applied in index order. Only the first `count`
// sections are meaningful; a fresh record holds identity sections and count 0.
struct BandCoeffs
{
    static constexpr int kMaxSections = 32;

    std::array<SectionCoeffs, kMaxSections> sections{};
    std::int32_t count = 0;
};

static_assert(std::is_trivially_copyable_v<BandCoeffs>, "copied by value onto the audio thread");

} // namespace qv
