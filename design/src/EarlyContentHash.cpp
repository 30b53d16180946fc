#include "qv/design/DesignRecords.h"

#include <algorithm>
#include <bit>

namespace qv::rvb::room {
namespace {

// FNV-1a with a start value of our own, so that these hashes are never mistaken for
// hashes of the same bytes made elsewhere.
constexpr std::uint64_t kHashStart = 0x14650fb0739d0383ULL;
constexpr std::uint64_t kFnvPrime = 0x100000001b3ULL;

// Feeds values byte by byte, least significant first, so the hash does not depend on the host's
// byte order or on the padding inside the records.
class LittleEndianHasher {
public:
    void u32(std::uint32_t v) noexcept { bytes(v, 4); }
    void u64(std::uint64_t v) noexcept { bytes(v, 8); }
    void i32(std::int32_t v) noexcept { u32(static_cast<std::uint32_t>(v)); }
    void f32(float v) noexcept { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) noexcept { u64(std::bit_cast<std::uint64_t>(v)); }
    std::uint64_t value() const noexcept { return h_; }

private:
    void bytes(std::uint64_t v, int count) noexcept {
        for (int i = 0; i < count; ++i) {
            h_ ^= (v >> (8 * i)) & 0xffU;
            h_ *= kFnvPrime;
        }
    }
    std::uint64_t h_ = kHashStart;
};

} // namespace

std::uint64_t earlyContentHash(const EarlyLoad& early, const DirectLoad& direct) noexcept {
    LittleEndianHasher w;
    w.i32(early.laneCount);
    w.i32(early.scatterPre);
    for (const auto& unit : early.scatterDelays)
        for (std::int32_t d : unit) w.i32(d);
    w.f64(early.windowEnd);
    // The count is hashed as stored; the walk never leaves the arrays even for a corrupt count.
    const int lanes = std::clamp<int>(early.laneCount, 0, EarlyLoad::kMaxLanes);
    for (int i = 0; i < lanes; ++i) {
        const EarlyLane& l = early.lanes[static_cast<std::size_t>(i)];
        w.i32(l.capsule);
        w.i32(l.source);
        w.f64(l.delay);
        w.f32(l.b0);
        w.f32(l.pole);
        w.f32(l.gainDry);
        w.f32(l.gainScatter);
    }
    w.i32(direct.tapCount);
    const int taps = std::clamp<int>(direct.tapCount, 0, DirectLoad::kMaxTaps);
    for (int i = 0; i < taps; ++i) {
        const DirectTap& t = direct.taps[static_cast<std::size_t>(i)];
        w.i32(t.capsule);
        w.i32(t.source);
        w.f64(t.delay);
        w.f32(t.gain);
        w.f32(t.b0);
        w.f32(t.pole);
    }
    return w.value();
}

} // namespace qv::rvb::room
