/*
 * Builds lossless DesignC records for the late-network tests and compares designs field by field.
 * losslessDesign fills the delays, both rates and the seed, then derives minDelay and maxDelayMs
 * from the delays; roomDesign gets its delays from att::makeDelays and passes them through it.
 * weightedBins is a binning callback: it sums squared samples into fixed-length bins and copies
 * them into every band, scaled by the band's number. sameBits, sameFit, sameFits and sameDesign
 * compare doubles by bit pattern, so identical NaNs match and 0.0 differs from -0.0.
 */
#pragma once
// Lossless stage-1 designs (delays only, no line fits) and a plain band split for the late
// network tests.

#include "qv/design/att/Delays.h"
#include "qv/design/cp/DesignC.h"
#include "qv/design/cp/UnitResp.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qv::rvb::room::design::testing {

// Lines, injection and order stay default-constructed. minDelay and maxDelayMs are only set when
// there is at least one delay. maxDelayMs rounds the longest delay up to whole milliseconds: a
// longest delay of 760 samples at 48000 Hz gives 15.83 ms, which becomes 16.
inline cp::DesignC losslessDesign(std::vector<std::int32_t> delays, double fs, std::uint32_t seed = 20261019) {
    cp::DesignC d;
    d.delays = std::move(delays);
    d.fs = d.designFs = fs;
    d.seed = seed;
    if (!d.delays.empty()) {
        d.minDelay = *std::min_element(d.delays.begin(), d.delays.end());
        d.maxDelayMs = static_cast<std::int32_t>(std::ceil(*std::max_element(d.delays.begin(), d.delays.end()) * 1000.0 / fs));
    }
    return d;
}

inline cp::DesignC roomDesign(double fs, att::RoomDims dims, double decay) {
    return losslessDesign(att::makeDelays(fs, dims, decay, 0.15), fs);
}

// Energy per bin of the whole signal, put into band b with weight b + 1 so that band mix-ups show.
inline std::array<std::vector<double>, cp::kUnitBands> weightedBins(const std::vector<double>& x, double binS,
                                                                   std::int64_t start, std::int32_t B) {
    std::vector<double> e(static_cast<std::size_t>(B), 0.0);
    // The bin length in samples is counted at 48 kHz whatever rate the signal had, and it is at
    // least 1 sample; binS = 0.001 gives 48 samples per bin.
    const std::int64_t L = std::max<std::int64_t>(std::lround(binS * 48000.0), 1);
    // Bins are counted from start. Samples before index 0, which occur when start is negative, are
    // skipped, and the loop stops at the first sample whose bin is B or more.
    for (std::int64_t i = std::max<std::int64_t>(start, 0); i < static_cast<std::int64_t>(x.size()); ++i) {
        const std::int64_t q = (i - start) / L;
        if (q >= B) break;
        e[static_cast<std::size_t>(q)] += x[static_cast<std::size_t>(i)] * x[static_cast<std::size_t>(i)];
    }
    std::array<std::vector<double>, cp::kUnitBands> out;
    // Band b gets its own copy of the bin energies, scaled by b + 1, so band 2 holds three times
    // band 0.
    for (std::size_t b = 0; b < out.size(); ++b) {
        out[b] = e;
        for (double& v : out[b]) v *= static_cast<double>(b + 1);
    }
    return out;
}

inline bool sameBits(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

inline bool sameFit(const att::LineFit& a, const att::LineFit& b) {
    bool same = sameBits(a.offsetDb, b.offsetDb) && sameBits(a.low.logFc, b.low.logFc) && sameBits(a.low.rootDb, b.low.rootDb) &&
                a.highCount == b.highCount && sameBits(a.cost, b.cost) && a.iterations == b.iterations;
    // Every entry of high is compared, including sections past highCount.
    for (std::size_t k = 0; k < a.high.size(); ++k)
        same = same && sameBits(a.high[k].logFc, b.high[k].logFc) && sameBits(a.high[k].rootDb, b.high[k].rootDb);
    return same;
}

inline bool sameFits(const std::vector<att::LineFit>& a, const std::vector<att::LineFit>& b) {
    // A size mismatch fails before any element is read.
    if (a.size() != b.size()) return false;
    for (std::size_t k = 0; k < a.size(); ++k)
        if (!sameFit(a[k], b[k])) return false;
    return true;
}

// Every field, doubles bit for bit.
inline bool sameDesign(const cp::DesignC& a, const cp::DesignC& b) {
    return a.delays == b.delays && a.injection == b.injection && sameFits(a.lines, b.lines) && a.order == b.order &&
           sameBits(a.fs, b.fs) && a.seed == b.seed && sameBits(a.designFs, b.designFs) && a.minDelay == b.minDelay &&
           a.maxDelayMs == b.maxDelayMs;
}

} // namespace qv::rvb::room::design::testing
