/*
 * Renders a set of delayed, filtered taps ("voices") read from two input histories onto two
 * outputs. prepare sizes the power-of-two history rings and the tables. load installs a tap set
 * and clears history. retarget either glides the running voices toward new delays, gains and
 * filter coefficients, or crossfades into a second set filled from the new load. process writes
 * each block into the rings first, then reads every voice through cubic interpolation and a
 * one-pole filter, using a block path when nothing glides and a per-sample path otherwise. idle
 * only records history, and the next process rebuilds the filter states from it.
 */
#include "qv/engine/DirectStream.h"

#include "qv/engine/HealthySpan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <type_traits>

namespace qv::rvb::room {

namespace {

// Added to the largest delay in samples before rounding the ring up to a power of two; prepare
// puts maxDelay_ 132 below the ring size, so at least four samples of this slack stay above the
// requested maximum.
constexpr int kSlack = 136;
constexpr double kGlideRate = 0.0044;   // samples per sample: a pitch shift below 8 cents
// States smaller than this in magnitude are set to zero when process is asked to flush.
constexpr float kTiny = 1e-30f;

} // namespace

DirectStream::DirectStream() = default;
DirectStream::~DirectStream() = default;

// Counts both history rings, the glide table's glideLen_ + 1 entries and the fade curve's own
// buffers; it reports zero until prepare has made the glide table.
std::uint64_t DirectStream::bufferBytes() const noexcept {
    if (!glideTable_) return 0;
    return (2ull * ring_ + static_cast<std::uint64_t>(glideLen_) + 1) * sizeof(float) + sineFade_.bufferBytes();
}

void DirectStream::prepare(double fs, double maxDelayS) {
    fs_ = fs;
    maxJump_ = 0.002 * fs;
    linearTolerance_ = 0.0002 * fs;
    // Example: maxDelayS 0.5 at 48000 Hz gives 24000 + 136 = 24136 samples, which rounds up to a
    // 32768-sample ring with mask 32767 and maxDelay_ 32636. The power of two lets every index
    // wrap with & mask_.
    ring_ = std::bit_ceil(static_cast<std::uint32_t>(static_cast<int>(maxDelayS * fs) + kSlack));
    mask_ = ring_ - 1;
    maxDelay_ = static_cast<double>(ring_) - 132.0;
    // One ring per source index; accepts lets taps name only source 0 or 1, matching these two
    // rings.
    for (auto& h : history_) h = std::make_unique<float[]>(ring_);
    writePos_ = 0;
    // Crossfades last 40 ms and gain or coefficient glides last 20 ms, each at least one sample.
    fadeLen_ = std::max(static_cast<std::int32_t>(std::lround(0.04 * fs)), 1);
    sineFade_.prepare(fadeLen_, fadeExponent_);
    glideLen_ = std::max(static_cast<std::int32_t>(std::lround(0.02 * fs)), 1);
    rebuild_ = std::max(static_cast<std::int32_t>(std::lround(kRebuildS * fs)), 1);
    glideTable_ = std::make_unique<float[]>(static_cast<std::size_t>(glideLen_) + 1);
    // Raised-cosine ramp from 0 at index 0 to 1 at index glideLen_, which voices uses to shape
    // gain and coefficient glides.
    for (int i = 0; i <= glideLen_; ++i)
        glideTable_[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / glideLen_));
    sets_ = {};
    idled_ = false;
    cur_ = 0;
    fading_ = deferred_ = linearFade_ = false;
    fadePos_ = 0;
}

bool DirectStream::accepts(DirectLoad const& l) const noexcept {
    // The unsigned casts make a negative count fail the same test as one that is too large; the
    // same applies to source and capsule below.
    if (static_cast<std::uint32_t>(l.tapCount) > static_cast<std::uint32_t>(kMaxVoices)) return false;
    for (int i = 0; i < l.tapCount; ++i) {
        DirectTap const& t = l.taps[i];
        // Written as a negated test so that a NaN delay is rejected. The lower bound keeps the
        // interpolator's newest read, one sample past floor(delay), no later than the current
        // sample.
        if (!(t.delay >= 1.0 && t.delay <= maxDelay_)) return false;
        if (static_cast<std::uint32_t>(t.source) > 1u || static_cast<std::uint32_t>(t.capsule) > 1u) return false;
    }
    return true;
}

