/*
 * Memoises four results of the late design: designs, unit responses, coherence targets and decay
 * envelopes. Each is kept in its own list keyed by a small struct, and all lists sit behind one
 * mutex. Doubles in keys compare by bit pattern, so 0.0 and -0.0 are different keys and a NaN
 * matches an identical NaN. A unit response whose design lacks 16 delays, or an envelope whose
 * design lacks 16 delays and 16 lines, is computed on each call and not stored.
 */
#include "qv/design/cp/S1Cache.h"

#include "qv/design/cp/Coherence.h"
#include "qv/design/sb/ModelBands.h"

#include <bit>
#include <cstring>

namespace qv::rvb::room::design::cp {
namespace {

// Bitwise equality, so keys match only when built from identical bits, not merely equal values.
bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }

} // namespace

bool S1Cache::DKey::operator==(const DKey& o) const {
    return same(fs, o.fs) && same(width, o.width) && same(depth, o.depth) && same(height, o.height) && same(decay, o.decay) &&
           same(lowDecay, o.lowDecay) && same(materialOffset, o.materialOffset) && version == o.version;
}

bool S1Cache::UKey::operator==(const UKey& o) const {
    // The delays are compared as the raw bytes of the key's fixed array; unitKey copies at most
    // that many from the design.
    return same(fs, o.fs) && std::memcmp(delays.data(), o.delays.data(), sizeof delays) == 0 && seed == o.seed &&
           lengthMs == o.lengthMs;
}

bool S1Cache::CKey::operator==(const CKey& o) const {
    // A count mismatch settles it, so capsule lists of different sizes never share a key.
    if (count != o.count) return false;
    for (std::size_t i = 0; i < v.size(); ++i)
        if (!same(v[i], o.v[i])) return false;
    return true;
}

bool S1Cache::EKey::operator==(const EKey& o) const {
    if (!same(fs, o.fs) || std::memcmp(delays.data(), o.delays.data(), sizeof delays) != 0) return false;
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (!same(lines[i], o.lines[i])) return false;
    return true;
}

S1Cache::DKey S1Cache::designKey(const CaseDef& c, double fs) {
    DKey k;
    k.fs = fs;
    k.width = c.params.width;
    k.depth = c.params.depth;
    k.height = c.params.height;
    k.decay = c.params.decay;
    k.lowDecay = c.lowDecay;
    k.materialOffset = c.materialOffset;
    return k;
}

S1Cache::UKey S1Cache::unitKey(const DesignC& d, std::int32_t lengthMs) {
    UKey k;
    k.fs = d.designFs;
    for (std::size_t i = 0; i < k.delays.size() && i < d.delays.size(); ++i) k.delays[i] = d.delays[i];
    k.seed = d.seed;
    k.lengthMs = lengthMs;
    return k;
}

S1Cache::CKey S1Cache::coherenceKey(const std::vector<a1::Cap>& caps) {
    CKey k;
    k.count = static_cast<std::int32_t>(caps.size());
    if (caps.size() >= 2) {
        const a1::Cap& a = caps[0];
        const a1::Cap& b = caps[1];
        // Position enters as b minus a, so moving both capsules together gives the same key; only
        // the first two capsules are read.
        k.v = {b.pos[0] - a.pos[0], b.pos[1] - a.pos[1], b.pos[2] - a.pos[2], a.dir[0], a.dir[1], a.dir[2], a.omni, a.fig8,
               b.dir[0], b.dir[1], b.dir[2], b.omni, b.fig8};
    }
    return k;
}

S1Cache::EKey S1Cache::envelopeKey(const DesignC& d) {
    EKey k;
    k.fs = d.fs;
    for (std::size_t i = 0; i < k.delays.size() && i < d.delays.size(); ++i) k.delays[i] = d.delays[i];
    // Each of up to 16 lines fills ten slots: offset, the low section's cutoff and root level,
    // three high sections, then their count.
    for (std::size_t i = 0; i < 16 && i < d.lines.size(); ++i) {
        const att::LineFit& l = d.lines[i];
        double* v = k.lines.data() + 10 * i;
        v[0] = l.offsetDb;
        v[1] = l.low.logFc;
        v[2] = l.low.rootDb;
        for (std::size_t h = 0; h < 3; ++h) {
            v[3 + 2 * h] = l.high[h].logFc;
            v[4 + 2 * h] = l.high[h].rootDb;
        }
        // The count goes in as a number; unused high sections are compared too, which only makes
        // equal keys rarer, never wrong.
        v[9] = static_cast<double>(l.highCount);
    }
    return k;
}

