/*
 * Turns the late plan's bridge into pulse lists: a sparse jittered pulse train whose weights in
 * three bands follow the plan's residual energy curves. The bridge equalisers are first copied
 * into the load as float sections. A unit impulse is split at the two edges of kBridgeEdges3, and
 * its energy per band is kept per rate; that energy scales each pulse so the band reproduces the
 * residual energy per millisecond. Pulse positions and signs come from a seeded generator, so a
 * plan gives the same lists on every run.
 */
#include "BridgePulses.h"

#include "qv/design/cp/IrTo48.h"

#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <vector>

namespace qv::rvb::room::detail {
namespace {

bool fail(std::string* err, const std::string& msg) {
    // Skips the copy when the message already is *err, which would be a self-assignment.
    if (err && err != &msg) *err = msg;
    return false;
}

constexpr std::array<double, 2> kBridgeEdges3 = {353.5533905932738, 2828.42712474619};

struct Mulberry32 {
    std::uint32_t a;
    double next() {
        a += 0x6D2B79F5u;
        std::uint32_t t = (a ^ (a >> 15)) * (a | 1u);
        t ^= t + (t ^ (t >> 7)) * (t | 61u);
        return static_cast<double>(t ^ (t >> 14)) / 4294967296.0;
    }
};

// Two identical Butterworth sections (fourth-order Linkwitz-Riley), applied in place. States
// below 1e-200 are set to 0: they add nothing to an energy, and left alone the decaying tail of
// 1.5 s runs in subnormal numbers at many times the cost.
void lr(bool lowPass, double fc, double fs, std::vector<double>& x) {
    const double w0 = 2.0 * M_PI * fc / fs;
    const double alpha = std::sin(w0) / std::sqrt(2.0);
    const double cw = std::cos(w0);
    const double a0 = 1.0 + alpha;
    const double b0 = (lowPass ? (1.0 - cw) / 2.0 : (1.0 + cw) / 2.0) / a0;
    const double b1 = (lowPass ? 1.0 - cw : -(1.0 + cw)) / a0;
    const double a1 = -2.0 * cw / a0, a2 = (1.0 - alpha) / a0;
    // Each pass starts from zero state, so the second section filters the first one's whole
    // output.
    for (int pass = 0; pass < 2; ++pass) {
        double s1 = 0.0, s2 = 0.0;
        for (double& v : x) {
            const double y = b0 * v + s1;
            s1 = b1 * v - a1 * y + s2;
            s2 = b0 * v - a2 * y;
            if (std::fabs(s1) < 1e-200) s1 = 0.0;
            if (std::fabs(s2) < 1e-200) s2 = 0.0;
            v = y;
        }
    }
}

// Splits a 1.5 s unit impulse by peeling bands off `rest`: band 0 is low-passed at the first edge,
// band 1 is high-passed there and then low-passed at the second, and band 2 keeps both
// high-passes; each energy is summed after conversion to 48 kHz.
std::array<double, 3> bandEnergies(double fs) {
    std::vector<double> rest(static_cast<std::size_t>(std::floor(1.5 * fs)), 0.0);
    if (!rest.empty()) rest[0] = 1.0;
    std::array<std::vector<double>, 3> bands;
    for (std::size_t k = 0; k < 2; ++k) {
        bands[k] = rest;
        lr(true, kBridgeEdges3[k], fs, bands[k]);
        lr(false, kBridgeEdges3[k], fs, rest);
    }
    bands[2] = std::move(rest);
    std::array<double, 3> e{};
    for (std::size_t k = 0; k < 3; ++k) {
        double s = 0.0;
        for (double v : design::cp::irTo48(bands[k], fs, 0)) s += v * v;
        e[k] = s;
    }
    return e;
}

} // namespace

double bridgeBetaAt(int band, double fs) {
    // Never destroyed: a design worker may still run while the process exits.
    static auto& mutex = *new std::mutex;
    static auto& energies = *new std::map<long, std::array<double, 3>>;
    std::lock_guard lock(mutex);
    // Keyed by the rounded rate, so 44100.0 and 44100.3 share one entry.
    const long key = std::lround(fs);
    auto it = energies.find(key);
    // Computed under the lock, so a second first caller at the same rate waits instead of
    // repeating the 1.5 s filtering.
    if (it == energies.end()) it = energies.emplace(key, bandEnergies(fs)).first;
    return it->second[static_cast<std::size_t>(band)];
}

bool bridgeFrom(const design::cp::S1Plan& plan, double fs, LateLoad& late, std::string* err) {
    const auto eqInto = [](const std::vector<design::sb::Biq>& eq, std::array<Sos, LateLoad::kMaxEqStages>& out) {
        for (std::size_t s = 0; s < eq.size(); ++s)
            out[s] = Sos{static_cast<float>(eq[s].b0), static_cast<float>(eq[s].b1), static_cast<float>(eq[s].b2),
                         static_cast<float>(eq[s].a1), static_cast<float>(eq[s].a2), 0.0f, 0.0f};
        return static_cast<std::int32_t>(eq.size());
    };
    // Checked before any field is written, so this refusal leaves `late` unchanged.
    if (plan.bridgeEqM.size() > LateLoad::kMaxEqStages || plan.bridgeEqS.size() > LateLoad::kMaxEqStages)
        return fail(err, "bridge: too many EQ stages");
    late.bridgeEqMidCount = eqInto(plan.bridgeEqM, late.bridgeEqMid);
    late.bridgeEqSideCount = eqInto(plan.bridgeEqS, late.bridgeEqSide);
    late.bridgeEdges = kBridgeEdges3;

    // At 48 kHz perMs = 48 and spm = 48; at 44.1 kHz the rate is not whole (44100 % 1000 = 100),
    // so positions use exact fractions and spm = 44.1.
    const long perMs = std::lround(fs / 1000.0);
    const bool whole = std::lround(fs) % 1000 == 0;
    const double spm = whole ? static_cast<double>(perMs) : fs / 1000.0;
    // The 1e-9 keeps an exact sample from rounding up: tapFromMs = 10 at 48 kHz gives ceil(480 -
    // 1e-9) = 480 past the predelay.
    const std::int64_t lo = plan.predelayPos + static_cast<std::int64_t>(std::ceil(plan.tapFromMs * fs / 1000.0 - 1e-9));
    const std::int64_t hi = plan.predelayPos + (whole ? static_cast<std::int64_t>(plan.bridgeToMs) * perMs
                                                      : static_cast<std::int64_t>(std::ceil(plan.bridgeToMs * fs / 1000.0)));
    late.bridgeSpan = hi + 136;
    // One pulse slot every half millisecond, 24 samples at 48 kHz.
    const double step = fs / 2000.0;
    std::array<double, 3> beta{};
    for (int b = 0; b < 3; ++b) beta[static_cast<std::size_t>(b)] = bridgeBetaAt(b, fs);

    for (std::uint32_t list = 0; list < LateLoad::kPulseLists; ++list) {
        Mulberry32 rng{list * 0x9E3779B9u - 1646830310u};
        std::int32_t count = 0;
        // When lo >= hi the loop never runs and the list stays empty; otherwise it ends at the
        // first slot starting at or after hi.
        for (std::int64_t k = 0; lo < hi; ++k) {
            const double t = static_cast<double>(lo) + static_cast<double>(k) * step;
            if (!(t < static_cast<double>(hi))) break;
            const double u1 = rng.next(), u2 = rng.next();
            // Jitters the pulse uniformly within its slot; a pulse that lands outside lo..hi - 1
            // is dropped without shifting later slots.
            const auto pos = static_cast<std::int64_t>(std::floor(u1 * step + t));
            if (pos < lo || pos >= hi) continue;
            const std::int64_t ms = whole ? (pos - plan.predelayPos) / perMs
                                          : static_cast<std::int64_t>(std::floor(static_cast<double>(pos - plan.predelayPos) * 1000.0 / fs));
            std::array<float, 3> w{};
            bool any = false;
            for (std::size_t b = 0; b < 3; ++b) {
                const std::vector<double>& r = plan.bridgeResid[b];
                // Milliseconds past a residual curve's end give that band no weight.
                if (ms < 0 || ms >= static_cast<std::int64_t>(r.size())) continue;
                const double e = r[static_cast<std::size_t>(ms)];
                // The negated test also skips NaN residuals.
                if (!(e > 0.0)) continue;
                // At 48 kHz fs / (spm x 2000) = 0.5, so v = sqrt(e / beta), and a pulse carries
                // residual energy e in that band.
                const double v = std::sqrt(2.0 * e * fs / (beta[b] * spm * 2000.0));
                // One sign per pulse, shared by all three bands.
                w[b] = static_cast<float>(u2 < 0.5 ? -v : v);
                any = any || w[b] != 0.0f;
            }
            // Pulses without weight take no slot in the list.
            if (!any) continue;
            // Lists filled before this refusal stay written in `late`.
            if (count >= LateLoad::kMaxPulses) return fail(err, "bridge: too many pulses");
            late.pulseDelay[list][static_cast<std::size_t>(count)] = static_cast<std::int32_t>(pos);
            late.pulseWeights[list][static_cast<std::size_t>(count)] = w;
            ++count;
        }
        late.pulseCount[list] = count;
    }
    return true;
}

} // namespace qv::rvb::room::detail
