#include "qv/engine/EarlyStream.h"

#include "qv/engine/HealthySpan.h"
#include "qv/engine/ScatterChannel.h"
#include "qv/engine/EarlyStaticGroups.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

namespace qv::rvb::room {

namespace {

// Slack beyond the longest delay: one span plus the interpolation taps.
constexpr int kSlack = 136;
// Largest delay change per sample of a gliding lane (a pitch shift below 8 cents).
constexpr double kGlideRate = 0.0044;
constexpr float kTiny = 1e-30f;

// Third-order Lagrange weights for the samples at delays d+2, d+1, d, d-1 of a delay d + f.
std::array<float, 4> lagrangeWeights(double f) noexcept {
    return {static_cast<float>((f + 1.0) * f * (f - 1.0) / 6.0),
            static_cast<float>(-(f + 1.0) * f * (f - 2.0) / 2.0),
            static_cast<float>((f + 1.0) * (f - 1.0) * (f - 2.0) / 2.0),
            static_cast<float>(-f * (f - 1.0) * (f - 2.0) / 6.0)};
}

using V4 = EarlyStream::V4;

// Lanes by identity (key, output, input side), so that matching two sets of up to 192 lanes is
// linear rather than quadratic. Chains keep insertion order: the first entry is the first lane.
class LaneIndex {
public:
    static constexpr int kBuckets = 512;
    static constexpr int kCapacity = EarlyLoad::kMaxLanes;

    LaneIndex() noexcept { head_.fill(-1); }

    void add(std::uint32_t key, int capsule, int source, int payload) noexcept {
        if (count_ == kCapacity) return;
        int const e = count_++;
        entries_[e] = {key, static_cast<std::int16_t>(capsule), static_cast<std::int16_t>(source),
                       static_cast<std::int16_t>(payload), -1};
        int const b = bucket(key, capsule, source);
        if (head_[b] < 0) head_[b] = static_cast<std::int16_t>(e);
        else entries_[tail_[b]].next = static_cast<std::int16_t>(e);
        tail_[b] = static_cast<std::int16_t>(e);
    }

