/*
 * solve turns Params into a Frame. It places the listener, source and capsules, and derives
 * absorption, reflection and scatter from the room and the decay time. Then, for each of two
 * source points, it enumerates image sources up to order 3 and builds one tap per image and
 * capsule, carrying arrival, gains and a one-pole air filter. Weak or tail-masked reflections are
 * then flagged as culled, and a per-octave coherence of the two source points is computed from
 * their spacing.
 */
#include "qv/design/a1/SceneSolver.h"

#include "qv/design/a1/Eyring.h"
#include "qv/design/a1/SceneGeometry.h"
#include "qv/design/att/AirAbsorption.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::rvb::room::design::a1 {
namespace {

constexpr double kSpeedOfSound = 343.0;   // m/s
constexpr double kSabine = kSabineConstant;
// The condition |nx| + |ny| + |nz| ≤ 3 admits 63 index triples: one direct and 62 reflections,
// hence the reserve of 62 × 2 × capsules.
constexpr int kMaxOrder = 3;
constexpr double kJitterS = 1.5e-4;       // arrival jitter of orders 2 and 3, s
constexpr double kCullFloor = 0.001;      // paths below this share of the strongest are culled
// cos(2 pi f / 48000) at 8 kHz and 1 kHz, as the air-filter bisection evaluates them.
constexpr double kCos8k = 0.5000000000000001;
constexpr double kCos1k = 0.9914448613738104;

double scatterFactor(const std::string& surface) {
    if (surface == "plaster") return 0.65;
    if (surface == "masonry") return 1.05;
    if (surface == "treated") return 1.1;
    // Timber and any other string get 0.95.
    return 0.95;
}

double onePoleMagCos(double a, double cosw) { return (1.0 - a) / std::sqrt(1.0 - 2.0 * a * cosw + a * a); }

// The one-pole coefficient whose 8 kHz / 1 kHz magnitude ratio at 48 kHz matches airRatio.
double airPole(double airRatio) {
    // A ratio of 1 or more needs no high-frequency loss, so the pole is 0.
    if (airRatio >= 1.0) return 0.0;
    double lo = 0.0, hi = 0.999999;
    for (int i = 0; i < 200; ++i) {
        const double l = 0.5 * (lo + hi);
        // The 8k/1k ratio is 1 at pole 0 and falls as the pole grows. A ratio above the target
        // therefore means the pole is too small, and the lower bound moves up.
        const double ratio = onePoleMagCos(l, kCos8k) / onePoleMagCos(l, kCos1k);
        const double newLo = ratio > airRatio ? l : lo;
        const double newHi = ratio > airRatio ? hi : l;
        // Each step is a pure function of (lo, hi): once a step changes neither, none of the
        // remaining steps will, so stopping here gives the 200-step result bit for bit.
        if (newLo == lo && newHi == hi) break;
        lo = newLo;
        hi = newHi;
    }
    // Returns the midpoint of the final bracket. A target below what 0.999999 reaches ends near
    // that upper bound.
    return 0.5 * (lo + hi);
}

double distance(const Point& a, const Point& b) { return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]); }

double sinc(double x) { return x < 1e-9 ? 1.0 : std::sin(x) / x; }

} // namespace

