#include "LateTailFigures.h"

#include "qv/engine/CaseFor.h"
#include "qv/design/ScopedFlushDenormals.h"
#include "qv/design/DesignRoom.h"
#include "qv/design/DesignTail.h"
#include "qv/engine/DirectStream.h"
#include "qv/engine/EarlyStream.h"
#include "qv/engine/RoomEngine.h"
#include "qv/design/a1/RealFft.h"
#include "qv/design/a1/SignalHelpers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace qv::rvb::test {
namespace {

namespace a1 = room::design::a1;
using Signal = std::vector<double>;

struct Stereo {
    std::vector<float> l, r;
};

constexpr int kSpan = 128;
// The band in which the tail's autocorrelation is read: where the tail carries its colour at
// every rate (the top octave fades within the first second of a long tail, and above 24 kHz there
// is nothing to hear).
constexpr double kLowestHz = 50.0;
constexpr double kHighestHz = 10000.0;

std::size_t samples(double seconds, double fs) { return static_cast<std::size_t>(std::lround(seconds * fs)); }

std::uint64_t fnv(std::uint64_t h, std::vector<float> const& x) {
    for (float v : x) {
        std::uint32_t b = 0;
        std::memcpy(&b, &v, sizeof b);
        for (int k = 0; k < 4; ++k) {
            h ^= (b >> (8 * k)) & 0xffu;
            h *= 1099511628211ull;
        }
    }
    return h;
}

std::uint64_t fnv(Stereo const& s) { return fnv(fnv(14695981039346656037ull, s.l), s.r); }

// A unit impulse into both inputs, n samples rounded up to whole spans.
Stereo impulse(std::size_t n) {
    n = (n + kSpan - 1) / kSpan * kSpan;
    Stereo s{std::vector<float>(n, 0.0f), std::vector<float>(n, 0.0f)};
    s.l[0] = s.r[0] = 1.0f;
    return s;
}

// The wet response to a unit impulse into the left input and `right` into the right one.
Stereo wetResponse(room::RoomDesignRT const& record, float right) {
    auto e = std::make_unique<room::RoomEngine>();
    e->prepare(record.fs, room::RoomLimits{});
    if (!e->loadDesign(record)) throw std::runtime_error("the engine refused the design");
    qv::room::OutputInputs all;
    all.mixPct = 100.0;
    e->setOutput(qv::room::outputFor(all), true);
    Stereo in = impulse(samples(room::tailSeconds(record) + 0.1, record.fs));
    in.r[0] = right;
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    for (std::size_t t = 0; t < in.l.size(); t += 512) {
        auto const n = static_cast<int>(std::min<std::size_t>(512, in.l.size() - t));
        e->run(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, n);
    }
    return out;
}

// The early and the direct stream, each alone, as the engine runs them (whole spans, flushed).
std::uint64_t earlyAlone(room::RoomDesignRT const& record) {
    ScopedFlushDenormals const ftz;
    room::RoomLimits const limits;
    auto s = std::make_unique<room::EarlyStream>();
    s->prepare(record.fs, limits.earlyMaxDelayS, limits.earlyMaxScatterS);
    if (!s->load(record.early)) throw std::runtime_error("the early stream refused the design");
    Stereo const in = impulse(samples(limits.earlyMaxDelayS + 0.1, record.fs));
    Stereo out{std::vector<float>(in.l.size(), 0.0f), std::vector<float>(in.l.size(), 0.0f)};
    for (std::size_t t = 0; t < in.l.size(); t += kSpan)
        s->process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, kSpan, true);
    return fnv(out);
}

std::uint64_t directAlone(room::RoomDesignRT const& record) {
    ScopedFlushDenormals const ftz;
    room::RoomLimits const limits;
    auto s = std::make_unique<room::DirectStream>();
    s->prepare(record.fs, limits.directMaxDelayS);
    if (!s->load(record.direct)) throw std::runtime_error("the direct stream refused the design");
    Stereo const in = impulse(samples(limits.directMaxDelayS + 0.05, record.fs));
    Stereo out{std::vector<float>(in.l.size()), std::vector<float>(in.l.size())};
    for (std::size_t t = 0; t < in.l.size(); t += kSpan)
        s->process(in.l.data() + t, in.r.data() + t, out.l.data() + t, out.r.data() + t, kSpan, true, true);
    return fnv(out);
}

// Energy from each sample to the end.
Signal backwardEnergy(Signal const& x) {
    Signal e(x.size() + 1, 0.0);
    for (std::size_t i = x.size(); i-- > 0;) e[i] = e[i + 1] + x[i] * x[i];
    return e;
}