    // Calls f(payload) for every entry with this identity, in insertion order.
    template <class F>
    void forEach(std::uint32_t key, int capsule, int source, F&& f) const noexcept {
        for (int e = head_[bucket(key, capsule, source)]; e >= 0; e = entries_[e].next) {
            Entry const& x = entries_[e];
            if (x.key == key && x.capsule == capsule && x.source == source) {
                if (!f(static_cast<int>(x.payload))) return;
            }
        }
    }

private:
    struct Entry {
        std::uint32_t key;
        std::int16_t capsule, source, payload, next;
    };
    static int bucket(std::uint32_t key, int capsule, int source) noexcept {
        std::uint32_t h = key * 0x9E3779B1u ^ static_cast<std::uint32_t>(capsule * 2 + source) * 0x85EBCA77u;
        return static_cast<int>((h >> 16) & (kBuckets - 1));
    }
    // Only head_ needs a start value: a bucket's tail and an entry are read only once written.
    std::array<std::int16_t, kBuckets> head_;
    std::array<std::int16_t, kBuckets> tail_;
    std::array<Entry, kCapacity> entries_;
    int count_ = 0;
};

// Zeroes the states below kTiny in magnitude, the four at once.
void flushTiny(std::array<float, 4>& state) noexcept {
    using I4 = std::int32_t __attribute__((vector_size(16)));
    V4 x;
    std::memcpy(&x, state.data(), sizeof x);
    V4 const magnitude = reinterpret_cast<V4>(reinterpret_cast<I4>(x) & 0x7fffffff);
    I4 const tiny = magnitude < kTiny;   // false for NaN, which stays
    x = reinterpret_cast<V4>(reinterpret_cast<I4>(x) & ~tiny);
    std::memcpy(state.data(), &x, sizeof x);
}

void setStatic(EarlyStream::Grp& g, int k) noexcept {
    double const d = std::floor(g.delay[k]);
    g.delayInt[k] = static_cast<std::int32_t>(d);
    g.weights[k] = lagrangeWeights(g.delay[k] - d);
}

} // namespace

EarlyStream::EarlyStream() : tables_(std::make_unique<EarlyStaticTable[]>(3)) {}
EarlyStream::~EarlyStream() = default;

std::uint64_t EarlyStream::bufferBytes() const noexcept {
    if (!glideTable_) return 0;
    std::uint64_t const history = 2 * (2ull * ring_ + kSlack);
    std::uint64_t const scatter = scat_.size() * (2ull * maxPre_ + 2ull * kSections * maxAllpass_);
    return (history + scatter + static_cast<std::uint64_t>(glideLen_) + 1) * sizeof(float) + sineFade_.bufferBytes();
}

void EarlyStream::prepare(double fs, double maxDelayS, double maxScatterS) {
    fs_ = fs;
    maxJump_ = 0.002 * fs;
    linearTolerance_ = 0.0002 * fs;
    ring_ = std::bit_ceil(static_cast<std::uint32_t>(static_cast<int>(maxDelayS * fs) + kSlack));
    mask_ = ring_ - 1;
    for (auto& h : history_) h = std::make_unique<float[]>(2 * static_cast<std::size_t>(ring_) + kSlack);
    writePos_ = 0;

    maxPre_ = std::max(static_cast<std::int32_t>(std::lround(0.002 * fs)), 1);
    maxAllpass_ = std::max(static_cast<std::int32_t>(std::ceil(maxScatterS * fs)), 1);
    for (Scat& unit : scat_) {
        for (int c = 0; c < 2; ++c) {
            unit.pre[c] = std::make_unique<float[]>(static_cast<std::size_t>(maxPre_));
            ScatterChannel& channel = unit.channels[c];
            channel = ScatterChannel{};
            channel.pre = unit.pre[c].get();
            for (int k = 0; k < kSections; ++k) {
                unit.rings[c][k] = std::make_unique<float[]>(static_cast<std::size_t>(maxAllpass_));
                channel.rings[k] = unit.rings[c][k].get();
                channel.lengths[k] = 1;
            }
        }
        unit.gain = 0.6f;
    }

    fadeLen_ = std::max(static_cast<std::int32_t>(std::lround(0.04 * fs)), 1);
    sineFade_.prepare(fadeLen_, fadeExponent_);
    glideLen_ = std::max(static_cast<std::int32_t>(std::lround(0.02 * fs)), 1);
    glideTable_ = std::make_unique<float[]>(static_cast<std::size_t>(glideLen_) + 1);
    for (int i = 0; i <= glideLen_; ++i)
        glideTable_[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * i / glideLen_));
    scatFadeLen_ = std::max(static_cast<std::int32_t>(std::lround(0.08 * fs)), 1);

    cur_ = 0;
    fading_ = deferred_ = linearFade_ = pendingFade_ = false;
    fadePos_ = 0;
    fadingScat_ = -1;
    scatFadeLeft_ = 0;
    emptySet(sets_[0]);
    emptySet(sets_[1]);
}

bool EarlyStream::fits(EarlyLoad const& l) const noexcept {
    // Non-finite or absurd windows are refused before any conversion to int.
    if (!(l.windowEnd >= 0.0) || !(l.windowEnd * fs_ < 2e9)) return false;
    auto const need = static_cast<std::uint32_t>(static_cast<int>(l.windowEnd * fs_) + kSlack);
    if (need > ring_) return false;
    if (l.scatterPre < 0 || l.scatterPre > maxPre_) return false;
    if (static_cast<std::uint32_t>(l.laneCount) > static_cast<std::uint32_t>(EarlyLoad::kMaxLanes)) return false;
    for (auto const& channel : l.scatterDelays) {
        for (std::int32_t d : channel) {
            if (d < 1 || d > maxAllpass_) return false;
        }
    }
    for (int i = 0; i < l.laneCount; ++i) {
        EarlyLane const& lane = l.lanes[i];
        if (static_cast<std::uint32_t>(lane.capsule) > 1u || static_cast<std::uint32_t>(lane.source) > 1u) return false;
        if (!(lane.delay >= 0.0) || !(std::floor(lane.delay) + 130.0 <= static_cast<double>(ring_))) return false;
    }
    return true;
}

