#pragma once
// Coefficients of the 16-line late feedback delay network, as a flat block of the late record.

#include <array>
#include <cstdint>
#include <type_traits>

namespace qv::rvb {

struct Fdn16Coefs {
    static constexpr int kLines = 16;
    static constexpr int kMaxStages = 4;

    std::array<std::int32_t, kLines> delay{};   // line lengths in samples
    std::int32_t stages = 0;                    // attenuation sections in use per line, 0..4
    std::array<float, kLines> sign{};           // polarity (+1/-1) of each mixing-matrix row
    std::array<float, kLines> gain{};           // broadband gain of each line
    std::array<float, kLines> outL{};           // weight of each line in the left output
    std::array<float, kLines> outR{};           // weight of each line in the right output
    // Attenuation section coefficients, indexed [section][line].
    std::array<std::array<float, kLines>, kMaxStages> secDirect{};
    std::array<std::array<float, kLines>, kMaxStages> secOut{};
    std::array<std::array<float, kLines>, kMaxStages> secIn{};
    std::array<std::array<float, kLines>, kMaxStages> secFeed{};
    // Lines that receive the mid and side signals of late tap k.
    std::array<std::int32_t, 4> injectMid{3, 7, 9, 13};
    std::array<std::int32_t, 4> injectSide{6, 11, 12, 14};
};

static_assert(std::is_trivially_copyable_v<Fdn16Coefs>);

} // namespace qv::rvb
