#pragma once
// The engine's fixed built-in tone filter for the wet signal when no post equaliser is attached:
// a 140 Hz high-pass, a -2.5 dB dip at 320 Hz and a -3 dB high shelf at 7.5 kHz, in double
// precision. Audio thread; no allocation.

#include <array>

namespace qv::rvb::room {

class PostEqProxy {
public:
    // Designs the three sections for rate fs and clears the states.
    void prepare(double fs) noexcept;
    void clear() noexcept;
    // Filters both channels in place, states kept between calls: both channels in one vector.
    void process(float* left, float* right, int n) noexcept;
    // The same, one channel after the other: the reference arithmetic `process` keeps bit for bit.
    void processPlain(float* left, float* right, int n) noexcept;

    struct Section {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    Section const& section(int i) const noexcept { return sections_[i]; }

private:
    std::array<Section, 3> sections_{};
    std::array<std::array<double, 2>, 6> state_{};   // [channel * 3 + section][s1, s2]
};

} // namespace qv::rvb::room