void EarlyStream::emptySet(Set& set) noexcept {
    touch(set);
    set.groupCount = 0;
    set.pathLanes = 0;
    set.mergedLanes = 0;
}

bool EarlyStream::build(Set& set, EarlyLoad const& l) noexcept {
    touch(set);
    set.pathLanes = l.pathLanes;
    set.mergedLanes = l.mergedLanes;
    set.groupCount = 0;
    for (int channel = 0; channel < 2; ++channel) {
        int filled = 4;
        for (int i = 0; i < l.laneCount; ++i) {
            EarlyLane const& lane = l.lanes[i];
            if (lane.capsule != channel) continue;
            if (filled == 4) {
                if (set.groupCount == kMaxGroups) return false;
                Grp& g = set.groups[set.groupCount++];
                g = Grp{};
                g.capsule = channel;
                filled = 0;
            }
            Grp& g = set.groups[set.groupCount - 1];
            int const k = filled++;
            g.source[k] = lane.source;
            g.key[k] = lane.key;
            g.b0[k] = g.b0Target[k] = lane.b0;
            g.pole[k] = g.poleTarget[k] = lane.pole;
            g.gainDry[k] = g.gainDryTarget[k] = lane.gainDry;
            g.gainScatter[k] = g.gainScatterTarget[k] = lane.gainScatter;
            g.delay[k] = g.target[k] = lane.delay;
            setStatic(g, k);
            g.active[k] = true;
        }
    }
    return true;
}

bool EarlyStream::sameScatter(EarlyLoad const& l, Scat const& unit) const noexcept {
    if (l.scatterPre != unit.channels[0].preLength || l.allpassGain != unit.gain) return false;
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kSections; ++k) {
            if (l.scatterDelays[c][k] != unit.channels[c].lengths[k]) return false;
        }
    }
    return true;
}

void EarlyStream::configureScatter(Scat& unit, EarlyLoad const& l) noexcept {
    unit.gain = l.allpassGain;
    for (int c = 0; c < 2; ++c) {
        unit.channels[c].preLength = l.scatterPre;
        for (int k = 0; k < kSections; ++k) unit.channels[c].lengths[k] = l.scatterDelays[c][k];
    }
}

void EarlyStream::clearScatter(Scat& unit, bool inUseOnly) noexcept {
    // Only the first `length` samples of a section (and `preLength` of the pre-delay) are ever
    // read, so a unit taken over mid-stream clears just those.
    for (ScatterChannel& channel : unit.channels) {
        if (channel.pre) std::fill_n(channel.pre, inUseOnly ? channel.preLength : maxPre_, 0.0f);
        channel.prePosition = 0;
        for (int k = 0; k < kSections; ++k) {
            if (channel.rings[k]) std::fill_n(channel.rings[k], inUseOnly ? channel.lengths[k] : maxAllpass_, 0.0f);
            channel.positions[k] = 0;
        }
    }
}

bool EarlyStream::load(EarlyLoad const& l) noexcept {
    if (!fits(l)) return false;
    Set candidate;
    if (!build(candidate, l)) return false;
    cur_ = 0;
    fading_ = deferred_ = linearFade_ = pendingFade_ = false;
    fadePos_ = 0;
    fadingScat_ = -1;
    scatFadeLeft_ = 0;
    sets_[0] = candidate;
    sets_[0].scat = 0;
    touch(sets_[0]);
    emptySet(sets_[1]);
    configureScatter(scat_[0], l);
    currentLoad_ = l;
    clear();
    return true;
}

void EarlyStream::clear() noexcept {
    for (auto& h : history_) {
        if (h) std::fill_n(h.get(), 2 * static_cast<std::size_t>(ring_) + kSlack, 0.0f);
    }
    writePos_ = 0;
    for (Scat& unit : scat_) clearScatter(unit, false);
    for (Set& set : sets_) {
        for (int g = 0; g < set.groupCount; ++g) set.groups[g].state = {};
    }
}

