/*
 * Runs up to kSlots late streams side by side, so that a design the running stream cannot reach by
 * retargeting is heard as a cross-fade rather than a jump. `adopt` either retargets the active
 * stream in place or keeps the design as pending. Each `process` call then does housekeeping: it
 * clears one slice of an idle stream's memory or warms the slot the next start will take. It then
 * lets `maybeStart` load the pending design on a zeroed idle slot and `retire` the old one, which
 * fades out and goes idle again. Every hold, start and end time is counted on `clock_`, in
 * processed samples.
 */
#include "qv/engine/LateBank.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace qv::rvb::room {

namespace {

// Serves both as the network's silence-monitor threshold and as the per-sample level below which a
// slot's output counts as quiet.
constexpr float kSilence = 3.1622778e-05f;          // -90 dB
// With clock_ at zero, clock_ - lastStart_ is 2^40 samples, beyond any hold, so the first start
// after a reset waits for nothing.
constexpr std::int64_t kNever = -(std::int64_t{1} << 40);   // a last start that never holds back
// Caps the shortest tap and the shortest line in onsetOf so that their sum stays within 2^31
// before the final clamp.
constexpr std::int64_t kDelayLimit = std::int64_t{1} << 30;
// Samples of idle-stream memory zeroed per sample of audio (one stream at a time).
constexpr std::uint64_t kClearRate = 512;
// Bytes of the next slot's memory read per sample of a span to keep it in cache (4 KB per
// 128 samples, whatever the spans' length).
constexpr std::uint64_t kWarmBytesPerSample = 32;
// Samples of spans between warmings: spans shorter than this gather their share, so that short
// blocks pay the walk's set-up once per this many samples rather than once per block.
constexpr std::uint64_t kWarmEvery = 128;

} // namespace

// Starts from wherever the gain is now, so a fade begun part-way (a hurried or silence fade)
// continues without a step. Length is at least one sample and the wait is never negative.
void LateBank::Fade::start(double target, std::int32_t samples, std::int32_t wait) noexcept {
    from = current;
    to = target;
    position = 0;
    length = std::max(samples, 1);
    delay = std::max(wait, 0);
}

// The wait is used up before the position moves. The weight comes from the table when one is
// given, which must hold length + 1 entries; otherwise a raised cosine is computed. The last step
// lands exactly on the target. Example: length 4 from 1 to 0, position 2 gives w = 0.5 and current
// 0.5.
void LateBank::Fade::advance(double const* shape) noexcept {
    if (delay > 0) {
        --delay;
    } else if (position < length) {
        ++position;
        double const w = shape != nullptr ? shape[position] : 0.5 - 0.5 * std::cos(std::numbers::pi * position / length);
        current = position == length ? to : from + (to - from) * w;
    }
}

LateBank::LateBank() { resetSlots(); }

// Puts every slot, the pending design and the priming back to idle, and restarts the clock; stream
// memory is left as it is.
void LateBank::resetSlots() noexcept {
    for (Slot& s : slots_) s = Slot{};
    active_ = -1;
    pending_ = false;
    tolerant_ = false;
    clock_ = 0;
    lastStart_ = kNever;
    startAfter_ = 0;
    pendingSince_ = 0;
    primedSlot_ = -1;
}

std::uint64_t LateBank::bufferBytes() const noexcept {
    std::uint64_t bytes = fadeShape_ ? (static_cast<std::uint64_t>(fadeLen_) + 1) * sizeof(double) : 0;
    for (LateStream const& s : streams_) bytes += s.bufferBytes();
    return bytes;
}

// Times derived from fs, at 48 kHz: fadeLen_ 480 samples, hurryLen_ 2400, hold_ 7200.
void LateBank::prepare(double fs, double maxPreS, double maxLoopS, double maxBridgeS) {
    fs_ = fs;
    for (LateStream& s : streams_) s.prepare(fs, maxPreS, maxLoopS, maxBridgeS);
    fadeLen_ = std::max(static_cast<std::int32_t>(std::lround(0.01 * fs)), 1);
    hurryLen_ = std::max(static_cast<std::int32_t>(std::lround(0.05 * fs)), 1);
    hold_ = std::lround(0.15 * fs);
    fadeShape_ = std::make_unique<double[]>(static_cast<std::size_t>(fadeLen_) + 1);
    // Raised-cosine table indexed by position: entry 0 is 0 and entry fadeLen_ is 1, the same
    // values Fade::advance would compute for that length.
    for (int i = 0; i <= fadeLen_; ++i) fadeShape_[i] = 0.5 - 0.5 * std::cos(std::numbers::pi * i / fadeLen_);
    resetSlots();
    pendingStamp_ = -1;
}

