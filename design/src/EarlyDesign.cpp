/*
 * Builds the early-reflection and direct-sound blocks of a design record from room parameters.
 * designEarly clears the record, rounds the predelay to whole 48 kHz samples, solves the scene and
 * hands the frame to earlyFrom. earlyFrom turns the selected reflection paths, then the merged
 * proxies, into lanes, and the frame's direct taps into direct taps, moving 48 kHz delays and
 * poles to fs. valid is set only at the very end, after the hash, so a refused design never reads
 * as valid.
 */
#include "qv/design/EarlyDesign.h"

#include "EarlyFrom.h"
#include "qv/design/a1/SceneGeometry.h"
#include "qv/design/a1/SceneSolver.h"
#include "qv/design/cp/EarlySelection.h"

#include <algorithm>
#include <cmath>

namespace qv::rvb::room {
namespace {

constexpr int kEarlyLaneBudget = 128;   // lanes the non-first-order groups compete for
constexpr double kKeepBonusDb = 3.0;    // advantage of groups that had lanes last time
// Written unchanged into every record's allpassGain; the soundness check needs its magnitude below
// 1.
constexpr double kAllpassGain = 0.6;

// Only records the message; callers return false themselves.
void fail(std::string* err, const char* message) {
    if (err != nullptr) *err = message;
}

} // namespace

// Keeps the pole's time constant in seconds: p^(48000/fs), e.g. 0.9 at 96 kHz becomes 0.9^0.5 ≈
// 0.9487. Non-positive poles are returned as they are, since pow of a negative base with a
// fractional exponent is NaN.
double earlyPoleAt(double pole48, double fs) {
    if (pole48 <= 0.0 || fs == 48000.0) return pole48;
    return std::pow(pole48, 48000.0 / fs);
}

// Rounds to the nearest 48 kHz sample, e.g. 10.01 ms → 480.48 → 480 samples → 10.0 ms.
double quantizePredelayMs(double ms) { return std::round(ms * 48.0) / 48.0; }

namespace detail {

bool earlyFrom(const design::a1::Frame& frame, double predelayMs, double fs, const std::vector<std::uint32_t>& keep,
               EarlyDesignRT& out, std::string* err) {
    using design::a1::Tap;
    const design::cp::S2Sel sel =
        design::cp::s2Select(frame, kEarlyLaneBudget, kKeepBonusDb, keep.empty() ? nullptr : &keep);
    // Checked before any lane is written, so on this refusal `out` stays as cleared.
    if (sel.paths.size() + sel.merged.size() > static_cast<std::size_t>(EarlyLoad::kMaxLanes)) {
        fail(err, "early field: too many lanes");
        return false;
    }

    const double r = fs / 48000.0;
    EarlyLoad& e = out.early;
    int lane = 0;
    for (std::int32_t i : sel.paths) {
        const Tap& t = frame.refl[static_cast<std::size_t>(i)];
        EarlyLane& l = e.lanes[static_cast<std::size_t>(lane++)];
        const double a = t.gainScale * t.gainNorm * t.excessNorm;
        const double pole = earlyPoleAt(t.pole, fs);
        l.capsule = t.capsule;
        l.source = t.source;
        // Scales the delay past its one-sample minimum, so 1 stays 1 and 11 at 48 kHz becomes 21
        // at 96 kHz.
        l.delay = (t.delay48 - 1.0) * r + 1.0;
        l.pole = static_cast<float>(pole);
        l.b0 = static_cast<float>(1.0 - pole);
        // Square roots split the power a² between the dry and scatter paths, e.g. scatFrac 0.25
        // gives 0.866a dry and 0.5a scatter.
        l.gainDry = static_cast<float>(a * std::sqrt(1.0 - t.scatFrac));
        l.gainScatter = static_cast<float>(a * std::sqrt(t.scatFrac));
        l.key = design::cp::pathLaneKey(t);
    }
    for (const design::cp::S2Proxy& m : sel.merged) {
        EarlyLane& l = e.lanes[static_cast<std::size_t>(lane++)];
        const double pole = earlyPoleAt(m.pole48, fs);
        l.capsule = m.capsule;
        l.source = m.source;
        l.delay = (m.delay48 - 1.0) * r + 1.0;
        l.pole = static_cast<float>(pole);
        l.b0 = static_cast<float>(1.0 - pole);
        // Merged proxies feed the scatter path only.
        l.gainDry = 0.0f;
        l.gainScatter = static_cast<float>(m.gain);
        l.key = design::cp::mergedLaneKey(m.order, m.source, m.capsule);
    }
    // Path lanes fill [0, pathLanes), and merged lanes follow them.
    e.laneCount = lane;
    e.pathLanes = static_cast<std::int32_t>(sel.paths.size());
    e.mergedLanes = static_cast<std::int32_t>(sel.merged.size());
    // The early window ends 10 ms after the last reflection.
    e.windowEnd = (predelayMs + frame.lastReflMs) / 1000.0 + 0.01;
    // Half a millisecond in samples: 24 at 48 kHz, 48 at 96 kHz.
    e.scatterPre = static_cast<std::int32_t>(std::lround(0.0005 * fs));
    for (std::size_t c = 0; c < 2; ++c) {
        // Four diffuser delays per channel come from the room volume at 48 kHz. They are rescaled
        // and held at one sample or more, because the soundness check rejects anything below 1.
        const auto d48 = design::a1::diffuserDelays(static_cast<std::int32_t>(c), frame.dims.volume);
        for (std::size_t k = 0; k < 4; ++k)
            e.scatterDelays[c][k] = std::max<std::int32_t>(1, static_cast<std::int32_t>(std::lround(d48[k] * r)));
    }
    e.allpassGain = static_cast<float>(kAllpassGain);

    // Keys beyond the record's capacity are dropped without an error.
    const std::size_t keyCount = std::min<std::size_t>(sel.keys.size(), kMaxLaneKeys);
    out.laneKeyCount = static_cast<std::int32_t>(keyCount);
    std::copy_n(sel.keys.begin(), keyCount, out.laneKeys.begin());

    DirectLoad& d = out.direct;
    d.tapCount = 0;
    for (const Tap& t : frame.direct) {
        // Checked before each tap is written; by then the early block is already filled.
        if (d.tapCount == DirectLoad::kMaxTaps) {
            fail(err, "direct: too many taps");
            return false;
        }
        DirectTap& dt = d.taps[static_cast<std::size_t>(d.tapCount++)];
        const double pole = earlyPoleAt(t.pole, fs);
        dt.capsule = t.capsule;
        dt.source = t.source;
        dt.delay = (t.delay48 - 1.0) * r + 1.0;
        // Direct taps use gainNorm alone, without the scale and excess factors the lanes apply.
        dt.gain = static_cast<float>(t.gainNorm);
        dt.pole = static_cast<float>(pole);
        dt.b0 = static_cast<float>(1.0 - pole);
    }

    // Hashed only after both blocks are complete.
    out.hash = earlyContentHash(out.early, out.direct);
    out.fs = fs;
    out.valid = true;
    return true;
}

} // namespace detail

bool designEarly(const design::cp::CaseDef& c, double fs, const std::vector<std::uint32_t>& keep, EarlyDesignRT& out,
                 std::string* err) {
    // Zeroes padding so that equal designs hash and compare equal byte for byte.
    detail::clearRecord(out);
    design::cp::CaseDef q = c;
    q.params.predelayMs = quantizePredelayMs(q.params.predelayMs);
    const design::a1::Frame frame = design::a1::solve(q.params);
    // The rounded predelay is passed on, so the window end matches the scene that was solved.
    return detail::earlyFrom(frame, q.params.predelayMs, fs, keep, out, err);
}

} // namespace qv::rvb::room
