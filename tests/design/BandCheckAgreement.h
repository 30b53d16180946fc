#pragma once
// The band checks' fast model curves against the plain double ones for one network: every band's
// model decay time within a relative tolerance with one and two high cuts, every band's verdict
// the same, and so the same cut count, checks run and fits from chooseHfT. Returns the largest
// relative deviation of a model decay time.

#include "LateTestDesigns.h"
#include "cp/ChooseHfT.h"

#include "qv/design/ReferenceKernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace qv::rvb::room::design::testing {

inline constexpr double kBandDecayTolerance = 1e-6;

inline double expectFastChecksAgree(const std::vector<std::int32_t>& delays, double fs, const cp::DecayTarget& T) {
    double worst = 0.0;
    for (int m = 1; m <= 2; ++m) {
        const cp::detail::BandDecays fast = cp::detail::bandDecays(delays, fs, T, m, false);
        const cp::detail::BandDecays ref = cp::detail::bandDecays(delays, fs, T, m, true);
        for (int b = 0; b < 8; ++b) {
            const auto i = static_cast<std::size_t>(b);
            SCOPED_TRACE(::testing::Message() << "high cuts " << m << ", band " << b);
            EXPECT_TRUE(sameBits(fast.target[i], ref.target[i]));
            if (std::isnan(ref.model[i])) {
                EXPECT_TRUE(std::isnan(fast.model[i])) << fast.model[i];
            } else {
                const double dev = std::fabs(fast.model[i] / ref.model[i] - 1.0);
                worst = std::max(worst, dev);
                EXPECT_LE(dev, kBandDecayTolerance) << fast.model[i] << " vs " << ref.model[i];
            }
            EXPECT_EQ(cp::detail::bandPasses(b, fast.model[i], fast.target[i]), cp::detail::bandPasses(b, ref.model[i], ref.target[i]));
        }
    }
    std::vector<att::LineFit> lines, refLines;
    cp::detail::CheckLog log, refLog;
    const std::int32_t n = cp::detail::chooseHfTLogged(delays, fs, T, &lines, &log);
    std::int32_t refN = 0;
    {
        const ReferenceKernels reference;
        refN = cp::detail::chooseHfTLogged(delays, fs, T, &refLines, &refLog);
    }
    EXPECT_EQ(n, refN);
    EXPECT_EQ(log, refLog);
    EXPECT_TRUE(sameFits(lines, refLines));
    return worst;
}

} // namespace qv::rvb::room::design::testing
