#include "qv/design/cp/UnitResp.h"

#include "FdnBatch.h"

#include "qv/design/DesignJobs.h"
#include "qv/design/DesignPool.h"
#include "qv/design/cp/IrTo48.h"
#include "qv/design/sb/ModelBands.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <stdexcept>

namespace qv::rvb::room::design::cp {
namespace {

struct RowOut {
    BandCurves curves;
    BandLevels levels{};
};

} // namespace

UnitResp measureUnit(const DesignC& design, const std::vector<std::int32_t>& rows, std::int32_t lengthMs,
                     BandEnergySplit bands) {
    if (lengthMs < 3 * design.maxDelayMs + 1100) throw std::runtime_error("unit-response length too short");
    UnitResp u;
    u.lengthMs = lengthMs;
    u.windowStartMs = 3 * design.maxDelayMs + 100;
    const auto n = static_cast<std::size_t>(std::ceil(lengthMs * design.designFs / 1000.0 - 1e-9));
    const auto bins = static_cast<std::size_t>(lengthMs);
    const auto w0 = static_cast<std::size_t>(u.windowStartMs);

    // One channel of a row: to 48 kHz, into the nine bands in 1-ms bins, smoothed (1/4, 1/2, 1/4),
    // and the mean over the level window.
    const auto finishChannel = [&](std::array<std::vector<float>, 2>& raw, RowOut& row, std::size_t ch) {
        std::vector<double> resp(raw[ch].begin(), raw[ch].end());
        std::vector<float>().swap(raw[ch]);
        // At 48 kHz the conversion would return a copy of the response itself.
        if (std::lround(design.designFs) != 48000) resp = irTo48(resp, design.designFs, 0);
        const std::array<std::vector<double>, kUnitBands> e = bands(resp, 0.001, 0, lengthMs);
        for (std::size_t b = 0; b < kUnitBands; ++b) {
            const std::vector<double>& eb = e[b];
            std::vector<double>& c = row.curves[ch][b];
            c.resize(bins);
            for (std::size_t m = 0; m < bins; ++m) {
                const double prev = m > 0 ? eb[m - 1] : 0.0;
                const double next = m + 1 < bins ? eb[m + 1] : 0.0;
                c[m] = 0.25 * prev + 0.5 * eb[m] + 0.25 * next;
            }
            double sum = 0.0;
            for (std::size_t m = w0; m < w0 + 1000; ++m) sum += c[m];
            row.levels[ch][b] = sum / 1000.0;
        }
    };

    // Rows are simulated a few at a time, side by side (each exactly as FdnC would alone), and
    // finished before the next few start, which bounds the raw responses held at once. The
    // channels of a batch are finished as a section of their own: the finishing costs more than
    // the simulation. One batch holds every row the plan measures; with helper threads it is
    // split in two, whose simulations (the serial part) then run side by side.
    const DesignPool* const pool = DesignPool::current();
    const std::size_t perBatch = pool && pool->threads() > 1 ? kSideBySideRows / 2 : kSideBySideRows;
    std::vector<RowOut> out(rows.size());
    const std::size_t batches = (rows.size() + perBatch - 1) / perBatch;
    runSection(static_cast<std::int32_t>(batches), [&](std::int32_t job) {
        const std::size_t j0 = static_cast<std::size_t>(job) * perBatch;
        const std::size_t j1 = std::min(rows.size(), j0 + perBatch);
        const std::vector<std::int32_t> batch(rows.begin() + static_cast<std::ptrdiff_t>(j0), rows.begin() + static_cast<std::ptrdiff_t>(j1));
        std::vector<std::array<std::vector<float>, 2>> raw = simulateRows(design, batch, n);
        runSection(static_cast<std::int32_t>(2 * (j1 - j0)), [&](std::int32_t k) {
            const auto j = j0 + static_cast<std::size_t>(k) / 2;
            finishChannel(raw[j - j0], out[j], static_cast<std::size_t>(k) % 2);
        });
    });
    for (std::size_t j = 0; j < rows.size(); ++j) {
        u.curves[rows[j]] = std::move(out[j].curves);
        u.levels[rows[j]] = out[j].levels;
    }
    return u;
}

UnitResp measureUnit(const DesignC& design, const std::vector<std::int32_t>& rows, std::int32_t lengthMs) {
    return measureUnit(design, rows, lengthMs, &sb::maskEnergyBins);
}

} // namespace qv::rvb::room::design::cp
