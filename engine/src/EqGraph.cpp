/*
 * Runs a multi-band equalizer over one or two channels, splitting each block at a fixed control
 * interval. At each control tick it takes any new target snapshot, smooths band parameters and
 * output gain with a one-pole step, and redesigns only bands whose design key no longer matches.
 * Bands that switch on or off, or change type, placement or slope, fade or crossfade between two
 * coefficient banks. Output gain is applied last in each chunk.
 */
#include "qv/engine/EqGraph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace qv {
namespace {

// Band switches and structural changes fade over 25 ms: long enough not to click, short
// enough to feel immediate.
int fadeLengthFor(double fs) noexcept
{
    // At 48000 Hz this is 1200 samples. Any rate below 60 Hz, including zero, rounds below 2 and
    // yields 1, so a fade is never shorter than one sample.
    long const f = std::lround(0.025 * fs);
    return f < 2 ? 1 : static_cast<int>(f);
}

} // namespace

// NaN never compares equal, so the first applyOutputGain always computes the linear gain.
EqGraph::EqGraph() noexcept
    : outputGainDbCached_(std::numeric_limits<double>::quiet_NaN())
{
}

// Clearing adopted_ makes the next snapshot jump straight to its values rather than fade, and
// redesignDue_ forces a design at the first tick.
void EqGraph::reset() noexcept
{
    for (auto& band : bands_)
        band.reset();
    smoothed_.fill(Smoothed{});
    smoothedOutputDb_ = 0.0;
    target_ = Snapshot{};
    adopted_ = false;
    controlCounter_ = 0;
    redesignDue_ = true;
    hadOffsets_ = false;
}

void EqGraph::process(float* const* channels, int numChannels, int n,
                      double const* gainOffsetsDb) noexcept
{
    // A null channel array, no channels or an empty block leaves the buffers untouched.
    if (channels == nullptr || numChannels < 1 || n <= 0)
        return;
    float* const left = channels[0];
    // Stereo is used only when both the caller's channel count and channelCount_ reach 2;
    // otherwise only channels[0] is processed.
    float* const right = std::min(numChannels, static_cast<int>(channelCount_)) >= 2 ? channels[1] : nullptr;

    std::array<Band*, kMaxBands> selected{};
    for (int done = 0; done < n;)
    {
        // A chunk ends at the next control boundary or at the block end. For example, with
        // controlCounter_ at 10 it runs kControlInterval − 10 samples unless fewer remain, so
        // ticks fall on the same sample positions whatever the host's block size.
        int const chunk = std::min(kControlInterval - controlCounter_, n - done);
        if (controlCounter_ == 0)
            controlTick(gainOffsetsDb);

        int count = 0;
        bool anyFading = false;
        for (int i = 0; i < kMaxBands; ++i)
        {
            Band& band = bands_[i];
            // A band fading out is already inactive in the target but must keep running until its
            // fade ends.
            if (target_.bands[i].active() || band.fadeMode != Band::kFadeNone)
            {
                selected[count++] = &band;
                anyFading = anyFading || band.fadeMode != Band::kFadeNone;
            }
        }

        float* const L = left + done;
        float* const R = right != nullptr ? right + done : nullptr;
        // A fade that ends or a recovery moves a band's active bank: its key is checked again at
        // the next tick.
        if (!anyFading)
        {
            // The fused path runs only when no selected band is fading.
            Band::processFused(selected.data(), count, L, R, chunk);
            for (int b = 0; b < count; ++b)
                if (selected[b]->recoverIfNonFinite())
                    redesignDue_ = true;
        }
        else
        {
            for (int b = 0; b < count; ++b)
            {
                selected[b]->process(L, R, chunk);
                selected[b]->recoverIfNonFinite();
            }
            // Forcing a redesign while any band fades makes the keys get rechecked on the tick
            // after the fades finish.
            redesignDue_ = true;
        }

        applyOutputGain(L, R, chunk);

        controlCounter_ += chunk;
        if (controlCounter_ >= kControlInterval)
            controlCounter_ = 0;
        done += chunk;
    }
}

void EqGraph::controlTick(double const* gainOffsetsDb) noexcept
{
    // The bands are designed again only when something their designs are made of may have moved:
    // a new target, a smoothed value or gain offset that changed, the rate, a fade or a recovery.
    // Otherwise every key matches as it did at the last tick.
    if (snapshots_.take())
    {
        adoptTarget(snapshots_.read());
        redesignDue_ = true;
    }

    // One-pole smoothing evaluated once per control period; its step is worked out again only
    // when the rate changes.
    if (!(sampleRate_ == smoothingStepRate_))
    {
        // u = 1 − exp(−interval / time constant in samples). For example, 20 ms at 48 kHz is 960
        // samples, and a 32-sample interval would give u ≈ 0.033. A non-positive time gives u = 1,
        // so values jump at once.
        smoothingStep_ = smoothingMs_ > 0.0
                             ? 1.0 - std::exp(-kControlInterval / (smoothingMs_ / 1000.0 * sampleRate_))
                             : 1.0;
        smoothingStepRate_ = sampleRate_;
    }
    double const u = smoothingStep_;
    for (int i = 0; i < kMaxBands; ++i)
    {
        BandState const& t = target_.bands[i];
        // An inactive band keeps its last smoothed values.
        if (!t.active())
            continue;
        Smoothed& s = smoothed_[i];
        Smoothed const before = s;
        s.freqHz += u * (t.freqHz - s.freqHz);
        s.gainDb += u * (t.gainDb - s.gainDb);
        s.q += u * (t.q - s.q);
        s.shape += u * (t.shape - s.shape);
        // The bitwise comparison stops redesigns once a value settles exactly on its target.
        if (std::memcmp(&before, &s, sizeof s) != 0)
            redesignDue_ = true;
    }
    smoothedOutputDb_ += u * (target_.outputGainDb - smoothedOutputDb_);

    // The first offsets seen always trigger a redesign. After that, only a byte change does.
    if (gainOffsetsDb != nullptr
        && (!hadOffsets_ || std::memcmp(gainOffsetsDb, lastOffsetsDb_.data(), sizeof lastOffsetsDb_) != 0))
    {
        std::memcpy(lastOffsetsDb_.data(), gainOffsetsDb, sizeof lastOffsetsDb_);
        hadOffsets_ = true;
        redesignDue_ = true;
    }
    else if (gainOffsetsDb == nullptr && hadOffsets_)
    {
        hadOffsets_ = false;
        redesignDue_ = true;
    }

    if (redesignDue_)
    {
        redesignDue_ = false;
        redesignActiveBands(gainOffsetsDb);
    }
}