void EarlyStream::defer(EarlyLoad const& l) noexcept {
    deferredLoad_ = l;
    deferred_ = true;
}

void EarlyStream::retarget(EarlyLoad const& l) noexcept {
    currentLoad_ = l;
    Set& set = sets_[cur_];
    if (!sameScatter(l, scat_[set.scat])) {
        startFade(l);
        return;
    }
    // Each persisting lane's match in the load, or a crossfade.
    if (static_cast<std::uint32_t>(l.laneCount) > static_cast<std::uint32_t>(EarlyLoad::kMaxLanes)) {
        startFade(l);
        return;
    }
    LaneIndex lanes;
    for (int i = 0; i < l.laneCount; ++i) lanes.add(l.lanes[i].key, l.lanes[i].capsule, l.lanes[i].source, i);
    std::array<std::array<int, 4>, kMaxGroups> match{};
    int activeSlots = 0;
    for (int gi = 0; gi < set.groupCount; ++gi) {
        Grp const& g = set.groups[gi];
        for (int k = 0; k < 4; ++k) {
            if (!g.active[k]) continue;
            ++activeSlots;
            int found = -1;
            lanes.forEach(g.key[k], g.capsule, g.source[k], [&](int i) {
                found = i;
                return false;   // the first lane with this identity
            });
            if (found < 0 || std::abs(l.lanes[found].delay - g.delay[k]) > maxJump_) {
                startFade(l);
                return;
            }
            match[gi][k] = found;
        }
    }
    if (activeSlots != l.laneCount) {
        startFade(l);
        return;
    }
    for (int gi = 0; gi < set.groupCount; ++gi) {
        Grp& g = set.groups[gi];
        bool moving = false;
        for (int k = 0; k < 4; ++k) {
            if (!g.active[k]) continue;
            EarlyLane const& lane = l.lanes[match[gi][k]];
            g.target[k] = lane.delay;
            if (lane.gainDry != g.gainDryTarget[k] || lane.gainScatter != g.gainScatterTarget[k]
                || lane.b0 != g.b0Target[k] || lane.pole != g.poleTarget[k]) {
                g.gainDryTarget[k] = lane.gainDry;
                g.gainScatterTarget[k] = lane.gainScatter;
                g.b0Target[k] = lane.b0;
                g.poleTarget[k] = lane.pole;
                g.gainDryStart[k] = g.gainDry[k];
                g.gainScatterStart[k] = g.gainScatter[k];
                g.b0Start[k] = g.b0[k];
                g.poleStart[k] = g.pole[k];
                g.glideLeft[k] = glideLen_;
            }
            moving = moving || g.delay[k] != g.target[k] || g.glideLeft[k] > 0;
        }
        g.moving = moving;
    }
    // Groups may glide from here: the set's prepared table no longer vouches for a set at rest.
    touch(set);
    set.pathLanes = l.pathLanes;
    set.mergedLanes = l.mergedLanes;
}

