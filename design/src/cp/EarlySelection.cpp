/*
 * Chooses which early reflections get their own lanes and pools the rest. Taps are grouped by
 * image index, and first-order groups always get lanes. The other groups are ranked by energy,
 * with a bonus for keys in keep, and take lanes greedily up to maxLanes. Taps of unchosen groups
 * merge into one proxy per source, capsule and order.
 */
#include "qv/design/cp/EarlySelection.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace qv::rvb::room::design::cp {
namespace {

// The tap indices of one image path in frame.refl, their summed squared amplitude, and the last
// added tap's order.
struct Group {
    std::vector<std::int32_t> paths;   // insertion order
    std::int32_t order = 0;
    double energy = 0.0;
    bool selected = false;
};

// group points into the groups map, whose nodes stay put while candidates are sorted.
struct Candidate {
    double score;
    std::uint32_t key;
    Group* group;
};

struct Bucket {
    double energy = 0.0;
    double delay = 0.0;   // energy-weighted sums
    double pole = 0.0;
};

double pathAmplitude(const a1::Tap& t) { return t.gainScale * t.gainNorm * t.excessNorm; }

} // namespace

// Base 17 per axis, unique while nx, ny and nz each lie in -8..8: (1, 0, -1) gives 9*289 + 8*17 +
// 7 = 2744.
std::uint32_t pathKey(const a1::Tap& t) {
    return static_cast<std::uint32_t>((t.nx + 8) * 289 + (t.ny + 8) * 17 + (t.nz + 8));
}

std::uint32_t pathLaneKey(const a1::Tap& t) {
    return pathKey(t) * 4u + static_cast<std::uint32_t>(t.source * 2 + t.capsule);
}

std::uint32_t mergedLaneKey(std::int32_t order, std::int32_t source, std::int32_t capsule) {
    return static_cast<std::uint32_t>(order * 4 + source * 2 + capsule) | kMergedLaneBit;
}

S2Sel s2Select(const a1::Frame& frame, int maxLanes, double keepDb, const std::vector<std::uint32_t>* keep) {
    S2Sel sel;
    std::map<std::uint32_t, Group> groups;
    const auto capCount = static_cast<std::int32_t>(frame.caps.size());
    for (std::size_t i = 0; i < frame.refl.size(); ++i) {
        const a1::Tap& t = frame.refl[i];
        if (t.culled || t.capsule >= capCount) continue;
        Group& g = groups[pathKey(t)];
        g.paths.push_back(static_cast<std::int32_t>(i));
        g.order = t.order;
        const double a = pathAmplitude(t);
        g.energy += a * a;
    }
    if (groups.empty()) return sel;

    // Persisting groups get a bonus so they keep their lanes while the controls move.
    const double keepFactor = std::pow(10.0, keepDb / 10.0);
    const auto kept = [keep](std::uint32_t key) {
        return keep != nullptr && std::find(keep->begin(), keep->end(), key) != keep->end();
    };
    // First-order lanes count here too, so they alone can use up or exceed maxLanes and leave no
    // room for any candidate.
    long long used = 0;
    std::vector<Candidate> candidates;
    for (auto& [key, g] : groups) {
        if (g.order == 1) {
            // First-order reflections always get lanes, whatever the budget.
            g.selected = true;
            used += static_cast<long long>(g.paths.size());
        } else {
            candidates.push_back({g.energy * (kept(key) ? keepFactor : 1.0), key, &g});
        }
    }
    // Equal scores fall to the smaller key, so the ranking is the same on every run.
    std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.score != b.score) return a.score > b.score;
        return a.key < b.key;
    });
    for (const Candidate& c : candidates) {
        const auto n = static_cast<long long>(c.group->paths.size());
        // First fit: a group too big for what is left is skipped, and smaller groups after it can
        // still fit.
        if (used + n <= maxLanes) {
            c.group->selected = true;
            used += n;
        }
    }

    std::map<std::tuple<std::int32_t, std::int32_t, std::int32_t>, Bucket> buckets;
    for (const auto& [key, g] : groups) {
        if (g.selected) {
            sel.keys.push_back(key);
            sel.paths.insert(sel.paths.end(), g.paths.begin(), g.paths.end());
            continue;
        }
        for (std::int32_t i : g.paths) {
            const a1::Tap& t = frame.refl[static_cast<std::size_t>(i)];
            const double a = pathAmplitude(t);
            const double e = a * a;
            Bucket& b = buckets[{t.source, t.capsule, t.order}];
            b.energy += e;
            b.delay += e * t.delay48;
            b.pole += e * t.pole;
        }
    }
    for (const auto& [triple, b] : buckets) {
        if (!(b.energy > 0.0)) continue;
        S2Proxy p;
        std::tie(p.source, p.capsule, p.order) = triple;
        // Energy-weighted means, and a gain whose square equals the pooled energy.
        p.delay48 = b.delay / b.energy;
        p.pole48 = b.pole / b.energy;
        p.gain = std::sqrt(b.energy);
        sel.merged.push_back(p);
    }
    // keys and merged come out in map order; paths is sorted into ascending tap index.
    std::sort(sel.paths.begin(), sel.paths.end());
    return sel;
}

} // namespace qv::rvb::room::design::cp
