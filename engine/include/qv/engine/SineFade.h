#pragma once
// The gains of a 40 ms crossfade between two sets that do not match: sin(t pi/2)^p fading in and
// sin((1 - t) pi/2)^p fading out, at t = i / length, tabulated once per rate so that a fading
// span does not call pow and sin for every sample. Entries equal the direct evaluation exactly.
// `prepare` allocates; lookups are real-time safe.

#include <cmath>
#include <cstddef>
#include <memory>
#include <numbers>

namespace qv::rvb::room {

class SineFade {
public:
    void prepare(int length, double exponent) {
        length_ = length;
        in_ = std::make_unique<float[]>(static_cast<std::size_t>(length) + 1);
        out_ = std::make_unique<float[]>(static_cast<std::size_t>(length) + 1);
        for (int i = 0; i <= length; ++i) {
            double const t = static_cast<double>(i) / length;
            in_[i] = static_cast<float>(std::pow(std::sin(t * std::numbers::pi / 2), exponent));
            out_[i] = static_cast<float>(std::pow(std::sin((1.0 - t) * std::numbers::pi / 2), exponent));
        }
    }
    // Gains at step i of the fade, 0 <= i <= length.
    float in(int i) const noexcept { return in_[i]; }
    float out(int i) const noexcept { return out_[i]; }
    int length() const noexcept { return length_; }
    std::size_t bufferBytes() const noexcept {
        return in_ ? 2 * (static_cast<std::size_t>(length_) + 1) * sizeof(float) : 0;
    }

private:
    int length_ = 0;
    std::unique_ptr<float[]> in_, out_;
};

} // namespace qv::rvb::room