void EarlyStream::startFade(EarlyLoad const& l) noexcept {
    Set& old = sets_[cur_];
    bool const sameUnit = sameScatter(l, scat_[old.scat]);
    if (fadingScat_ >= 0 && !sameUnit) {
        // The other unit still rings out an older setting; start once its tail has ended.
        currentLoad_ = l;
        pendingFade_ = true;
        return;
    }
    Set& next = sets_[1 - cur_];
    if (!build(next, l)) {
        // Cannot happen for a load that fits (192 lanes never need more than 50 groups).
        emptySet(next);
    }
    for (int gi = 0; gi < old.groupCount; ++gi) {
        Grp& g = old.groups[gi];
        for (int k = 0; k < 4; ++k) {
            if (g.active[k]) g.target[k] = g.delay[k];
        }
    }
    LaneIndex fresh;
    for (int ni = 0; ni < next.groupCount; ++ni) {
        Grp const& h = next.groups[ni];
        for (int m = 0; m < 4; ++m) {
            if (h.active[m]) fresh.add(h.key[m], h.capsule, h.source[m], ni * 4 + m);
        }
    }
    int matches = 0;
    int oldActive = 0;
    double largest = 0.0;
    for (int gi = 0; gi < old.groupCount; ++gi) {
        Grp const& g = old.groups[gi];
        for (int k = 0; k < 4; ++k) {
            if (!g.active[k]) continue;
            ++oldActive;
            fresh.forEach(g.key[k], g.capsule, g.source[k], [&](int at) {
                Grp& h = next.groups[at / 4];
                int const m = at % 4;
                h.state[m] = g.state[k];
                ++matches;
                largest = std::max(largest, std::abs(h.delay[m] - g.delay[k]));
                return true;
            });
        }
    }
    linearFade_ = matches == oldActive && matches == l.laneCount && largest < linearTolerance_;
    if (sameUnit) {
        next.scat = old.scat;
    } else {
        int const other = 1 - old.scat;
        configureScatter(scat_[other], l);
        clearScatter(scat_[other], true);
        next.scat = other;
        fadingScat_ = old.scat;
        scatFadeLeft_ = scatFadeLen_;
    }
    pendingFade_ = false;
    fadePos_ = 0;
    fading_ = true;
}

void EarlyStream::renderMoving(Grp& g, float* dry, float* feed, int n) noexcept {
    bool moving = false;
    for (int k = 0; k < 4; ++k) {
        if (!g.active[k]) continue;
        float const* h = history_[g.source[k]].get();
        float y = g.state[k];
        for (int j = 0; j < n; ++j) {
            double const diff = g.target[k] - g.delay[k];
            if (std::abs(diff) <= kGlideRate) g.delay[k] = g.target[k];
            else g.delay[k] += diff > 0.0 ? kGlideRate : -kGlideRate;
            if (g.glideLeft[k] > 0) {
                if (g.glideLeft[k] == 1) {
                    g.gainDry[k] = g.gainDryTarget[k];
                    g.gainScatter[k] = g.gainScatterTarget[k];
                    g.b0[k] = g.b0Target[k];
                    g.pole[k] = g.poleTarget[k];
                } else {
                    float const u = glideTable_[glideLen_ - g.glideLeft[k] + 1];
                    g.gainDry[k] = g.gainDryStart[k] + (g.gainDryTarget[k] - g.gainDryStart[k]) * u;
                    g.gainScatter[k] = g.gainScatterStart[k] + (g.gainScatterTarget[k] - g.gainScatterStart[k]) * u;
                    g.b0[k] = g.b0Start[k] + (g.b0Target[k] - g.b0Start[k]) * u;
                    g.pole[k] = g.poleStart[k] + (g.poleTarget[k] - g.poleStart[k]) * u;
                }
                --g.glideLeft[k];
            }
            double const d = std::floor(g.delay[k]);
            auto const w = lagrangeWeights(g.delay[k] - d);
            std::uint32_t const p = (writePos_ + static_cast<std::uint32_t>(j) - static_cast<std::uint32_t>(d) - 2u) & mask_;
            float const x = w[0] * h[p] + w[1] * h[p + 1] + w[2] * h[p + 2] + w[3] * h[p + 3];
            y = g.b0[k] * x + g.pole[k] * y;
            dry[j] += g.gainDry[k] * y;
            feed[j] += g.gainScatter[k] * y;
        }
        g.state[k] = y;
        if (g.delay[k] == g.target[k] && g.glideLeft[k] == 0) setStatic(g, k);
        else moving = true;
    }
    g.moving = moving;
}