// Divides out a running RMS over 20 ms (centred, shortened at the ends).
Signal flattened(Signal const& x, double fs) {
    std::size_t const half = samples(0.01, fs);
    Signal sum(x.size() + 1, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) sum[i + 1] = sum[i] + x[i] * x[i];
    Signal y(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        std::size_t const lo = i > half ? i - half : 0, hi = std::min(x.size(), i + half + 1);
        double const ms = (sum[hi] - sum[lo]) / static_cast<double>(hi - lo);
        y[i] = ms > 0.0 ? x[i] / std::sqrt(ms) : 0.0;
    }
    return y;
}

// Prediction error of a linear predictor over 0.67 ms (32 taps at 48 kHz) fitted to x by the
// autocorrelation method: removes the spectral colour and keeps any echo. A white floor 30 dB
// under the signal's power keeps the predictor from lifting what the tail hardly has.
Signal predictionError(Signal const& x, double fs) {
    auto const order = static_cast<std::size_t>(std::lround(32.0 * fs / 48000.0));
    std::vector<double> r(order + 1, 0.0);
    for (std::size_t k = 0; k <= order; ++k)
        for (std::size_t i = k; i < x.size(); ++i) r[k] += x[i] * x[i - k];
    r[0] *= 1.0 + 1e-3;
    std::vector<double> a(order + 1, 0.0), prev;
    a[0] = 1.0;
    double err = r[0];
    for (std::size_t m = 1; m <= order && err > 0.0; ++m) {
        double acc = r[m];
        for (std::size_t k = 1; k < m; ++k) acc += a[k] * r[m - k];
        double const refl = -acc / err;
        prev = a;
        for (std::size_t k = 1; k < m; ++k) a[k] = prev[k] + refl * prev[m - k];
        a[m] = refl;
        err *= 1.0 - refl * refl;
    }
    Signal e(x.size() > order ? x.size() - order : 0);
    for (std::size_t i = 0; i < e.size(); ++i) {
        double v = 0.0;
        for (std::size_t k = 0; k <= order; ++k) v += a[k] * x[i + order - k];
        e[i] = v;
    }
    return e;
}

// Largest |autocorrelation| (normalised by the energy) at lags lo..hi samples, and its lag in
// samples. Read at quarter-sample lags (the spectrum zero-padded), so that an echo whose delay
// falls between two samples, as it does after the lines' filters, is not split in two.
std::pair<double, double> autocorrelationPeak(Signal const& x, double fs, std::size_t lo, std::size_t hi) {
    constexpr std::size_t kFine = 4;
    a1::RealFft fft(a1::nextPow2(x.size() + hi + 1));
    std::fill(fft.time(), fft.time() + fft.size(), 0.0);
    std::copy(x.begin(), x.end(), fft.time());
    fft.forward();
    a1::RealFft fine(fft.size() * kFine);
    std::fill(fine.bins(), fine.bins() + fine.size() / 2 + 1, std::complex<double>{});
    double const binHz = fs / static_cast<double>(fft.size());
    for (std::size_t k = 0; k <= fft.size() / 2; ++k) {
        double const f = static_cast<double>(k) * binHz;
        if (f >= kLowestHz && f <= kHighestHz) fine.bins()[k] = std::norm(fft.bins()[k]);
    }
    fine.inverse();
    double const zero = fine.time()[0];
    std::pair<double, double> best{0.0, static_cast<double>(lo)};
    for (std::size_t j = lo * kFine; j <= hi * kFine && j < x.size() * kFine; ++j) {
        double const v = zero > 0.0 ? std::abs(fine.time()[j] / zero) : 0.0;
        if (v > best.first) best = {v, static_cast<double>(j) / kFine};
    }
    return best;
}

std::size_t onsetOf(Stereo const& h) {
    float peak = 0.0f;
    for (std::size_t i = 0; i < h.l.size(); ++i) peak = std::max({peak, std::abs(h.l[i]), std::abs(h.r[i])});
    for (std::size_t i = 0; i < h.l.size(); ++i)
        if (std::max(std::abs(h.l[i]), std::abs(h.r[i])) >= 0.01f * peak) return i;
    return 0;
}

std::pair<double, double> tailPeak(Signal const& h, std::size_t onset, double fs) {
    std::size_t const from = std::min(h.size(), onset + samples(0.05, fs));
    Signal const edc = backwardEnergy(h);
    std::size_t to = from;
    while (to < h.size() && edc[to] > 1e-4 * edc[from]) ++to;
    Signal const e = predictionError(flattened(Signal(h.begin() + static_cast<std::ptrdiff_t>(from), h.begin() + static_cast<std::ptrdiff_t>(to)), fs), fs);
    auto const [peak, lag] = autocorrelationPeak(e, fs, samples(0.001, fs), samples(0.1, fs));
    return {peak, 1000.0 * lag / fs};
}