// Samples an input can take to reach the output through the longer of the pre-delay and, when on,
// the bridge.
std::int64_t LateBank::spanOf(LateLoad const& l) noexcept {
    return std::max(l.predelaySpan, l.bridgeOn ? l.bridgeSpan : std::int64_t{0});
}

// Hard switch with no cross-fade. Every silence monitor is switched off, and streams 1 and up are
// zeroed whole at once (unlimited budget) so a later start finds them ready. If stream 0 refuses
// the design, no slot is live and false is returned.
bool LateBank::load(LateLoad const& l) noexcept {
    resetSlots();
    for (LateStream& s : streams_) {
        Fdn16& net = s.network();
        net.monitorEnabled = false;
        net.monitorThreshold = 0.0f;
        net.quietCount = 0;
    }
    for (int i = 1; i < kSlots; ++i) {
        streams_[i].markDirty();
        streams_[i].clearSlice(UINT64_MAX);
    }
    if (!streams_[0].load(l)) return false;
    Slot& s = slots_[0];
    s.state = kLive;
    s.decay = l.maxDecayS;
    s.span = spanOf(l);
    s.stamp = 0;
    active_ = 0;
    return true;
}

int LateBank::onsetOf(LateLoad const& l) noexcept {
    if (l.tapCount < 1) return 0;
    int const taps = std::min(l.tapCount, LateLoad::kMaxTaps);
    std::int64_t tap = kDelayLimit;
    for (int t = 0; t < taps; ++t) tap = std::min<std::int64_t>(tap, l.tapDelay[t]);
    std::int64_t line = kDelayLimit;
    for (std::int32_t d : l.fdn.delay) line = std::min<std::int64_t>(line, d);
    std::int64_t onset = std::min(tap, kDelayLimit) + std::min(line, kDelayLimit);
    if (l.bridgeOn) {
        for (int list = 0; list < LateLoad::kPulseLists; ++list) {
            int const count = std::clamp(l.pulseCount[list], 0, LateLoad::kMaxPulses);
            for (int p = 0; p < count; ++p) onset = std::min<std::int64_t>(onset, l.pulseDelay[list][p]);
        }
    }
    return static_cast<int>(std::clamp<std::int64_t>(onset, 0, INT_MAX));
}

// Does nothing without an active stream. A design the live stream can reach is retargeted in
// place, and any pending start is dropped. Otherwise the design becomes pending. It is tolerant
// when the decay rung matches and every line is within 1.5 % of the running delay (2000 allows
// 1970 to 2030).
void LateBank::adopt(LateLoad const& l, std::int64_t stamp) noexcept {
    if (active_ < 0) return;
    LateStream& live = streams_[active_];
    int const c = live.classify(l, false);
    if (c != LateStream::kUnreachable) {
        pending_ = false;
        tolerant_ = false;
        live.retarget(l, stamp, false);
    } else {
        bool tolerant = false;
        if (l.decayRung == live.loadedRung()) {
            bool near = true;
            for (int i = 0; i < 16 && near; ++i) {
                double const d = live.network().delay(i);
                near = std::abs(static_cast<double>(l.fdn.delay[i]) - d) <= 0.015 * d;
            }
            if (near) tolerant = live.classify(l, true) != LateStream::kUnreachable;
        }
        // Repeating the same delays and rung keeps pendingSince_, so a run of small edits does not
        // keep pushing back a tolerant start.
        bool const sameWaiting = pending_ && pendingLoad_.fdn.delay == l.fdn.delay
                                 && pendingLoad_.decayRung == l.decayRung;
        if (!sameWaiting) pendingSince_ = clock_;
        pendingLoad_ = l;
        // A new version voids any priming done for an earlier record.
        ++pendingVersion_;
        pendingStamp_ = stamp;
        pending_ = true;
        tolerant_ = tolerant;
        if (!tolerant) return;
        // Everything but the delays now; the exact design follows on another slot.
        live.retarget(l, stamp, true);
    }
    // Span and decay only grow here, so a retirement judged before the stream settles waits long
    // enough for either design.
    Slot& s = slots_[active_];
    std::int64_t const span = spanOf(l);
    s.span = std::max(s.span, span);
    s.decay = std::max(s.decay, l.maxDecayS);
    s.latestSpan = span;
    s.latestDecay = l.maxDecayS;
    s.recordPending = true;
}