void EarlyStream::renderSet(Set& set, float* dryL, float* dryR, float* feedL, float* feedR, int n) noexcept {
    float const* const hist[2] = {history_[0].get(), history_[1].get()};
    float* const dry[2] = {dryL, dryR};
    float* const feed[2] = {feedL, feedR};
    // A table built for the set as it stands (the stamps agree) was built while no group moved,
    // and nothing changed since: the set is one static run, its groups' channels in the table.
    EarlyStaticTable& table = tables_[static_cast<std::size_t>(&set - sets_.data())];
    if (table.stamp == set.stamp && set.groupCount > 0) {
        renderStaticSet(kernel_, table, set.groups.data(), dry, feed, hist, writePos_, mask_, n);
        return;
    }
    // Runs of static groups go to the kernel together; moving groups one by one, in group order.
    Grp* run[kMaxGroups];
    float* drys[kMaxGroups];
    float* feeds[kMaxGroups];
    bool anyMoving = false;
    for (int gi = 0; gi < set.groupCount; ++gi) anyMoving = anyMoving || set.groups[gi].moving;
    // Without moving groups the whole set is one static run, its constants prepared once per
    // change (for a set entering by crossfade in the hand-over block, at the cost of one block's
    // preparation, which the runs between moving groups pay every block).
    if (!anyMoving && set.groupCount > 0) {
        for (int gi = 0; gi < set.groupCount; ++gi) run[gi] = &set.groups[gi];
        buildStaticTable(run, set.groupCount, table);
        table.stamp = set.stamp;
        renderStaticSet(kernel_, table, set.groups.data(), dry, feed, hist, writePos_, mask_, n);
        return;
    }
    touch(set);   // moving groups change their values below
    int count = 0;
    auto flushRun = [&] {
        if (count > 0) renderStaticRun(kernel_, run, drys, feeds, count, hist, writePos_, mask_, n, tables_[2]);
        count = 0;
    };
    for (int gi = 0; gi < set.groupCount; ++gi) {
        Grp& g = set.groups[gi];
        if (g.moving) {
            flushRun();
            renderMoving(g, dry[g.capsule], feed[g.capsule], n);
            continue;
        }
        run[count] = &g;
        drys[count] = dry[g.capsule];
        feeds[count] = feed[g.capsule];
        ++count;
    }
    flushRun();
}

static_assert(EarlyStream::kSections == ScatterChannel::kSections);

void EarlyStream::scatter(Scat& unit, float* feedL, float* feedR, float* outL, float* outR, int n) noexcept {
    scatterChannel(unit.channels[0], feedL, outL, n, unit.gain, kTiny, spanKernel_);
    scatterChannel(unit.channels[1], feedR, outR, n, unit.gain, kTiny, spanKernel_);
    std::int32_t const preLength = unit.channels[0].preLength;
    if (preLength > 0) {
        auto const at = static_cast<std::int32_t>((unit.channels[0].prePosition + n) % preLength);
        unit.channels[0].prePosition = at;
        unit.channels[1].prePosition = at;
    }
}