void DirectStream::fill(Set& set, DirectLoad const& l) noexcept {
    set.count = l.tapCount;
    for (int i = 0; i < l.tapCount; ++i) {
        DirectTap const& t = l.taps[i];
        Voice& v = set.voices[i];
        // Each voice starts at its target delay, gain and coefficients, with no glide running and
        // a zero filter state.
        v = Voice{};
        v.capsule = t.capsule;
        v.source = t.source;
        v.delay = v.target = t.delay;
        v.gain = v.gainTarget = t.gain;
        v.gainStart = 0.0f;
        v.coef = v.coefTarget = {t.b0, t.pole};
        v.glideLeft = 0;
        v.state = 0.0f;
    }
}

// Replaces everything at once: the new taps become the current set, any fade or deferred load is
// dropped, and both histories are cleared, so output restarts from silence. Returns false without
// changing any state when accepts rejects the load.
bool DirectStream::load(DirectLoad const& l) noexcept {
    if (!accepts(l)) return false;
    cur_ = 0;
    fill(sets_[0], l);
    sets_[1].count = 0;
    currentLoad_ = l;
    fading_ = deferred_ = false;
    for (auto& h : history_) {
        if (h) std::fill_n(h.get(), ring_, 0.0f);
    }
    writePos_ = 0;
    idled_ = false;
    return true;
}

// The stored load is applied only in process, through retarget, when a running crossfade ends;
// deferring again before then replaces it.
void DirectStream::defer(DirectLoad const& l) noexcept {
    deferredLoad_ = l;
    deferred_ = true;
}

// A crossfade is chosen when the tap count or any tap's source or capsule differs, or when any
// delay would move more than maxJump_ (2 ms of samples) from the voice's present delay. Otherwise
// delays glide at kGlideRate per sample, and changed gains and coefficients ramp over glideLen_.
void DirectStream::retarget(DirectLoad const& l) noexcept {
    currentLoad_ = l;
    Set& set = sets_[cur_];
    bool sameLayout = l.tapCount == set.count;
    for (int i = 0; sameLayout && i < l.tapCount; ++i) {
        sameLayout = l.taps[i].capsule == set.voices[i].capsule && l.taps[i].source == set.voices[i].source;
    }
    if (!sameLayout) {
        startFade(l);
        return;
    }
    for (int i = 0; i < l.tapCount; ++i) {
        if (std::abs(l.taps[i].delay - set.voices[i].delay) > maxJump_) {
            startFade(l);
            return;
        }
    }
    for (int i = 0; i < l.tapCount; ++i) {
        DirectTap const& t = l.taps[i];
        Voice& v = set.voices[i];
        v.target = t.delay;
        if (t.gain != v.gainTarget || t.b0 != v.coefTarget[0] || t.pole != v.coefTarget[1]) {
            v.gainTarget = t.gain;
            v.coefTarget = {t.b0, t.pole};
            // The glide restarts from wherever the voice is now, so a retarget that arrives
            // mid-glide carries on from the present values rather than jumping back.
            v.gainStart = v.gain;
            v.coefStart = v.coef;
            v.glideLeft = glideLen_;
        }
    }
}

void DirectStream::startFade(DirectLoad const& l) noexcept {
    Set& old = sets_[cur_];
    double largest = 0.0;
    bool const sameCount = l.tapCount == old.count;
    if (sameCount) {
        for (int i = 0; i < l.tapCount; ++i) largest = std::max(largest, std::abs(l.taps[i].delay - old.voices[i].delay));
    }
    // A linear fade is chosen only when the tap count matches and every delay moves less than
    // linearTolerance_ (0.2 ms, that is 9.6 samples at 48000 Hz); otherwise process takes its
    // gains from sineFade_.
    linearFade_ = sameCount && largest < linearTolerance_;
    // Freezes the outgoing voices where they are, so they stop gliding during the fade.
    for (int i = 0; i < old.count; ++i) old.voices[i].target = old.voices[i].delay;
    fill(sets_[1 - cur_], l);
    fadePos_ = 0;
    fading_ = true;
}

