// The fast band checks against the reference over the design cases (factory rooms, the 8 s
// extreme, the long booth) at the host rates, one test per case.

#include "BandCheckAgreement.h"
#include "DesignCases.h"

#include "qv/design/att/Delays.h"
#include "qv/design/cp/SceneDecay.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <ostream>

namespace qv::rvb::room::design::testing {

void PrintTo(const NamedCase& c, std::ostream* os) { *os << c.name; }

namespace {

class ChooseHfTSlow : public ::testing::TestWithParam<NamedCase> {};

TEST_P(ChooseHfTSlow, FastChecksDecideAsTheReference) {
    const cp::CaseDef c = GetParam().c;
    const cp::DecayTarget T = [c](double f) { return cp::tEff(f, c.params.decay, c.lowDecay, c.materialOffset); };
    double worst = 0.0;
    for (double fs : {44100.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(::testing::Message() << fs << " Hz");
        const std::vector<std::int32_t> delays = att::makeDelays(fs, {c.params.width, c.params.depth, c.params.height}, c.params.decay, 0.15);
        worst = std::max(worst, expectFastChecksAgree(delays, fs, T));
    }
    RecordProperty("worstDecayDeviation", std::to_string(worst));
    std::printf("%s: largest relative deviation of a model decay time %.3g\n", GetParam().name.c_str(), worst);
}

INSTANTIATE_TEST_SUITE_P(DesignCases, ChooseHfTSlow, ::testing::ValuesIn(designCases()), [](const auto& p) {
    std::string name;
    for (char ch : p.param.name)
        if (std::isalnum(static_cast<unsigned char>(ch))) name += ch;
    return name;
});

} // namespace
} // namespace qv::rvb::room::design::testing
