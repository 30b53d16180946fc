#pragma once
// The late plan of one room at one rate: the stage-1 network, up to four input taps with their
// weights, the input and bridge equalisers fitted against the scene decay model, the predicted
// late envelopes and the bridge's missing energy. Everything the design driver packs into the
// late block, plus the fit's own record.

#include "qv/design/cp/CaseDef.h"
#include "qv/design/cp/DesignC.h"
#include "qv/design/sb/BandEq.h"
#include "qv/design/sb/SceneModel.h"

#include <array>
#include <cstdint>
#include <vector>

namespace qv::rvb::room::design {
namespace voicing {

inline constexpr std::int32_t kRowM[4] = {3, 7, 9, 13};    // network rows of the taps' mid signals
inline constexpr std::int32_t kRowS[4] = {6, 11, 12, 14};  // and of their side signals

} // namespace voicing

namespace cp {

class S1Cache;

struct S1Opts {
    double fs = 48000.0;
    std::array<double, 9> residDb{};              // per-band corrections, dB; 7 and 8 unused
    S1Cache* cache = nullptr;                     // null: compute every stage directly
    const std::array<double, 4>* tapWeights48 = nullptr;   // reuse these weights instead of fitting
};

using Band9 = std::array<double, 9>;
using Oct7 = std::array<double, 7>;

struct S1Plan {
    double fs = 0.0;
    double predelayMs = 0.0;
    DesignC design{};
    std::int32_t tapCount = 0;
    std::array<double, 4> tapMs{};
    std::array<double, 4> tapGain{};
    std::array<double, 4> tapWeight{};
    std::array<double, 4> tapPos{};
    std::array<std::int32_t, 4> tapSign{};
    std::array<std::int32_t, 4> rowM{};
    std::array<std::int32_t, 4> rowS{};
    std::int64_t predelayPos = 0;
    double tapFromMs = 0.0;   // earliest second-order reflection
    double tapToMs = 0.0;     // latest reflection
    std::int32_t fitFromMs = 0;
    std::int32_t spanStartMs = 0;
    std::int32_t tailFromMs = 0;
    std::int32_t lenMs = 0;
    std::array<std::int32_t, 7> spanEndMs{};
    bool earlyCovers = false;
    double lateScale = 1.0;
    double fitSlack = 0.0;
    double fitFloor = 0.0;
    double fitCapped = 0.0;
    std::int32_t fitRows = 0;
    std::int32_t fitIters = 0;
    Band9 bandNorm{};
    Band9 residGain{};
    Band9 targetLate{};
    Band9 predLate{};
    Band9 realM{};
    Band9 realS{};
    Band9 gainM{};
    Band9 gainS{};
    std::int32_t eqPasses = 0;
    std::int32_t flooredM = 0;
    std::int32_t flooredS = 0;
    Oct7 coh{};
    double eqErrDb = 0.0;
    std::vector<sb::Biq> eqM;
    std::vector<sb::Biq> eqS;
    std::array<std::vector<double>, 9> lateEnv;
    std::array<std::array<double, 4>, 9> tailEnergy{};   // [band][tap]
    double bridgeSlackMs = 0.0;
    bool leanFiller = false;
    std::int32_t bridgeFromMs = 0;
    std::int32_t bridgeToMs = 0;
    std::array<std::vector<double>, 3> bridgeResid;
    std::vector<sb::Biq> bridgeEqM;
    std::vector<sb::Biq> bridgeEqS;
};

// Throws std::runtime_error "non-integer predelay at fs" when the predelay is not a whole number
// of samples at a whole-kilohertz rate that is a multiple of 48 kHz (at other whole-kilohertz
// rates it is rounded to whole samples), and whatever the stage-1 design and the unit-response
// measurement throw.
S1Plan designPlan(const sb::SceneModel& model, const CaseDef& caseDef, const S1Opts& opts);

} // namespace cp
} // namespace qv::rvb::room::design