// Advances every voice of the set by one sample at ring index t and adds gain * g * filtered
// output into out[capsule]; g is that set's crossfade gain.
void DirectStream::voices(Set& set, std::uint32_t t, float g, float out[2]) noexcept {
    for (int i = 0; i < set.count; ++i) {
        Voice& v = set.voices[i];
        double const diff = v.target - v.delay;
        // Steps at most kGlideRate toward the target and snaps to it once within range; for
        // example, a change of one sample takes about 228 steps.
        if (std::abs(diff) <= kGlideRate) v.delay = v.target;
        else v.delay += diff > 0.0 ? kGlideRate : -kGlideRate;
        if (v.glideLeft > 0) {
            // glideLeft counts down from glideLen_ to 1, so the table index runs from 1 up to
            // glideLen_ - 1, and the last step lands exactly on the targets.
            if (v.glideLeft == 1) {
                v.gain = v.gainTarget;
                v.coef = v.coefTarget;
            } else {
                float const u = glideTable_[glideLen_ - v.glideLeft + 1];
                v.gain = v.gainStart + (v.gainTarget - v.gainStart) * u;
                v.coef[0] = v.coefStart[0] + (v.coefTarget[0] - v.coefStart[0]) * u;
                v.coef[1] = v.coefStart[1] + (v.coefTarget[1] - v.coefStart[1]) * u;
            }
            --v.glideLeft;
        }
        // Cubic Lagrange weights for fraction f over the samples whole + 2 to whole - 1 behind t,
        // recomputed only when the delay has changed. At f = 0.5 they are -0.0625, 0.5625, 0.5625,
        // -0.0625; at f = 0 the whole weight falls on h[t - whole].
        if (v.delay != v.weightsDelay) {
            double const d = std::floor(v.delay);
            double const f = v.delay - d;
            v.weightsDelay = v.delay;
            v.whole = static_cast<std::int32_t>(d);
            v.weights = {static_cast<float>((f + 1.0) * f * (f - 1.0) / 6.0),
                         static_cast<float>(-(f + 1.0) * f * (f - 2.0) / 2.0),
                         static_cast<float>((f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0),
                         static_cast<float>(-f * (f - 1.0) * (f - 2.0) / 6.0)};
        }
        auto const di = static_cast<std::uint32_t>(v.whole);
        float const* h = history_[v.source].get();
        float const x = v.weights[0] * h[(t - di - 2u) & mask_] + v.weights[1] * h[(t - di - 1u) & mask_]
                        + v.weights[2] * h[(t - di) & mask_] + v.weights[3] * h[(t - di + 1u) & mask_];
        // One-pole filter: b0 times the interpolated input plus pole times the previous output.
        v.state = v.coef[0] * x + v.coef[1] * v.state;
        out[v.capsule] += v.gain * g * v.state;
    }
}

// True when steadySpan can stand in for voices: no fade runs, and each voice sits at its target
// delay, has finished its gain glide and has weights for that delay. steadySpan uses whole and
// weights without recomputing them.
bool DirectStream::steady() const noexcept {
    if (fading_) return false;
    Set const& set = sets_[cur_];
    for (int i = 0; i < set.count; ++i) {
        Voice const& v = set.voices[i];
        if (!(v.delay == v.target && v.glideLeft == 0 && v.delay == v.weightsDelay)) return false;
    }
    return true;
}

// While no voice glides and no fade runs, `voices` changes nothing per sample but the states:
// each voice runs through the span on its own, adding into its output in voice order (the
// order of `voices`' sum), at the fade gain of 1.
void DirectStream::steadySpan(float* outL, float* outR, int n, bool emit) noexcept {
    Set& set = sets_[cur_];
    int const count = set.count;
    // Per chunk, each voice's interpolated reads first, in runs whose four reads do not wrap the
    // ring (these vectorise); then the one-pole recursions, up to four voices side by side so
    // that their dependent chains overlap; then the voices' sums in voice order. Each sample's
    // arithmetic as before.
    constexpr int kChunk = 128;
    // One row of up to 128 interpolated inputs per voice; the recursion overwrites each row in
    // place with the filter outputs.
    float x[kMaxVoices][kChunk];
    for (int at = 0; at < n; at += kChunk) {
        int const m = std::min(kChunk, n - at);
        for (int k = 0; k < count; ++k) {
            Voice const& v = set.voices[k];
            auto const di = static_cast<std::uint32_t>(v.whole);
            float const* h = history_[v.source].get();
            float const w0 = v.weights[0], w1 = v.weights[1], w2 = v.weights[2], w3 = v.weights[3];
            float* xs = x[k];
            for (int i = 0; i < m;) {
                std::uint32_t const p = (writePos_ + static_cast<std::uint32_t>(at + i) - di - 2u) & mask_;
                // Counts the samples whose reads p to p + 3 stay below the ring's end. With mask
                // 32767, p 32760 gives a run of 5, and any p from 32765 up gives run <= 0, which
                // takes the single masked read.
                int const run = std::min(m - i, static_cast<int>(mask_ - p) - 2);   // p + j + 3 <= mask
                if (run <= 0) {
                    xs[i] = w0 * h[p] + w1 * h[(p + 1u) & mask_] + w2 * h[(p + 2u) & mask_] + w3 * h[(p + 3u) & mask_];
                    ++i;
                    continue;
                }
                float const* r = h + p;
                for (int j = 0; j < run; ++j) xs[i + j] = w0 * r[j] + w1 * r[j + 1] + w2 * r[j + 2] + w3 * r[j + 3];
                i += run;
            }
        }
        // Runs the recursions of G voices from index first side by side; G is a compile-time
        // constant, so the inner loop over voices has a fixed length.
        auto recurse = [&]<int G>(std::integral_constant<int, G>, int first) {
            float c0[G], c1[G], state[G];
            for (int g = 0; g < G; ++g) {
                Voice const& v = set.voices[first + g];
                c0[g] = v.coef[0];
                c1[g] = v.coef[1];
                state[g] = v.state;
            }
            for (int i = 0; i < m; ++i) {
                for (int g = 0; g < G; ++g) {
                    state[g] = c0[g] * x[first + g][i] + c1[g] * state[g];
                    x[first + g][i] = state[g];
                }
            }
            for (int g = 0; g < G; ++g) set.voices[first + g].state = state[g];
        };
        int k = 0;
        for (; k + 4 <= count; k += 4) recurse(std::integral_constant<int, 4>{}, k);
        // The remaining one to three voices.
        switch (count - k) {
        case 1: recurse(std::integral_constant<int, 1>{}, k); break;
        case 2: recurse(std::integral_constant<int, 2>{}, k); break;
        case 3: recurse(std::integral_constant<int, 3>{}, k); break;
        default: break;
        }
        if (emit) {
            for (k = 0; k < count; ++k) {
                Voice const& v = set.voices[k];
                // Multiplying by 1.0f gives the same product as voices' gain * g with g = 1, so
                // each sample rounds exactly as on the per-sample path.
                float const gain = v.gain * 1.0f;
                float* o = (v.capsule == 0 ? outL : outR) + at;
                for (int i = 0; i < m; ++i) o[i] += gain * x[k][i];
            }
        }
    }
}

// Copies n samples into each ring at writePos_ without moving it; callers advance writePos_
// afterwards. n must not exceed ring_.
void DirectStream::writeHistory(float const* inL, float const* inR, int n) noexcept {
    // In at most two runs: up to the ring's end, then from its start.
    auto const first = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(n), ring_ - writePos_));
    std::copy_n(inL, first, history_[0].get() + writePos_);
    std::copy_n(inR, first, history_[1].get() + writePos_);
    std::copy_n(inL + first, n - first, history_[0].get());
    std::copy_n(inR + first, n - first, history_[1].get());
}

