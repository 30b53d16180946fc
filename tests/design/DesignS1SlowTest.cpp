// Stage-1 designs against a straightforward reading of the cut-count choice: every count's fits
// made from scratch, every band's target curve made for every count, three cuts checked too,
// one frequency at a time. The library's shortcuts must give the same bits.

#include "LateTestDesigns.h"
#include "cp/ChooseHfT.h"

#include "qv/design/a1/SignalHelpers.h"
#include "qv/design/att/AirAbsorption.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace qv::rvb::room::design::cp {
namespace {

// Energy is sampled every 1 ms. Levels from -5 dB down to the first sample below -35 dB get a
// least-squares line, and the decay time is -60 over its slope in dB per second. A 60 dB per
// second fall gives 1 s. The result is NaN with fewer than three points or when the level never
// falls below -35 dB.
double plainDecayTime(const std::vector<double>& E) {
    double N = 0, st = 0, sy = 0, sty = 0, stt = 0;
    bool fell = false;
    for (std::size_t n = 0; n < E.size(); ++n) {
        // The floor keeps log10 finite on zero energy.
        const double y = 10.0 * std::log10(std::max(E[n], 1e-300) / E[0]);
        const double t = static_cast<double>(n) * 0.001;
        if (y > -5.0) continue;
        if (y < -35.0) {
            fell = true;
            break;
        }
        if (y >= -35.0 && y <= -5.0) {
            N += 1;
            st += t;
            sy += y;
            sty += t * y;
            stt += t * t;
        }
    }
    if (N < 3 || !fell) return std::numeric_limits<double>::quiet_NaN();
    return -60.0 / ((N * sty - st * sy) / (N * stt - st * st));
}

// Tries one to three cuts in turn. Each count refits every line from scratch and checks all eight
// bands, comparing the network's decay time with the target's. The first count that passes every
// band is kept, and three is kept even if it fails.
std::int32_t plainChooseHfT(const std::vector<std::int32_t>& delays, double fs, const DecayTarget& T, std::vector<att::LineFit>& out,
                            detail::CheckLog& log) {
    const std::size_t K = delays.size();
    // Run length: 1.1 × the target at 10 Hz, plus the longest delay in seconds, plus 50 ms.
    const double L = 1.1 * T(10.0) + *std::max_element(delays.begin(), delays.end()) / fs + 0.05;
    const auto nMs = static_cast<std::size_t>(std::trunc(L / 0.001));
    // Step of about 0.1 ms in samples: 5 at 48 kHz, 4 at 44.1 kHz; rates that round to 0 or 1 use
    // 1.
    long D = std::lround(fs * 0.0001);
    if (D < 2) D = 1;
    const double dt = static_cast<double>(D) / fs;
    std::vector<std::size_t> dd;
    for (std::int32_t d : delays) {
        // Delays in steps, at least 1: 246 / 5 rounds to 49.
        const long q = std::lround(d / static_cast<double>(D));
        dd.push_back(static_cast<std::size_t>(q < 2 ? 1 : q));
    }
    const auto nD = static_cast<std::size_t>(std::trunc(L / dt)) + 1;
    for (int m = 1; m <= 3; ++m) {
        std::vector<att::LineFit> lines;
        for (std::int32_t d : delays) {
            att::FitTarget t;
            t.fs = fs;
            t.delay = d;
            // Each line's fit targets the decay at 24 fit points, with tMax the longest decay over
            // the seven band centres.
            for (int i = 0; i < 24; ++i) t.t60[static_cast<std::size_t>(i)] = T(att::fitPoint(i, fs));
            t.tMax = 0.0;
            for (int j = 0; j < 7; ++j) t.tMax = std::max(t.tMax, T(att::bandCentre(j)));
            lines.push_back(att::fullFit(t, m));
        }
        bool failed = false;
        for (int b = 0; b < 8 && !failed; ++b) {
            // Logged before the check, so the failing band appears in the log.
            log.emplace_back(m, b);
            const double fc = 125.0 * std::pow(2.0, b);
            // Bands are centred at 125·2^b; the top band uses a 16 kHz filter cut to its first two
            // sections.
            std::vector<a1::Biquad> H = a1::bandFilter(b < 7 ? fc : 16000.0, 0.5, fs);
            if (b == 7) H.resize(2);
            // Target curve spans four octaves either side of the centre, or 2 kHz up for the top
            // band, always below Nyquist.
            const double lo = b < 7 ? fc / 16 : 2000.0, hi = b < 7 ? std::min(16 * fc, 0.4999 * fs) : 0.4999 * fs;
            std::vector<double> f(1500), Et(nMs, 0.0), Em(nMs, 0.0);
            for (int i = 0; i < 1500; ++i) f[static_cast<std::size_t>(i)] = lo * std::pow(hi / lo, i / 1499.0);
            for (int i = 0; i < 1500; ++i) {
                const auto u = static_cast<std::size_t>(i);
                // Weight is half the span to the neighbouring points times the filter's power
                // gain; negligible points are skipped.
                const double w = 0.5 * (f[std::min(u + 1, std::size_t{1499})] - f[i == 0 ? 0 : u - 1]) * a1::mag2(H, f[u], fs);
                if (w < 1e-30) continue;
                // tau = T / (6 ln 10), so energy falls 60 dB in T; c is the energy kept per
                // millisecond.
                const double tau = T(f[u]) / 13.815510557964274, c = std::exp(-0.001 / tau);
                double cn = 1.0;
                // Energy left between t and L for one exponential: tau·(e^(-t/tau) − e^(-L/tau)).
                for (std::size_t n = 0; n < nMs; ++n, cn *= c) Et[n] += w * tau * (cn - std::exp(-L / tau));
            }
            // The model curve uses a narrower span, three octaves either side, on 240 log-spaced
            // points with bin-width weights.
            const double glo = b < 7 ? fc / 8 : 4000.0, ghi = b < 7 ? std::min(8 * fc, 0.4999 * fs) : 0.4999 * fs, Q = ghi / glo;
            for (int j = 0; j < 240; ++j) {
                const double g = glo * std::pow(Q, j / 239.0);
                const double v = glo * (std::pow(Q, (j + 0.5) / 239.0) - std::pow(Q, (j - 0.5) / 239.0)) * a1::mag2(H, g, fs);
                if (v < 1e-30) continue;
                std::vector<double> a(K), e(nD, 0.0), o(nD, 0.0), P(nD + 1, 0.0);
                // Line k's power gain per pass at g, shared over the K lines.
                for (std::size_t k = 0; k < K; ++k) a[k] = std::pow(10.0, -att::fittedAttDb(lines[k], g, fs) / 10.0) / static_cast<double>(K);
                for (std::size_t s = 0; s < nD; ++s) {
                    double acc = 0.0, sum = 0.0;
                    for (std::size_t k = 0; k < K; ++k)
                        if (s >= dd[k]) {
                            acc += a[k] * e[s - dd[k]];
                            sum += e[s - dd[k]];
                        }
                    // Energy entering at step s is the impulse plus each line's attenuated energy
                    // from one delay earlier.
                    e[s] = (s == 0 ? 1.0 : 0.0) + acc;
                    // Output energy is the mean over the lines of the energy arriving at step s.
                    o[s] = (1.0 / static_cast<double>(K)) * sum;
                }
                // The suffix sum gives the energy still to come after each step.
                for (std::size_t s = nD; s-- > 0;) P[s] = o[s] + P[s + 1];
                for (std::size_t n = 0; n < nMs; ++n)
                    Em[n] += v * P[std::min(static_cast<std::size_t>(std::llround(static_cast<double>(n) * 0.001 / dt)), nD - 1)];
            }
            const double err = plainDecayTime(Em) / plainDecayTime(Et) - 1.0;
            // Bands 2 to 4 allow 5 % error and the others 10 %; a NaN error fails because the
            // comparison is negated.
            if (!(std::fabs(err) <= ((b >= 2 && b <= 4) ? 0.05 : 0.1))) failed = true;
        }
        if (!failed || m == 3) {
            out = lines;
            return m;
        }
    }
    return 3;
}

struct Room {
    const char* name;
    double fs;
    CaseDef c;
    // Overrides the case's decay curve when set.
    DecayTarget T;   // empty: the case's own target
};

// Only size and the two decays are set; every other case field keeps its default.
CaseDef room(double w, double d, double h, double decay, double lowDecay) {
    CaseDef c;
    c.params.width = w;
    c.params.depth = d;
    c.params.height = h;
    c.params.decay = decay;
    c.lowDecay = lowDecay;
    return c;
}

// Lets gtest print a room by its name.
void PrintTo(const Room& r, std::ostream* os) { *os << r.name; }

// One test per room, so that the slowest readings run side by side.
class DesignS1SlowRooms : public ::testing::TestWithParam<Room> {};

TEST_P(DesignS1SlowRooms, ShortcutsGiveTheBitsOfThePlainReading) {
    const Room& r = GetParam();
    const CaseDef& c = r.c;
    const DecayTarget T = r.T ? r.T : DecayTarget([c](double f) { return tEff(f, c.params.decay, c.lowDecay, c.materialOffset); });
    // Delays come from the room's size and decay, as the library makes them.
    const std::vector<std::int32_t> delays = att::makeDelays(r.fs, {c.params.width, c.params.depth, c.params.height}, c.params.decay, 0.15);
    std::vector<att::LineFit> plainLines, lines;
    detail::CheckLog plainLog, log;
    const std::int32_t plain = plainChooseHfT(delays, r.fs, T, plainLines, plainLog);
    EXPECT_EQ(detail::chooseHfTLogged(delays, r.fs, T, &lines, &log), plain);
    EXPECT_TRUE(testing::sameFits(lines, plainLines));
    // The same checks, except that three cuts are never checked.
    plainLog.erase(std::remove_if(plainLog.begin(), plainLog.end(), [](const auto& p) { return p.first == 3; }), plainLog.end());
    EXPECT_EQ(log, plainLog);
    // designS1 with the same target must reach the same cut count and fits.
    const DesignC d = designS1(c.params, r.fs, T, 20261019);
    EXPECT_EQ(d.order, plain);
    EXPECT_TRUE(testing::sameFits(d.lines, plainLines));
}

INSTANTIATE_TEST_SUITE_P(
    Rooms, DesignS1SlowRooms,
    ::testing::Values(Room{"default room 48 kHz", 48000.0, CaseDef{}, {}}, Room{"default room 44.1 kHz", 44100.0, CaseDef{}, {}},
                    Room{"default room 96 kHz", 96000.0, CaseDef{}, {}},
                    Room{"small bright room", 48000.0, room(3.0, 4.0, 2.5, 0.3, 1.0), {}},
                    Room{"unreachable target", 48000.0, CaseDef{}, [](double f) { return f < 20.0 ? 0.05 : 1.0; }},
                    Room{"8 s extreme", 48000.0, room(20.0, 25.0, 10.0, 8.0, 2.0), {}}),
    [](const ::testing::TestParamInfo<Room>& room) {
        std::string name;
        // Characters that are not alphanumeric become '_': "default room 44.1 kHz" becomes
        // default_room_44_1_kHz.
        for (const char* ch = room.param.name; *ch != 0; ++ch)
            name += std::isalnum(static_cast<unsigned char>(*ch)) ? *ch : '_';
        return name;
    });

TEST(DesignS1Slow, ExtremeRoomDelaysAndCuts) {
    const CaseDef c = room(20.0, 25.0, 10.0, 8.0, 2.0);
    const DesignC d = designS1(c.params, 48000.0, [c](double f) { return tEff(f, c.params.decay, c.lowDecay, c.materialOffset); }, 20261019);
    EXPECT_EQ(d.delays, (std::vector<std::int32_t>{1965, 2114, 2273, 2447, 2633, 2833, 3049, 3281, 3529, 3797, 4087, 4397, 4733, 5093,
                                                   5477, 5893}));
    EXPECT_EQ(d.maxDelayMs, 123);   // ceil(5893 / 48)
    // This room needs all three cuts.
    EXPECT_EQ(d.order, 3);
}

} // namespace
} // namespace qv::rvb::room::design::cp