// Applies the latest span and decay only once the stream's transitions have finished, since output
// of an older design can remain until then.
void LateBank::settleMeta() noexcept {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.state == kIdle || !s.recordPending || !streams_[i].atRest()) continue;
        s.span = s.latestSpan;
        s.decay = s.latestDecay;
        s.recordPending = false;
    }
}

// The input fades out over fadeLen_, and inputEnd and bridgeEnd mark when the last input has
// passed the pre-delay and the bridge. The output fades over a quarter of the decay time, at least
// 0.25 s (a decay of 4 s gives 48000 samples at 48 kHz), after the onset of the design maybeStart
// has just loaded.
void LateBank::retire(int i) noexcept {
    Slot& s = slots_[i];
    LateStream& stream = streams_[i];
    s.state = kRetiring;
    s.inputEnd = clock_ + fadeLen_ + s.span;
    s.bridgeEnd = clock_ + fadeLen_ + stream.loadedBridgeSpan();
    s.inputQuiet = 0;
    s.outputQuiet = 0;
    Fdn16& net = stream.network();
    net.monitorEnabled = true;
    net.monitorThreshold = kSilence;
    net.quietCount = 0;
    s.input.start(0.0, fadeLen_, 0);
    auto const tail = static_cast<std::int32_t>(std::lround(std::max(0.25 * s.decay, 0.25) * fs_));
    s.output.start(0.0, tail, onsetOf(pendingLoad_));
}

// Prefers an idle slot whose memory is already zeroed, otherwise the lowest index, and returns -1
// when none is idle. Example: 0 idle but dirty, 1 idle and zeroed gives 1.
int LateBank::nextSlot() const noexcept {
    auto idle = [&](int i) { return slots_[i].state == kIdle; };
    auto zeroed = [&](int i) { return streams_[i].zeroed(); };
    int chosen = -1;
    if (idle(0)) {
        chosen = (idle(1) && zeroed(1) && !zeroed(0)) ? 1 : 0;
        if (idle(2) && zeroed(2) && !zeroed(chosen)) chosen = 2;
    } else if (idle(1)) {
        chosen = 1;
        if (idle(2) && zeroed(2) && !zeroed(chosen)) chosen = 2;
    } else if (idle(2)) {
        chosen = 2;
    }
    return chosen;
}