// Records input without running any voice, so the filter states fall behind; idled_ makes the next
// process rebuild them before reading.
void DirectStream::idle(float const* inL, float const* inR, int n) noexcept {
    writeHistory(inL, inR, n);
    writePos_ = (writePos_ + static_cast<std::uint32_t>(n)) & mask_;
    idled_ = true;
}

// The current set's voices (no fade or glide ran since the idle spans began) run from zero states
// through the last rebuild_ samples before this span (fewer where a long delay would reach
// samples this span's writes replaced), with steadySpan's arithmetic: the states it leaves are
// the run ones once the air filters have forgotten the zero start.
void DirectStream::rebuildStates(int n) noexcept {
    idled_ = false;
    Set& set = sets_[cur_];
    std::int64_t length = rebuild_;
    for (int k = 0; k < set.count; ++k) {
        set.voices[k].state = 0.0f;
        // The rebuild's oldest read lies length + whole + 2 samples behind now and must fall
        // outside the n slots this span has already overwritten. Example: ring 32768, n 512 and
        // whole 30000 allow at most 2253 samples.
        length = std::min<std::int64_t>(length, static_cast<std::int64_t>(ring_) - n - set.voices[k].whole - 3);
    }
    // With no room left, the states stay at zero.
    if (length <= 0) return;
    std::uint32_t const now = writePos_;
    // Moves writePos_ back so that steadySpan reads the history as it stood length samples ago,
    // then steps it forward chunk by chunk and finally restores it.
    writePos_ = (now - static_cast<std::uint32_t>(length)) & mask_;
    for (std::int64_t done = 0; done < length; done += 128) {
        auto const m = static_cast<int>(std::min<std::int64_t>(128, length - done));
        steadySpan(nullptr, nullptr, m, false);
        writePos_ = (writePos_ + static_cast<std::uint32_t>(m)) & mask_;
    }
    writePos_ = now;
}

