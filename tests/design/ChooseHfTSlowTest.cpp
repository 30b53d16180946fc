// The fast band checks against the reference over the design cases (factory rooms, the 8 s
// extreme, the long booth) at the host rates.

#include "BandCheckAgreement.h"
#include "DesignCases.h"

#include "qv/rvb/room/design/att/Delays.h"
#include "qv/rvb/room/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace qv::rvb::room::design::testing {
namespace {

TEST(ChooseHfTSlow, FastChecksDecideAsTheReference) {
    double worst = 0.0;
    for (const NamedCase& nc : designCases()) {
        const cp::CaseDef c = nc.c;
        const cp::DecayTarget T = [c](double f) { return cp::tEff(f, c.params.decay, c.lowDecay, c.materialOffset); };
        for (double fs : {44100.0, 48000.0, 96000.0}) {
            SCOPED_TRACE(::testing::Message() << nc.name << ", " << fs << " Hz");
            const std::vector<std::int32_t> delays =
                att::makeDelays(fs, {c.params.width, c.params.depth, c.params.height}, c.params.decay, 0.15);
            worst = std::max(worst, expectFastChecksAgree(delays, fs, T));
        }
    }
    RecordProperty("worstDecayDeviation", std::to_string(worst));
    std::printf("largest relative deviation of a model decay time: %.3g\n", worst);
}

} // namespace
} // namespace qv::rvb::room::design::testing
