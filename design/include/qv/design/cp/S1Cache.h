#pragma once
// Recent results of the late plan's costliest steps: stage-1 designs, the network's unit
// responses, a receiver's octave coherence targets and a network's band decay envelopes. Small
// most-recently-used lists under
// one mutex, which is held only to search, reorder, copy, insert and trim, never while a value is
// computed. A cached value always equals the direct computation for its key, so the cache changes
// speed only. Keys compare bitwise (0.0 and -0.0 differ; a NaN matches the same NaN).

#include "qv/design/a1/Frame.h"
#include "qv/design/cp/CaseDef.h"
#include "qv/design/cp/DesignC.h"
#include "qv/design/cp/DesignS1.h"
#include "qv/design/cp/MruList.h"
#include "qv/design/cp/UnitResp.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace qv::rvb::room::design::cp {

class S1Cache {
public:
    // The inputs of a stage-1 design and of the decay target its callers pass.
    struct DKey {
        double fs = 0.0;
        double width = 0.0, depth = 0.0, height = 0.0, decay = 0.0;
        double lowDecay = 0.0, materialOffset = 0.0;
        std::uint32_t version = 20261019;   // the polarity seed the designs get
        bool operator==(const DKey& o) const;
    };

    // What the lossless unit responses depend on.
    struct UKey {
        double fs = 0.0;
        std::array<std::int32_t, 16> delays{};
        std::uint32_t seed = 0;
        std::int32_t lengthMs = 0;
        bool operator==(const UKey& o) const;
    };

    // Only capsules 0 and 1 count, and only their relative position.
    struct CKey {
        std::int32_t count = 0;
        std::array<double, 13> v{};   // offset 1 - 0 (3), dir 0 (3), omni 0, fig8 0, dir 1 (3), omni 1, fig8 1
        bool operator==(const CKey& o) const;
    };

    // What a network's band decay envelopes depend on: its rate, delays and fitted line sections.
    struct EKey {
        double fs = 0.0;
        std::array<std::int32_t, 16> delays{};
        std::array<double, 16 * 10> lines{};   // per line: offset, low cut and three high cuts (corner, amount), count
        bool operator==(const EKey& o) const;
    };

    // Per model band, the envelope sum over the grid points of weight x mean power per pass x
    // exp(-kappa (k + 0.5) ms) for bins k = 0 .. length - 1. A bin does not depend on the length,
    // so a longer table serves shorter requests as its first bins.
    struct DecayEnvelopes {
        std::int32_t length = 0;
        std::array<std::vector<double>, 9> bands;
    };
    using EnvelopeCompute = std::function<DecayEnvelopes(std::int32_t length)>;

    static constexpr std::size_t kDesigns = 4;
    static constexpr std::size_t kUnits = 8;
    static constexpr std::size_t kCoherences = 8;
    static constexpr std::size_t kEnvelopes = 4;

    static DKey designKey(const CaseDef& caseDef, double fs);
    static UKey unitKey(const DesignC& design, std::int32_t lengthMs);
    static CKey coherenceKey(const std::vector<a1::Cap>& caps);
    static EKey envelopeKey(const DesignC& design);

    // The stage-1 design for key; on a miss `compute` (the stage-1 design of the key's inputs) runs
    // with no lock held and its result is inserted.
    std::shared_ptr<const DesignC> designFor(const DKey& key, const std::function<DesignC()>& compute);

    // designS1(caseDef.params, fs, decayAt, 20261019). decayAt must be the target the key's fields
    // determine (tEff of the case's decay, low-decay multiplier and material offset).
    std::shared_ptr<const DesignC> design(const CaseDef& caseDef, double fs, const DecayTarget& decayAt);

    // Unit responses of the rows {3, 6, 7, 9, 11, 12, 13, 14}. A design without exactly 16 delays
    // is never cached (its measurement fails).
    std::shared_ptr<const UnitResp> unit(const DesignC& design, std::int32_t lengthMs, BandEnergySplit bands);
    // The same with the band model's split (sb::maskEnergyBins).
    std::shared_ptr<const UnitResp> unit(const DesignC& design, std::int32_t lengthMs);

    // Octave coherence targets 125 Hz..8 kHz (cohTargets).
    std::array<double, 7> coherence(const std::vector<a1::Cap>& caps);

    // Decay envelopes of design with at least `length` bins: a cached table when one is long
    // enough, else compute(length), which is cached in place of a shorter one. A design without
    // exactly 16 delays and lines is never cached.
    std::shared_ptr<const DecayEnvelopes> envelopes(const DesignC& design, std::int32_t length, const EnvelopeCompute& compute);

    // Drops every entry; results still held by callers stay alive.
    void clear();

    // Keys in recency order, most recent first.
    std::vector<DKey> designKeys() const;
    std::vector<UKey> unitKeys() const;
    std::vector<CKey> coherenceKeys() const;

private:
    template <typename List, typename Key, typename Compute>
    auto lookup(List& list, const Key& key, Compute&& compute);

    mutable std::mutex mutex_;
    MruList<DKey, std::shared_ptr<const DesignC>, kDesigns> designs_;
    MruList<UKey, std::shared_ptr<const UnitResp>, kUnits> units_;
    MruList<CKey, std::array<double, 7>, kCoherences> coherences_;
    MruList<EKey, std::shared_ptr<const DecayEnvelopes>, kEnvelopes> envelopes_;
};

} // namespace qv::rvb::room::design::cp
