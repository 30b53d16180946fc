// The late tail's figures (LateTailFigures.h) for every room of TailCases.h at 48 and 96 kHz,
// beside the figures the reference table holds for the same room and rate: the whitened tail
// autocorrelation peak per output, the late interaural cross-correlation, the wet energy and
// left/right balance, the largest change of an octave band's T30, and whether the early and
// direct streams still give their reference bits.
//
//   late_tail_report               the table
//   late_tail_report --reference   the current figures as rows of LateTailReference.h

#include "LateTailFigures.h"
#include "LateTailReference.h"
#include "TailCases.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace ts = qv::rvb::test;

void printRow(std::string const& name, double fs, ts::TailFigures const& f) {
    std::printf("    {\"%s\", %.0f, {{%.6f, %.6f}, {%.4f, %.4f}, %.6f, %.6f, %.6f, {", name.c_str(), fs, f.peak[0], f.peak[1],
                f.peakLagMs[0], f.peakLagMs[1], f.iacc, f.energyDb, f.balanceDb);
    for (int b = 0; b < ts::kTailOctaves; ++b) std::printf("%s%.6f", b ? ", " : "", f.t30[b]);
    std::printf("}, 0x%016llxull, 0x%016llxull}},\n", static_cast<unsigned long long>(f.earlyHash),
                static_cast<unsigned long long>(f.directHash));
}

// Largest relative change of an octave band's T30.
double worstT30Change(ts::TailFigures const& now, ts::TailFigures const& was) {
    double worst = 0.0;
    for (int b = 0; b < ts::kTailOctaves; ++b) worst = std::max(worst, std::abs(now.t30[b] / was.t30[b] - 1.0));
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    bool const reference = argc > 1 && std::strcmp(argv[1], "--reference") == 0;
    if (!reference) {
        std::printf("%-24s %6s | %-23s %-23s | %-13s | %-15s | %-15s | %6s | %s\n", "room", "kHz", "peak L (lag ms)",
                    "peak R (lag ms)", "IACC late", "energy dB", "balance dB", "T30 d", "early/direct bits");
    }
    for (double fs : {48000.0, 96000.0}) {
        // Rooms already measured at this rate (the presets' mix variants design the same room).
        std::vector<std::pair<qv::room::DesignInputs, ts::TailFigures>> done;
        for (ts::TailCase const& c : ts::tailCases()) {
            auto const t0 = std::chrono::steady_clock::now();
            auto const seen = std::find_if(done.begin(), done.end(), [&](auto const& d) { return d.first == c.design; });
            ts::TailFigures const f = seen != done.end() ? seen->second : ts::measureTail(c.design, fs);
            if (seen == done.end()) done.emplace_back(c.design, f);
            double const seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (reference) {
                printRow(c.name, fs, f);
                continue;
            }
            ts::TailFigures const* was = ts::figuresFor(ts::tailReference(), c.name, fs);
            if (was == nullptr) {
                std::printf("%-24s %6.1f | %.3f (%6.2f)  %.3f (%6.2f) | %.3f | %7.2f | %+6.2f | (no reference)\n", c.name.c_str(),
                            fs / 1000, f.peak[0], f.peakLagMs[0], f.peak[1], f.peakLagMs[1], f.iacc, f.energyDb, f.balanceDb);
                continue;
            }
            bool const same = f.earlyHash == was->earlyHash && f.directHash == was->directHash;
            std::printf("%-24s %6.1f | %.3f->%.3f (%6.2f) %.3f->%.3f (%6.2f) | %.3f->%.3f | %7.2f->%7.2f | %+6.2f->%+6.2f | "
                        "%5.2f%% | %s  [%.1f s]\n",
                        c.name.c_str(), fs / 1000, was->peak[0], f.peak[0], f.peakLagMs[0], was->peak[1], f.peak[1],
                        f.peakLagMs[1], was->iacc, f.iacc, was->energyDb, f.energyDb, was->balanceDb, f.balanceDb,
                        100.0 * worstT30Change(f, *was), same ? "same" : "CHANGED", seconds);
        }
    }
    return 0;
}