// For each block: record the input, rebuild the states after idle, start any fade that is needed,
// render by the block or per-sample path, advance writePos_, then check and flush the states.
// Sample i reads relative to writePos_ + i, the slot just written for it.
void DirectStream::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                           bool flush, bool emit) noexcept {
    writeHistory(inL, inR, n);
    if (idled_) rebuildStates(n);
    if (!fading_) {
        Set const& set = sets_[cur_];
        for (int i = 0; i < set.count; ++i) {
            // A target more than maxJump_ from the current delay is reached by a crossfade to
            // currentLoad_ rather than by a glide.
            if (std::abs(set.voices[i].target - set.voices[i].delay) > maxJump_) {
                startFade(currentLoad_);
                break;
            }
        }
    }
    if (emit) {
        // Both render paths add into the outputs, so they are zeroed first.
        std::fill_n(outL, n, 0.0f);
        std::fill_n(outR, n, 0.0f);
    }
    // Chosen once per block; if a fade ends mid-block, the rest of the block stays on the
    // per-sample path.
    bool const block = !perSampleOnly_ && steady();
    if (block) steadySpan(outL, outR, n, emit);
    for (int i = 0; i < n && !block; ++i) {
        float gOld = 1.0f, gNew = 0.0f;
        if (fading_) {
            if (linearFade_) {
                // Example: with fadeLen_ 1920 and fadePos_ 480, the old set's gain is 0.75 and the
                // new set's 0.25.
                double const t = static_cast<double>(fadePos_) / fadeLen_;
                gOld = static_cast<float>(1.0 - t);
                gNew = static_cast<float>(t);
            } else {
                gOld = sineFade_.out(fadePos_);
                gNew = sineFade_.in(fadePos_);
            }
        }
        float acc[2] = {0.0f, 0.0f};
        std::uint32_t const t = writePos_ + static_cast<std::uint32_t>(i);
        voices(sets_[cur_], t, gOld, acc);
        if (fading_) {
            voices(sets_[1 - cur_], t, gNew, acc);
            // When the fade completes, the incoming set becomes current, the old set is emptied,
            // and a deferred load is applied through retarget, which may start another fade.
            if (++fadePos_ >= fadeLen_) {
                sets_[cur_].count = 0;
                cur_ = 1 - cur_;
                fading_ = false;
                if (deferred_) {
                    deferred_ = false;
                    retarget(deferredLoad_);
                }
            }
        }
        if (emit) {
            outL[i] = acc[0];
            outR[i] = acc[1];
        }
    }
    writePos_ = (writePos_ + static_cast<std::uint32_t>(n)) & mask_;
    // The voices' one-pole states are the stream's only recursion: one gone non-finite (or
    // running away) starts the stream again from silence. Checked on the states, as the output
    // may not be emitted.
    bool healthy = true;
    for (Set const& set : sets_) {
        for (int i = 0; i < set.count; ++i) {
            // A NaN state fails the < comparison as well, so it also counts as unhealthy.
            healthy = healthy && std::fabs(set.voices[i].state) < kRunawayLevel;
        }
    }
    if (!healthy) {
        for (Set& set : sets_) {
            for (int i = 0; i < set.count; ++i) set.voices[i].state = 0.0f;
        }
        // The histories are cleared too, so later reads start from silence; fade and glide
        // positions are left as they are.
        for (auto& h : history_) std::fill_n(h.get(), ring_, 0.0f);
        if (emit) {
            std::fill_n(outL, n, 0.0f);
            std::fill_n(outR, n, 0.0f);
        }
    }
    if (flush) {
        for (Set& set : sets_) {
            for (int i = 0; i < set.count; ++i) {
                if (std::abs(set.voices[i].state) < kTiny) set.voices[i].state = 0.0f;
            }
        }
    }
}

// Stricter than steady about pending work, since a deferred load keeps it false, but it does not
// require the weights to be cached.
bool DirectStream::atRest() const noexcept {
    if (fading_ || deferred_) return false;
    Set const& set = sets_[cur_];
    for (int i = 0; i < set.count; ++i) {
        if (set.voices[i].delay != set.voices[i].target || set.voices[i].glideLeft > 0) return false;
    }
    return true;
}

} // namespace qv::rvb::room