Frame solve(const Params& p) {
    Frame fr;
    fr.params = p;
    fr.dims = dims(p);
    const Dims& d = fr.dims;
    const double factor = scatterFactor(p.surface);

    fr.listener = fromNorm(p.listenerX, p.listenerY, p.listenerZ, d);
    fr.sourceReq = fromNorm(p.sourceX, p.sourceY, p.sourceZ, d);
    // Mono inputs force zero width, so both source points coincide.
    fr.sourceWidth = p.inputs == "mono" ? 0.0 : std::max(0.0, p.sourceWidth);
    fr.halfWidth = fr.sourceWidth / 2.0;
    fr.source = constrain(fr.sourceReq, fr.listener, fr.halfWidth, d);
    // The two points sit halfWidth either side of the source on x and are clamped separately, so a
    // wall can shorten their spacing. spread is measured from the clamped points.
    fr.sourcePts[0] = clampBox({fr.source[0] - fr.halfWidth, fr.source[1], fr.source[2]}, d);
    fr.sourcePts[1] = clampBox({fr.source[0] + fr.halfWidth, fr.source[1], fr.source[2]}, d);
    fr.caps = receiver(fr.listener, p.mic, p.outputs);

    const double V = d.volume, S = d.area, T = p.decay;
    fr.decay = T;
    fr.alpha = std::clamp(eyringAbsorption(V, S, T), 0.005, 0.99);
    // reflGain is the per-reflection amplitude factor whose square is the reflected energy share 1
    // - alpha.
    fr.reflGain = std::sqrt(1.0 - fr.alpha);
    const double m = att::mAir(1000.0);
    // Same inversion, but with the air's absorption 4 m V taken out. Each tap applies air loss
    // along its own path (amp1kAir), so the walls do not count that loss twice.
    fr.alphaAir = std::clamp(1.0 - std::exp(-(kSabine * V / T - 4.0 * m * V) / S), 0.005, 0.99);
    fr.reflGainAir = std::sqrt(1.0 - fr.alphaAir);
    // Diffusion in percent times 0.7 times the surface factor, clamped to [0, 0.9]: 100 % on
    // plaster gives 0.455.
    fr.scatter = std::clamp(factor * (p.diffusion / 100.0 * 0.7), 0.0, 0.9);

    fr.lawExp = p.law == "physical" ? 1.0 : p.law == "constant" ? 0.0 : 0.5;
    fr.predelayS = p.predelayMs / 1000.0;
    double capPower = 0.0;
    // omni² + fig8²/3 is the mean square of omni + fig8 cos over all directions, because cos²
    // averages 1/3 and the cross term averages 0.
    for (const Cap& c : fr.caps) capPower += c.omni * c.omni + c.fig8 * c.fig8 / 3.0;
    fr.capPower = fr.caps.empty() ? 0.0 : capPower / static_cast<double>(fr.caps.size());

    const double air1k = att::airDbPerM(1000.0, 20.0, 50.0);
    const double air8k = att::airDbPerM(8000.0, 20.0, 50.0);
    std::array<std::array<std::int32_t, 4>, 2> diffDelays{diffuserDelays(0, V), diffuserDelays(1, V)};

    fr.order2Ms = std::numeric_limits<double>::infinity();
    fr.lastReflMs = 0.0;
    const std::size_t capsN = fr.caps.size();
    fr.refl.reserve(static_cast<std::size_t>(62) * 2 * capsN);
    fr.direct.reserve(2 * capsN);

    for (std::int32_t s = 0; s < 2; ++s) {
        const Point& sp = fr.sourcePts[static_cast<std::size_t>(s)];
        // Arrivals are timed against the nearest capsule's direct path, so that path arrives at 0.
        double dd = std::numeric_limits<double>::infinity();
        for (const Cap& c : fr.caps) dd = std::min(dd, distance(sp, c.pos));
        fr.directDist[static_cast<std::size_t>(s)] = dd;
        // lawGain = (dd/2)^-(1 - lawExp), which is 1 for "physical", 2/dd for "constant" and
        // (dd/2)^-0.5 otherwise; at dd 2 m all three give 1. With a = dd/Y below, the direct tap's
        // gain is lawGain times the capsule pattern.
        const double lawGain = std::pow(dd * 0.5, -(1.0 - fr.lawExp));
        fr.lawGain[static_cast<std::size_t>(s)] = lawGain;

        for (std::int32_t nx = -kMaxOrder; nx <= kMaxOrder; ++nx) {
            for (std::int32_t ny = -kMaxOrder; ny <= kMaxOrder; ++ny) {
                for (std::int32_t nz = -kMaxOrder; nz <= kMaxOrder; ++nz) {
                    const std::int32_t order = std::abs(nx) + std::abs(ny) + std::abs(nz);
                    if (order > kMaxOrder) continue;
                    const Point img{imgC(nx, d.width, sp[0]), imgC(ny, d.depth, sp[1]), imgC(nz, d.height, sp[2])};
                    // Jitter depends only on the image index, so both sources and all capsules
                    // share it. Orders 0 and 1 get none.
                    const double jitter = order >= 2 ? hash01(nx, ny, nz) * kJitterS : 0.0;
                    for (std::size_t k = 0; k < capsN; ++k) {
                        const Cap& cap = fr.caps[k];
                        Tap t;
                        t.source = s;
                        t.capsule = static_cast<std::int32_t>(k);
                        t.order = order;
                        t.nx = nx;
                        t.ny = ny;
                        t.nz = nz;
                        const double Y = distance(img, cap.pos);
                        t.length = Y;
                        const double e = Y - dd;
                        // Predelay applies to reflections only. delay48 is the arrival in 48 kHz
                        // samples plus one.
                        t.arrival = e / kSpeedOfSound + jitter + (order > 0 ? fr.predelayS : 0.0);
                        t.delay48 = t.arrival * 48000.0 + 1.0;
                        const Point u{(img[0] - cap.pos[0]) / Y, (img[1] - cap.pos[1]) / Y, (img[2] - cap.pos[2]) / Y};
                        // Pattern gain of the capsule towards the image, as capResponse computes
                        // it.
                        const double g = cap.omni + cap.fig8 * (u[0] * cap.dir[0] + u[1] * cap.dir[1] + u[2] * cap.dir[2]);
                        const double a = (dd / Y) * g * lawGain;
                        const double ord = static_cast<double>(order);
                        const double reflPow = std::pow(fr.reflGain, ord);
                        // specAmp² + scatAmp² = (a reflPow)², so scattering moves energy between
                        // the two parts without changing the total. Scatter 0.5 at order 2 gives
                        // factors 0.5 and 0.866, and scatFrac 0.75.
                        t.specAmp = a * reflPow * std::pow(1.0 - fr.scatter, ord / 2.0);
                        t.scatAmp = a * reflPow * std::sqrt(std::max(0.0, 1.0 - std::pow(1.0 - fr.scatter, ord)));
                        t.scatFrac = 1.0 - std::pow(1.0 - fr.scatter, ord);
                        // Air loss is taken over the excess path e, not Y, matching the arrival
                        // timing.
                        const double amp1kAir = std::pow(10.0, -air1k * e / 20.0);
                        t.amp1k = a * std::pow(fr.reflGainAir, ord) * amp1kAir;
                        // airRatio is the 8 kHz to 1 kHz amplitude ratio over e, and the pole
                        // reproduces it. gainNorm divides out the pole's 1 kHz magnitude, so the
                        // filtered tap has amp1k at 1 kHz.
                        t.airRatio = std::pow(10.0, -air8k * e / 20.0) / amp1kAir;
                        t.pole = airPole(t.airRatio);
                        t.gainNorm = t.amp1k / onePoleMag(t.pole, 1000.0, 48000.0);
                        // Capsule 1 uses the mode-1 diffuser delays and every other capsule uses
                        // mode 0. A zero pole gives no excess, and excessNorm is then 1.
                        t.excess = t.pole != 0.0
                                       ? f17Excess(t.pole, t.scatFrac, scatterPreSamples(), diffDelays[k == 1 ? 1 : 0])
                                       : 0.0;
                        t.excessNorm = 1.0 / std::sqrt(1.0 + t.excess);
                        if (order == 0) {
                            fr.direct.push_back(t);
                        } else {
                            // Times are kept relative to the predelay, so order2Ms and lastReflMs
                            // do not move with it.
                            const double ms = (t.arrival - fr.predelayS) * 1000.0;
                            if (order == 2) fr.order2Ms = std::min(fr.order2Ms, ms);
                            fr.lastReflMs = std::max(fr.lastReflMs, ms);
                            fr.refl.push_back(t);
                        }
                    }
                }
            }
        }
    }

    // Cull paths that are too weak or that the diffuse tail masks.
    double M = 0.0;
    // M is the strongest reflection at 1 kHz; direct taps are not considered.
    for (const Tap& t : fr.refl) M = std::max(M, std::abs(t.amp1k));
    for (Tap& t : fr.refl) {
        const std::size_t s = static_cast<std::size_t>(t.source);
        const double dd = fr.directDist[s], g = fr.lawGain[s];
        // kCullFloor 0.001 is 60 dB below M.
        bool cull = std::abs(t.amp1k) < kCullFloor * M;
        if (!cull) {
            // Diffuse energy density at the path's arrival, 60 dB down per decay time.
            const double E = (fr.capPower * M_PI * kSpeedOfSound * dd * dd / V) * g * g *
                             std::exp(-13.8155 * (t.arrival - fr.predelayS + dd / kSpeedOfSound) / fr.decay);
            // Culls when amp1k² < 4e-5 E, where E is the diffuse density at arrival - predelay +
            // dd/c, the time since emission. -13.8155 is ln 10^-6.
            cull = 1e-5 * E > 0.25 * t.amp1k * t.amp1k;
        }
        if (cull) {
            // Culled taps stay in refl with the flag set, and culledCount counts them.
            t.culled = true;
            ++fr.culledCount;
        }
    }

    fr.spread = distance(fr.sourcePts[0], fr.sourcePts[1]);
    for (std::size_t k = 0; k < 7; ++k) {
        // Seven octave bands, 125 Hz to 8 kHz.
        const double f = 125.0 * std::pow(2.0, static_cast<double>(k));
        double sum = 0.0;
        for (int r = 0; r < 16; ++r) {
            // Sixteen log-spaced points across the octave from f/√2 to f√2; for 1 kHz they span
            // about 707 to 1414 Hz.
            const double fr16 = f * std::pow(2.0, (r + 0.5) / 16.0 - 0.5);
            // sin(kd)/(kd) is the diffuse-field coherence of two points d apart.
            sum += sinc(2.0 * M_PI * fr16 * fr.spread / kSpeedOfSound);
        }
        fr.coh[k] = sum / 16.0;
        // cohSum² + cohDiff² = 1 when coh is at most 1. Zero spread gives coh 1, cohSum 1 and
        // cohDiff 0.
        fr.cohSum[k] = std::sqrt((1.0 + fr.coh[k]) / 2.0);
        fr.cohDiff[k] = std::sqrt(std::max(0.0, 1.0 - fr.coh[k]) / 2.0);
    }
    return fr;
}

} // namespace qv::rvb::room::design::a1
