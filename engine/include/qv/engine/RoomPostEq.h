#pragma once

#include "qv/engine/BandState.h"
#include "qv/engine/EqGraph.h"
#include "qv/engine/WetTap.h"
#include "qv/engine/GainRamp.h"
#include "qv/engine/PostEqHook.h"

#include <array>
#include <cstdint>

namespace qv::room {

// The wet post equaliser: the three fixed room-tone bands, always applied, then the user's
// eight-band equaliser, which the user switches on and off as a whole through a 50 ms ramp
// and 5 ms smoothing between the room-toned and the equalised signal. The user graph runs
// even while off so that its filters are current when it fades in. While the analyser
// captures, the wet tap receives each block before and after the user equaliser.
//
// Threads: prepare on the preparing thread while no audio runs; set, process and mix on the
// audio (or offline rendering) thread; snapshots are published and taken on that same thread.
// Memory: fixed size (two graphs and 128-sample scratch buffers as members, a few hundred KB:
// keep it on the heap); nothing allocates, locks or throws.
class RoomPostEq final : public rvb::room::PostEqHook
{
public:
    static constexpr int kUserBands = 8;
    static constexpr int kRoomToneBands = 3;
    static constexpr int kMaxBlock = 128;

    using UserBands = std::array<BandState, kUserBands>;
    using RoomToneBands = std::array<BandState, kRoomToneBands>;

    RoomPostEq() noexcept;
    ~RoomPostEq() override;

    // Host-side setters; the room tone takes effect at the next prepare. The tap is not owned.
    void setRoomTone(RoomToneBands const& bands) noexcept { roomToneBands_ = bands; }
    void setWetTap(WetTap* tap) noexcept { wetTap_ = tap; }

    // Resets both graphs for rate fs (in the flush-to-zero mode the audio path runs in),
    // republishes the room tone and the user bands and sets the on/off gain without a ramp.
    // Both graphs take their settings at the first process, without fades.
    void prepare(double fs, UserBands const& bands, bool on) noexcept;

    // Every block: publishes the bands only when one really changed, and ramps the on/off
    // gain when the on flag changed. Returns whether it did either.
    bool set(UserBands const& bands, bool on) noexcept;

    // Room tone, tap (pre), user equaliser with the on/off crossfade, tap (post). In place.
    void process(float* left, float* right, int n) noexcept override;
    bool active() const noexcept override { return prepared_; }

    // The user equaliser with the on/off crossfade, in place.
    void mix(float* left, float* right, int n) noexcept;

    // Publishes the eight bands to the user graph as one snapshot and remembers them.
    void publish(UserBands const& bands) noexcept;

    // The change test of set: switches, type and placement equal, numbers equal (NaN never).
    static bool sameBand(BandState const& a, BandState const& b) noexcept;

    // Inspection, for tests.
    EqGraph const& roomToneGraph() const noexcept { return roomTone_; }
    EqGraph const& userGraph() const noexcept { return user_; }
    rvb::room::GainRamp const& onGain() const noexcept { return onGain_; }

private:
    EqGraph roomTone_;
    RoomToneBands roomToneBands_{};
    EqGraph user_;
    rvb::room::GainRamp onGain_{1.0, 1.0, 0.0, 1.0, 1.0, 0};
    std::int32_t onRampLength_ = 2400;
    UserBands published_{};
    bool on_ = true;
    bool prepared_ = false;
    WetTap* wetTap_ = nullptr;
    std::array<float, kMaxBlock> scratchL_{};
    std::array<float, kMaxBlock> scratchR_{};
};

} // namespace qv::room