void LateBank::maybeStart() noexcept {
    if (!pending_ || clock_ - lastStart_ < hold_ || clock_ < startAfter_) return;
    // A tolerant design also waits hold_ from when it began pending, since the live stream already
    // sounds close to it.
    if (tolerant_ && clock_ - pendingSince_ < hold_) return;

    int const chosen = nextSlot();
    // No idle slot: the retiring slot that started first is hurried, once, to zero within
    // hurryLen_ counting any remaining wait. The start is retried in a later block.
    if (chosen < 0) {
        int oldest = -1;
        for (int i = 0; i < kSlots; ++i) {
            if (slots_[i].state != kRetiring) continue;
            if (oldest < 0 || slots_[i].start < slots_[oldest].start) oldest = i;
        }
        if (oldest < 0 || slots_[oldest].hurried) return;
        Slot& s = slots_[oldest];
        s.hurried = true;
        std::int32_t const left = s.output.atRest()
                                      ? hurryLen_
                                      : std::min(s.output.length - s.output.position + s.output.delay, hurryLen_);
        s.output.start(0.0, left, 0);
        return;
    }
    // A slot whose memory is not zero yet would need megabytes cleared in this one block: wait
    // until the piecewise clearing has reached it (a few milliseconds).
    if (!streams_[chosen].zeroed()) return;

    // Settled first so that the slot retired below carries its latest span and decay.
    settleMeta();
    // A matching priming lets load skip work already done; it is used only once.
    bool const primed = primedSlot_ == chosen && primedVersion_ == pendingVersion_;
    primedSlot_ = -1;
    if (!streams_[chosen].load(pendingLoad_, primed)) {
        pending_ = false;
        tolerant_ = false;
        return;
    }
    Fdn16& net = streams_[chosen].network();
    net.monitorEnabled = false;
    net.monitorThreshold = 0.0f;
    net.quietCount = 0;
    pending_ = false;
    tolerant_ = false;
    Slot& s = slots_[chosen];
    s = Slot{};
    s.state = kLive;
    s.decay = pendingLoad_.maxDecayS;
    s.start = clock_;
    s.span = spanOf(pendingLoad_);
    s.stamp = pendingStamp_;
    s.input.current = s.input.from = 0.0;
    s.input.to = 1.0;
    s.input.position = 0;
    s.input.length = fadeLen_;
    s.input.delay = 0;
    // Retired after pendingLoad_ was loaded, so its output fade waits for this design's onset.
    if (active_ >= 0) retire(active_);
    active_ = chosen;
    lastStart_ = clock_;
}

void LateBank::primeHeldStart() noexcept {
    // While a start is held back, the block before it sets up the parts of the new stream that
    // no running state depends on; the idle stream is not rendered in between.
    if (startHeldFor() == 0) return;
    int const chosen = nextSlot();
    if (chosen < 0 || !streams_[chosen].zeroed()) return;
    // Already primed for this slot and record, so there is nothing to redo.
    if (primedSlot_ == chosen && primedVersion_ == pendingVersion_) return;
    primedSlot_ = -1;
    if (streams_[chosen].prime(pendingLoad_)) {
        primedSlot_ = chosen;
        primedVersion_ = pendingVersion_;
    }
}

