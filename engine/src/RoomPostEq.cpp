/*
 * Runs a stereo block through two equalisers in series: a room-tone stage whose bands are set at
 * prepare, then a user stage that is crossfaded with its own input by a smoothed on/off gain.
 * prepare sets both stages' rate and channel count, publishes both band sets and puts the gain at
 * its end value with no ramp. set republishes the user bands only when one of them differs, and
 * ramps the gain only when the switch flips. process filters the room tone in place and then calls
 * mix; a capturing wet tap gets the block before and after mix.
 */
#include "qv/engine/RoomPostEq.h"

#include "qv/design/ScopedFlushDenormals.h"

#include <algorithm>
#include <cmath>

namespace qv::room {

RoomPostEq::RoomPostEq() noexcept = default;
RoomPostEq::~RoomPostEq() = default;

void RoomPostEq::prepare(double fs, UserBands const& bands, bool on) noexcept
{
    {
        // Reset in the mode the audio path runs in.
        rvb::ScopedFlushDenormals const ftz;
        roomTone_.setSampleRate(fs);
        roomTone_.setChannelCount(2);
        roomTone_.reset();
        user_.setSampleRate(fs);
        user_.setChannelCount(2);
        user_.reset();
    }

    Snapshot& tone = roomTone_.snapshots().writeSlot();
    tone = Snapshot{};
    std::copy(roomToneBands_.begin(), roomToneBands_.end(), tone.bands.begin());
    roomTone_.snapshots().publish();

    // The same 50 ms ramp and 5 ms smoothing as every other gain the engine changes.
    long const length = std::lround(0.05 * fs);
    // The ramp is 50 ms in samples, e.g. 2400 at 48000 Hz; a length of 0 or 1 becomes 1, so a
    // retarget never has a zero-length ramp.
    onRampLength_ = length < 2 ? 1 : static_cast<std::int32_t>(length);
    // One-pole coefficient for a 5 ms time constant: at 48000 Hz, 1 - exp(-1/240) ≈ 0.00416 per
    // sample.
    onGain_.coefficient = 1.0 - std::exp(-1.0 / (0.005 * fs));
    onGain_.current = onGain_.target = onGain_.smoothed = on ? 1.0 : 0.0;
    onGain_.step = 0.0;
    onGain_.remaining = 0;
    on_ = on;

    publish(bands);
    prepared_ = true;
}

bool RoomPostEq::set(UserBands const& bands, bool on) noexcept
{
    bool changed = false;
    // One differing band is enough to republish the whole set, and it is done once, hence the
    // break.
    for (int i = 0; i < kUserBands; ++i)
    {
        if (!sameBand(bands[i], published_[i]))
        {
            publish(bands);
            changed = true;
            break;
        }
    }
    if (on != on_)
    {
        on_ = on;
        // Retargeting only on a change keeps repeated calls with the same switch from restarting
        // the ramp.
        onGain_.retarget(on ? 1.0 : 0.0, onRampLength_);
        changed = true;
    }
    return changed;
}

void RoomPostEq::process(float* left, float* right, int n) noexcept
{
    float* channels[2] = {left, right};
    roomTone_.process(channels, 2, n);
    if (wetTap_ != nullptr && wetTap_->capturing())
    {
        wetTap_->push(false, left, right, n);
        mix(left, right, n);
        wetTap_->push(true, left, right, n);
    }
    else
    {
        mix(left, right, n);
    }
}

void RoomPostEq::mix(float* left, float* right, int n) noexcept
{
    if (onGain_.restsAt(1.0))
    {
        // Fully on: the equaliser's output is the output, so it filters in place.
        float* eq[2] = {left, right};
        user_.process(eq, 2, n);
        return;
    }
    // Otherwise the block goes in chunks of at most kMaxBlock, with the equaliser filtering a
    // scratch copy while the dry samples stay in left and right.
    for (int done = 0; done < n; done += kMaxBlock)
    {
        int const m = std::min(kMaxBlock, n - done);
        float* const L = left + done;
        float* const R = right + done;
        std::copy_n(L, m, scratchL_.data());
        std::copy_n(R, m, scratchR_.data());
        float* eq[2] = {scratchL_.data(), scratchR_.data()};
        user_.process(eq, 2, m);

        // At rest off, the equaliser has still run on the chunk, but its output is dropped and the
        // dry input stands.
        if (onGain_.restsAt(0.0))
            continue;
        // The ramp can end mid-block; later chunks then take the filtered copy whole.
        if (onGain_.restsAt(1.0))
        {
            std::copy_n(scratchL_.data(), m, L);
            std::copy_n(scratchR_.data(), m, R);
            continue;
        }
        for (int i = 0; i < m; ++i)
        {
            // Per sample this is a linear crossfade: at g = 0.25 the output is 0.75 dry plus 0.25
            // filtered.
            onGain_.advance();
            float const g = static_cast<float>(onGain_.smoothed);
            L[i] = L[i] * (1.0f - g) + scratchL_[i] * g;
            R[i] = R[i] * (1.0f - g) + scratchR_[i] * g;
        }
    }
}

void RoomPostEq::publish(UserBands const& bands) noexcept
{
    Snapshot& snapshot = user_.snapshots().writeSlot();
    snapshot = Snapshot{};
    std::copy(bands.begin(), bands.end(), snapshot.bands.begin());
    user_.snapshots().publish();
    published_ = bands;
}

bool RoomPostEq::sameBand(BandState const& a, BandState const& b) noexcept
{
    return a.on == b.on && a.bypass == b.bypass && a.type == b.type && a.placement == b.placement
           && a.freqHz == b.freqHz && a.gainDb == b.gainDb && a.q == b.q && a.shape == b.shape
           && a.slopeDb == b.slopeDb;
}

} // namespace qv::room