double lateCrossCorrelation(Signal const& l, Signal const& r, std::size_t onset, double fs) {
    std::size_t const from = std::min(l.size(), onset + samples(0.08, fs));
    auto const reach = static_cast<std::ptrdiff_t>(samples(0.001, fs));
    auto const n = static_cast<std::ptrdiff_t>(l.size());
    double el = 0.0, er = 0.0;
    for (auto i = static_cast<std::ptrdiff_t>(from); i < n; ++i) {
        el += l[i] * l[i];
        er += r[i] * r[i];
    }
    if (!(el > 0.0 && er > 0.0)) return 0.0;
    double worst = 0.0;
    for (std::ptrdiff_t lag = -reach; lag <= reach; ++lag) {
        double c = 0.0;
        for (auto i = static_cast<std::ptrdiff_t>(from); i < n; ++i) {
            std::ptrdiff_t const j = i + lag;
            if (j >= static_cast<std::ptrdiff_t>(from) && j < n) c += l[i] * r[j];
        }
        worst = std::max(worst, std::abs(c) / std::sqrt(el * er));
    }
    return worst;
}

// Decay time from a straight-line fit to the backward-integrated energy between -5 and -35 dB;
// NaN when it never gets there.
double t30(Signal const& energy, double fs) {
    Signal edc(energy.size() + 1, 0.0);
    for (std::size_t i = energy.size(); i-- > 0;) edc[i] = edc[i + 1] + energy[i];
    if (!(edc[0] > 0.0)) return std::nan("");
    double n = 0.0, st = 0.0, sy = 0.0, stt = 0.0, sty = 0.0;
    bool ended = false;
    for (std::size_t i = 0; i < energy.size(); ++i) {
        double const db = 10.0 * std::log10(std::max(edc[i], 1e-300) / edc[0]);
        if (db > -5.0) continue;
        if (db < -35.0) {
            ended = true;
            break;
        }
        double const t = static_cast<double>(i) / fs;
        n += 1.0;
        st += t;
        sy += db;
        stt += t * t;
        sty += t * db;
    }
    if (!ended || n < 3.0) return std::nan("");
    double const slope = (n * sty - st * sy) / (n * stt - st * st);
    return -60.0 / slope;
}

// The octave band's energy over the given responses, sample by sample.
Signal bandEnergy(std::vector<std::vector<float> const*> const& responses, double fc, double fs) {
    std::vector<a1::Biquad> const band = a1::bandFilter(fc, 0.5, fs);
    Signal sum(responses.front()->size(), 0.0);
    for (std::vector<float> const* h : responses) {
        Signal const y = a1::filt(band, Signal(h->begin(), h->end()));
        for (std::size_t i = 0; i < y.size(); ++i) sum[i] += y[i] * y[i];
    }
    return sum;
}

} // namespace

TailFigures measureTail(room::RoomDesignRT const& record) {
    double const fs = record.fs;
    TailFigures f;
    f.earlyHash = earlyAlone(record);
    f.directHash = directAlone(record);

    Stereo const h = wetResponse(record, 1.0f);
    std::size_t const onset = onsetOf(h);
    Signal const l(h.l.begin(), h.l.end()), r(h.r.begin(), h.r.end());
    Signal const* out[2] = {&l, &r};
    double energy[2] = {};
    for (int c = 0; c < 2; ++c) {
        auto const [peak, lagMs] = tailPeak(*out[c], onset, fs);
        f.peak[c] = peak;
        f.peakLagMs[c] = lagMs;
        for (double v : *out[c]) energy[c] += v * v;
    }
    // The decay from the room's mid and side excitation at both outputs together, so that one
    // response's beating between modes does not move it.
    Stereo const side = wetResponse(record, -1.0f);
    for (int b = 0; b < kTailOctaves; ++b)
        f.t30[b] = t30(bandEnergy({&h.l, &h.r, &side.l, &side.r}, 125.0 * std::exp2(b), fs), fs);
    f.energyDb = 10.0 * std::log10(energy[0] + energy[1]);
    f.balanceDb = 10.0 * std::log10(energy[0] / energy[1]);
    f.iacc = lateCrossCorrelation(l, r, onset, fs);
    return f;
}

TailFigures measureTail(qv::room::DesignInputs const& design, double fs) {
    auto record = std::make_unique<room::RoomDesignRT>();
    std::string err;
    if (!room::designRoom(qv::room::caseFor(design), fs, *record, &err)) throw std::runtime_error("design refused: " + err);
    return measureTail(*record);
}

} // namespace qv::rvb::test