// Search under the lock; on a miss compute unlocked and insert in front without searching again
// (two threads missing together both insert; the values are equal). A throwing computation
// leaves the list unchanged.
template <typename List, typename Key, typename Compute>
auto S1Cache::lookup(List& list, const Key& key, Compute&& compute) {
    {
        std::lock_guard lock(mutex_);
        if (auto hit = list.take(key)) return *hit;
    }
    // Computed with the lock released, so other lookups proceed while a long computation runs.
    auto value = compute();
    std::lock_guard lock(mutex_);
    list.insert(key, value);
    return value;
}

std::shared_ptr<const DesignC> S1Cache::designFor(const DKey& key, const std::function<DesignC()>& compute) {
    return lookup(designs_, key, [&] { return std::shared_ptr<const DesignC>(std::make_shared<const DesignC>(compute())); });
}

std::shared_ptr<const UnitResp> S1Cache::unit(const DesignC& design, std::int32_t lengthMs, BandEnergySplit bands) {
    const auto compute = [&] { return std::shared_ptr<const UnitResp>(std::make_shared<const UnitResp>(measureUnit(design, unitRows(), lengthMs, bands))); };
    // Designs with any other number of delays are measured on every call and bypass the list.
    if (design.delays.size() != 16) return compute();
    return lookup(units_, unitKey(design, lengthMs), compute);
}

std::shared_ptr<const DesignC> S1Cache::design(const CaseDef& caseDef, double fs, const DecayTarget& decayAt) {
    return designFor(designKey(caseDef, fs), [&] { return designS1(caseDef.params, fs, decayAt, 20261019); });
}

std::shared_ptr<const UnitResp> S1Cache::unit(const DesignC& design, std::int32_t lengthMs) {
    return unit(design, lengthMs, &sb::maskEnergyBins);
}

std::array<double, 7> S1Cache::coherence(const std::vector<a1::Cap>& caps) {
    return lookup(coherences_, coherenceKey(caps), [&] { return cohTargets(caps); });
}

std::shared_ptr<const S1Cache::DecayEnvelopes> S1Cache::envelopes(const DesignC& design, std::int32_t length,
                                                                   const EnvelopeCompute& compute) {
    const auto make = [&] { return std::shared_ptr<const DecayEnvelopes>(std::make_shared<const DecayEnvelopes>(compute(length))); };
    // Any other delay or line count skips the key and computes fresh.
    if (design.delays.size() != 16 || design.lines.size() != 16) return make();
    const EKey key = envelopeKey(design);
    {
        std::lock_guard lock(mutex_);
        // A stored set serves any request no longer than its own length. A longer request
        // recomputes and replaces it, so the entry's length follows the longest request seen.
        if (auto hit = envelopes_.take(key); hit && (*hit)->length >= length) return *hit;
    }
    auto value = make();
    std::lock_guard lock(mutex_);
    envelopes_.replace(key, value);
    return value;
}

void S1Cache::clear() {
    // Drops every list under the lock; shared pointers already handed out stay valid.
    std::lock_guard lock(mutex_);
    designs_.clear();
    units_.clear();
    coherences_.clear();
    envelopes_.clear();
}

std::vector<S1Cache::DKey> S1Cache::designKeys() const {
    // Returns a copy of the keys taken under the lock, so callers can inspect what is cached.
    std::lock_guard lock(mutex_);
    return designs_.keys();
}

std::vector<S1Cache::UKey> S1Cache::unitKeys() const {
    std::lock_guard lock(mutex_);
    return units_.keys();
}

std::vector<S1Cache::CKey> S1Cache::coherenceKeys() const {
    std::lock_guard lock(mutex_);
    return coherences_.keys();
}

} // namespace qv::rvb::room::design::cp