void EqGraph::adoptTarget(Snapshot const& next) noexcept
{
    int const fade = fadeLengthFor(sampleRate_);
    double const fs = sampleRate_;
    double const scale = next.gainScale;

    for (int i = 0; i < kMaxBands; ++i)
    {
        BandState const& before = target_.bands[i];
        BandState const& after = next.bands[i];
        Band& band = bands_[i];
        Smoothed& s = smoothed_[i];
        auto const jump = [&] { s = Smoothed{after.freqHz, after.gainDb, after.q, after.shape}; };

        // On the first adoption, smoothed values jump to the target and the active bank is
        // designed in place with no fade, and only if its key differs.
        if (!adopted_)
        {
            jump();
            Band::DesignKey& key = band.keys[band.activeBank];
            if (after.active() && !key.matches(after, fs, scale))
            {
                key = Band::DesignKey{true, after, fs, scale};
                Band::designInto(band.banks[band.activeBank], after, fs, scale, false);
            }
        }
        else if (!before.active() && after.active())
        {
            jump();
            band.keys[band.activeBank] = Band::DesignKey{true, after, fs, scale};
            Band::designInto(band.banks[band.activeBank], after, fs, scale, true);
            band.fadeMode = Band::kFadeIn;
            band.fadeRemaining = fade;
            band.fadeLength = fade;
        }
        else if (before.active() && !after.active())
        {
            // A band turning off fades out on its current coefficients, and its smoothed values
            // stay where they were.
            band.fadeMode = Band::kFadeOut;
            band.fadeRemaining = fade;
            band.fadeLength = fade;
        }
        else if (before.active() && after.active()
                 && (before.type != after.type || before.placement != after.placement
                     || !(before.slopeDb == after.slopeDb)))
        {
            // The new structure is designed into the idle bank, which is then crossfaded in. A NaN
            // slope counts as changed. Changes to frequency, gain, q or shape alone fall through
            // to smoothing.
            jump();
            int const other = 1 - band.activeBank;
            band.keys[other] = Band::DesignKey{true, after, fs, scale};
            Band::designInto(band.banks[other], after, fs, scale, true);
            band.pendingBank = other;
            band.fadeMode = Band::kCrossfade;
            band.fadeRemaining = fade;
            band.fadeLength = fade;
        }
    }
    // Output gain jumps only on the first adoption; later it is smoothed.
    if (!adopted_)
        smoothedOutputDb_ = next.outputGainDb;
    target_ = next;
    adopted_ = true;
}

void EqGraph::redesignActiveBands(double const* gainOffsetsDb) noexcept
{
    for (int i = 0; i < kMaxBands; ++i)
    {
        BandState const& t = target_.bands[i];
        Band& band = bands_[i];
        // Bands in a fade are skipped because their banks are in transition.
        if (!t.active() || band.fadeMode != Band::kFadeNone)
            continue;
        BandState state = t;
        state.freqHz = smoothed_[i].freqHz;
        // Offsets are indexed by band and added to the smoothed gain only.
        state.gainDb = smoothed_[i].gainDb + (gainOffsetsDb != nullptr ? gainOffsetsDb[i] : 0.0);
        state.q = smoothed_[i].q;
        state.shape = smoothed_[i].shape;

        Band::DesignKey& key = band.keys[band.activeBank];
        if (key.matches(state, sampleRate_, target_.gainScale))
            continue;
        // The key is recorded first, so a refused design is not retried every tick.
        key = Band::DesignKey{true, state, sampleRate_, target_.gainScale};
        Band::designInto(band.banks[band.activeBank], state, sampleRate_, target_.gainScale, false);
    }
}

void EqGraph::applyOutputGain(float* L, float* R, int n) noexcept
{
    // pow is recomputed only when the smoothed dB value moved. For example, −6 dB gives about
    // 0.501.
    if (!(smoothedOutputDb_ == outputGainDbCached_))
    {
        outputGainDbCached_ = smoothedOutputDb_;
        outputGainLinear_ = std::pow(10.0, smoothedOutputDb_ / 20.0);
    }
    // Gain within 1e-12 of unity skips the multiply. A NaN gain also returns here, because its
    // comparison is false.
    if (!(std::abs(outputGainLinear_ - 1.0) > 1e-12))
        return;
    float const g = static_cast<float>(outputGainLinear_);
    for (int i = 0; i < n; ++i)
        L[i] *= g;
    if (R != nullptr)
        for (int i = 0; i < n; ++i)
            R[i] *= g;
}

} // namespace qv