// Housekeeping, settling, priming and a possible start all come before rendering, so a start takes
// effect in this same block.
void LateBank::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                       bool flush) noexcept {
    bool cleared = false;
    // At most one dirty idle stream is cleared per block: 65536 floats for a 128-sample block.
    for (int i = 0; i < kSlots && !cleared; ++i) {
        if (slots_[i].state == kIdle && !streams_[i].zeroed()) {
            streams_[i].clearSlice(kClearRate * static_cast<std::uint64_t>(n));
            cleared = true;
        }
    }
    // With nothing to clear, keep the slot the next start will take warm in the cache, a few
    // kilobytes per 128 samples, so that the start itself does not wait on memory. Not in the first
    // half of the hold after a start: no start can come then, and the slot now next is cold,
    // so warming it would load those blocks, which already carry the hand-over, with misses.
    if (!cleared) warmOwed_ += static_cast<std::uint64_t>(n);
    // Example: with 32-sample blocks, the fourth block warms 4096 bytes of the next slot and
    // prefetches 2048 bytes of pendingLoad_, cycling through the record.
    if (!cleared && warmOwed_ >= kWarmEvery) {
        int const next = nextSlot();
        bool const startNear = clock_ - lastStart_ >= hold_ / 2;
        std::uint64_t const warmBytes = kWarmBytesPerSample * warmOwed_;
        warmOwed_ = 0;
        if (startNear && next >= 0 && streams_[next].zeroed()) streams_[next].warm(warmCursor_, warmBytes);
        // And the pending slot, which `adopt` overwrites.
        auto const* bytes = reinterpret_cast<char const*>(&pendingLoad_);
        for (std::size_t done = 0; done < warmBytes / 2; done += 64) {
            __builtin_prefetch(bytes + pendingCursor_, 1, 3);
            pendingCursor_ += 64;
            if (pendingCursor_ >= sizeof(LateLoad)) pendingCursor_ = 0;
        }
    }
    settleMeta();
    primeHeldStart();
    maybeStart();

    int busy = 0;
    for (Slot const& s : slots_) busy += s.state != kIdle ? 1 : 0;
    // Fast path: one busy slot, the active one, with both fades resting at full gain, written
    // straight to the output.
    if (busy == 1 && active_ >= 0 && slots_[active_].input.restsAt(1.0) && slots_[active_].output.restsAt(1.0)) {
        streams_[active_].process(inL, inR, outL, outR, n, flush);
        clock_ += n;
        return;
    }

    std::fill_n(outL, n, 0.0f);
    std::fill_n(outR, n, 0.0f);
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        if (s.state == kIdle) continue;
        LateStream& stream = streams_[i];

        // Once the input has faded out and has passed the bridge, the bridge fades over 10 ms
        // after 50 ms of quiet, apart from the network's tail.
        if (s.state == kRetiring && s.input.restsAt(0.0) && clock_ >= s.bridgeEnd && stream.bridgePresent()
            && stream.bridgeActive() && !stream.bridgeRetiring()) {
            stream.retireBridge(std::max(static_cast<int>(std::lround(0.01 * fs_)), 1), std::lround(0.05 * fs_));
        }

        float const* srcL = inL;
        float const* srcR = inR;
        float fadedL[kMaxBlock], fadedR[kMaxBlock];
        if (s.input.restsAt(1.0)) {
            s.inputQuiet = 0;
        } else {
            for (int j = 0; j < n; ++j) {
                // The table serves only fades of fadeLen_, since it holds exactly that many steps.
                s.input.advance(s.input.length == fadeLen_ ? fadeShape_.get() : nullptr);
                auto const g = static_cast<float>(s.input.current);
                fadedL[j] = inL[j] * g;
                fadedR[j] = inR[j] * g;
                s.inputQuiet = (s.input.current == 0.0 && s.input.atRest()) ? s.inputQuiet + 1 : 0;
            }
            srcL = fadedL;
            srcR = fadedR;
        }

        float slotL[kMaxBlock], slotR[kMaxBlock];
        stream.process(srcL, srcR, slotL, slotR, n, flush);

        for (int j = 0; j < n; ++j) {
            if (!s.output.restsAt(1.0)) s.output.advance(s.output.length == fadeLen_ ? fadeShape_.get() : nullptr);
            auto const g = static_cast<float>(s.output.current);
            float const l = g * slotL[j];
            float const r = g * slotR[j];
            outL[j] += l;
            outR[j] += r;
            s.outputQuiet = (std::abs(l) < kSilence && std::abs(r) < kSilence) ? s.outputQuiet + 1 : 0;
        }

        if (s.state != kRetiring || !s.input.restsAt(0.0)) continue;
        auto const netQuiet = static_cast<std::int64_t>(std::min<std::uint64_t>(stream.network().quietCount, INT64_MAX));
        std::int64_t const quiet = std::min({netQuiet, s.outputQuiet, s.inputQuiet});
        // Past inputEnd, quiet lasting span plus the longest line (4800 + 3000 = 7800 samples)
        // means nothing more can emerge, so the output fade is cut to fadeLen_, never lengthened.
        if (!s.silenceFade && clock_ + n >= s.inputEnd) {
            std::int64_t longest = 0;
            for (int line = 0; line < Fdn16::kLines; ++line) longest = std::max<std::int64_t>(longest, stream.network().delay(line));
            if (quiet >= s.span + longest
                && (s.output.atRest() || s.output.length - s.output.position > fadeLen_)) {
                s.output.start(0.0, fadeLen_, 0);
                s.silenceFade = true;
            }
        }
        // The slot goes idle and its stream is marked dirty, to be cleared a slice per block
        // before reuse.
        if (s.output.restsAt(0.0)) {
            s = Slot{};
            Fdn16& net = stream.network();
            net.monitorEnabled = false;
            net.monitorThreshold = 0.0f;
            net.quietCount = 0;
            stream.markDirty();
        }
    }
    clock_ += n;
}

// True only with nothing pending and the active slot alone busy, at full gain, with no transition
// running in its stream.
bool LateBank::steady() const noexcept {
    if (pending_ || active_ < 0) return false;
    int busy = 0;
    for (Slot const& s : slots_) busy += s.state != kIdle ? 1 : 0;
    Slot const& a = slots_[active_];
    return busy == 1 && a.input.restsAt(1.0) && a.output.restsAt(1.0) && streams_[active_].atRest();
}

} // namespace qv::rvb::room
