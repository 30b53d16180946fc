#pragma once

#include "qv/engine/Band.h"
#include "qv/engine/Snapshot.h"
#include "qv/engine/detail/TripleBuffer.h"

#include <array>
#include <cstdint>

namespace qv {

// An equaliser of up to 24 bands on the audio thread. Settings arrive as whole Snapshots
// through a triple buffer and are taken at the next 32-sample control tick. Frequency, gain,
// Q and shape of active bands glide (15 ms one-pole smoothing, redesigned in place); switching
// a band on or off fades it from or to dry, and a change of type, placement or slope
// cross-fades to a second bank, each over 25 ms. Unstable designs are refused (the previous
// filter keeps running) and a band whose state turns non-finite is reset.
//
// Threads: process and reset on the audio thread; snapshots() may be published from one other
// thread (or the same). Memory: fixed size, no allocation, lock or exception after
// construction. The owner sets the sample rate and channel count before reset().
class EqGraph
{
public:
    static constexpr int kMaxBands = Snapshot::kMaxBands;

    EqGraph() noexcept;

    void setSampleRate(double fs) noexcept
    {
        sampleRate_ = fs;
        redesignDue_ = true;
    }
    void setChannelCount(int channels) noexcept { channelCount_ = channels; }
    double sampleRate() const noexcept { return sampleRate_; }

    // Resets every band and the smoothing and forgets the adopted target; a snapshot
    // published but not yet taken is taken at the next tick as the first one, without fades.
    void reset() noexcept;

    // Filters channels[0] and, with two channels, channels[1] in place. gainOffsetsDb, when
    // given, holds kMaxBands dB offsets added to the smoothed band gains.
    void process(float* const* channels, int numChannels, int n,
                 double const* gainOffsetsDb = nullptr) noexcept;

    // The hand-over to publish into (one publisher thread).
    detail::TripleBuffer<Snapshot>& snapshots() noexcept { return snapshots_; }
    detail::TripleBuffer<Snapshot> const& snapshots() const noexcept { return snapshots_; }

    // Inspection, for tests and diagnostics.
    Band const& band(int index) const noexcept { return bands_[index]; }
    Snapshot const& target() const noexcept { return target_; }
    bool adopted() const noexcept { return adopted_; }

private:
    struct Smoothed
    {
        double freqHz = 1000.0;
        double gainDb = 0.0;
        double q = 0.7071;
        double shape = 0.5;
    };

    void controlTick(double const* gainOffsetsDb) noexcept;
    void adoptTarget(Snapshot const& next) noexcept;
    void redesignActiveBands(double const* gainOffsetsDb) noexcept;
    void applyOutputGain(float* L, float* R, int n) noexcept;

    double sampleRate_ = 48000.0;
    std::int32_t channelCount_ = 2;
    double outputGainDbCached_;
    double outputGainLinear_ = 1.0;
    double smoothingMs_ = 15.0;
    double smoothingStep_ = 1.0;
    double smoothingStepRate_ = 0.0; // the rate smoothingStep_ was worked out for
    // Whether a band's design may have moved since every key last matched, and the gain offsets
    // it was made with.
    bool redesignDue_ = true;
    bool hadOffsets_ = false;
    std::array<double, kMaxBands> lastOffsetsDb_{};
    std::array<Band, kMaxBands> bands_{};
    std::array<Smoothed, kMaxBands> smoothed_{};
    double smoothedOutputDb_ = 0.0;
    Snapshot target_{};
    bool adopted_ = false;
    std::int32_t controlCounter_ = 0;
    detail::TripleBuffer<Snapshot> snapshots_;
};

} // namespace qv