void EarlyStream::process(float const* inL, float const* inR, float* outL, float* outR, int n,
                          bool flush) noexcept {
    // Mirrored histories: every sample is written at p and p + ring, in runs up to the ring's end.
    for (int c = 0; c < 2; ++c) {
        float const* in = c == 0 ? inL : inR;
        float* h = history_[c].get();
        std::uint32_t const p = writePos_ & mask_;
        auto const first = static_cast<int>(std::min<std::uint32_t>(static_cast<std::uint32_t>(n), ring_ - p));
        std::copy_n(in, first, h + p);
        std::copy_n(in, first, h + p + ring_);
        if (first < n) {
            std::copy_n(in + first, n - first, h);
            std::copy_n(in + first, n - first, h + ring_);
        }
    }

    if (!fading_) {
        if (pendingFade_) {
            startFade(currentLoad_);
        } else if (!tableCurrent(cur_)) {   // a set with a current table has no lane moving
            Set const& set = sets_[cur_];
            bool jump = false;
            for (int gi = 0; gi < set.groupCount && !jump; ++gi) {
                Grp const& g = set.groups[gi];
                if (!g.moving) continue;
                for (int k = 0; k < 4; ++k) {
                    if (g.active[k] && std::abs(g.target[k] - g.delay[k]) > maxJump_) jump = true;
                }
            }
            if (jump) startFade(currentLoad_);
        }
    }

    float tailGain[kMaxBlock];
    bool tailEnded = false;
    if (fadingScat_ >= 0) {
        for (int i = 0; i < n; ++i) {
            if (scatFadeLeft_ > 0) {
                --scatFadeLeft_;
                tailGain[i] = static_cast<float>(0.5 - 0.5 * std::cos(std::numbers::pi * scatFadeLeft_ / scatFadeLen_));
            } else {
                tailGain[i] = 0.0f;
            }
        }
        tailEnded = scatFadeLeft_ == 0;
    }
    // Runs the fading unit on `feed` (silence when null) and adds its output times the tail gain.
    auto runTail = [&](float* feedL, float* feedR) {
        float zl[kMaxBlock], zr[kMaxBlock], tl[kMaxBlock], tr[kMaxBlock];
        for (float* x : {zl, zr, tl, tr}) std::fill_n(x, n, 0.0f);
        scatter(scat_[fadingScat_], feedL ? feedL : zl, feedR ? feedR : zr, tl, tr, n);
        for (int i = 0; i < n; ++i) {
            outL[i] += tl[i] * tailGain[i];
            outR[i] += tr[i] * tailGain[i];
        }
    };

    if (!fading_) {
        // Buffers are cleared as far as the span reaches: a short span would otherwise clear
        // whole blocks' worth every time.
        float feedL[kMaxBlock], feedR[kMaxBlock];
        std::fill_n(feedL, n, 0.0f);
        std::fill_n(feedR, n, 0.0f);
        Set& set = sets_[cur_];
        renderSet(set, outL, outR, feedL, feedR, n);
        writePos_ = (writePos_ + static_cast<std::uint32_t>(n)) & mask_;
        scatter(scat_[set.scat], feedL, feedR, outL, outR, n);
        if (fadingScat_ >= 0) runTail(nullptr, nullptr);
        warmSpare(n);
        if (flush) refreshTable(set);   // once per 128 samples
    } else {
        float gOld[kMaxBlock], gNew[kMaxBlock];
        for (int i = 0; i < n; ++i) {
            if (linearFade_) {
                double const t = std::min(static_cast<double>(fadePos_ + i) / fadeLen_, 1.0);
                gOld[i] = static_cast<float>(1.0 - t);
                gNew[i] = static_cast<float>(t);
            } else {
                int const at = std::min(fadePos_ + i, fadeLen_);
                gOld[i] = sineFade_.out(at);
                gNew[i] = sineFade_.in(at);
            }
        }
        Set& oldSet = sets_[cur_];
        Set& newSet = sets_[1 - cur_];
        float dryOldL[kMaxBlock], dryOldR[kMaxBlock], feedOldL[kMaxBlock], feedOldR[kMaxBlock];
        float dryNewL[kMaxBlock], dryNewR[kMaxBlock], feedNewL[kMaxBlock], feedNewR[kMaxBlock];
        for (float* x : {dryOldL, dryOldR, feedOldL, feedOldR, dryNewL, dryNewR, feedNewL, feedNewR}) std::fill_n(x, n, 0.0f);
        renderSet(oldSet, dryOldL, dryOldR, feedOldL, feedOldR, n);
        renderSet(newSet, dryNewL, dryNewR, feedNewL, feedNewR, n);
        writePos_ = (writePos_ + static_cast<std::uint32_t>(n)) & mask_;
        for (int i = 0; i < n; ++i) {
            outL[i] += dryOldL[i] * gOld[i] + dryNewL[i] * gNew[i];
            outR[i] += dryOldR[i] * gOld[i] + dryNewR[i] * gNew[i];
        }
        if (oldSet.scat == newSet.scat) {
            for (int i = 0; i < n; ++i) {
                feedNewL[i] = feedOldL[i] * gOld[i] + feedNewL[i] * gNew[i];
                feedNewR[i] = feedOldR[i] * gOld[i] + feedNewR[i] * gNew[i];
            }
            scatter(scat_[newSet.scat], feedNewL, feedNewR, outL, outR, n);
            if (fadingScat_ >= 0) runTail(nullptr, nullptr);
        } else {
            for (int i = 0; i < n; ++i) {
                feedNewL[i] *= gNew[i];
                feedNewR[i] *= gNew[i];
                feedOldL[i] *= gOld[i];
                feedOldR[i] *= gOld[i];
            }
            scatter(scat_[newSet.scat], feedNewL, feedNewR, outL, outR, n);
            if (fadingScat_ >= 0) runTail(feedOldL, feedOldR);
        }
    }
    if (fadingScat_ >= 0 && tailEnded) fadingScat_ = -1;

    // A lane or scatter state gone non-finite (or running away) shows in the output at once or
    // within the scatter delays; the stream then starts again from silence.
    if (!healthySpan(outL, outR, n)) {
        clear();
        std::fill_n(outL, n, 0.0f);
        std::fill_n(outR, n, 0.0f);
    }

    if (flush) {
        for (Set& set : sets_) {
            for (int gi = 0; gi < set.groupCount; ++gi) flushTiny(set.groups[gi].state);
        }
    }

    if (fading_) {
        fadePos_ += n;
        if (fadePos_ >= fadeLen_) {
            emptySet(sets_[cur_]);
            cur_ = 1 - cur_;
            fading_ = false;
            if (deferred_) {
                deferred_ = false;
                retarget(deferredLoad_);
            }
        }
    }
}

namespace {

// Prefetches `bytes` of the `size` bytes at `base` for writing, from `cursor` on, wrapping.
void prefetchAround(char const* base, std::size_t size, std::size_t& cursor, std::size_t bytes) noexcept {
    constexpr std::size_t kLine = 64;
    while (bytes > 0) {
        if (cursor >= size) cursor = 0;
        std::size_t const run = std::min(bytes, size - cursor);
        for (std::size_t at = cursor; at < cursor + run; at += kLine) __builtin_prefetch(base + at, 1, 3);
        cursor += (run + kLine - 1) / kLine * kLine;
        bytes -= run;
    }
}

} // namespace

void EarlyStream::warmSpare(int n) noexcept {
    // The spare set and its table are rebuilt at the next crossfade; prefetching a few kilobytes
    // of each per 128 samples keeps them in cache, so that the build does not wait on memory. By
    // the span's length: short spans would otherwise sweep the same memory more often and push
    // the kernels' own data out of the first-level cache.
    constexpr std::size_t kBytesPerSample = 32;
    std::size_t const bytes = kBytesPerSample * static_cast<std::size_t>(n);
    prefetchAround(reinterpret_cast<char const*>(&sets_[1 - cur_]), sizeof(Set), warmCursor_, bytes);
    prefetchAround(reinterpret_cast<char const*>(&tables_[static_cast<std::size_t>(1 - cur_)]),
                   sizeof(EarlyStaticTable), warmTableCursor_, bytes);
}

void EarlyStream::refreshTable(Set const& set) noexcept {
    // One pair of the current table prepared again (the same values): a hand-over then builds the
    // next set's table with code and branches already warm.
    EarlyStaticTable& table = tables_[static_cast<std::size_t>(&set - sets_.data())];
    if (table.stamp != set.stamp || set.groupCount == 0) return;
    if (refreshCursor_ >= set.groupCount) refreshCursor_ = 0;
    int const to = std::min(refreshCursor_ + 2, set.groupCount);
    Grp const* g[kMaxGroups];
    for (int gi = refreshCursor_; gi < to; ++gi) g[gi] = &set.groups[gi];
    buildStaticGroups(g, refreshCursor_, to, table);
    refreshCursor_ = to;
}

bool EarlyStream::tableCurrent(int i) const noexcept {
    return tables_[static_cast<std::size_t>(i)].stamp == sets_[static_cast<std::size_t>(i)].stamp;
}

bool EarlyStream::atRest() const noexcept {
    if (fading_ || pendingFade_ || fadingScat_ >= 0) return false;
    Set const& set = sets_[cur_];
    if (tableCurrent(cur_)) return true;
    for (int gi = 0; gi < set.groupCount; ++gi) {
        if (set.groups[gi].moving) return false;
    }
    return true;
}

} // namespace qv::rvb::room
