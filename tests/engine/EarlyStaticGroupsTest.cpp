#include "qv/design/EarlyDesign.h"
#include "qv/engine/EarlyStaticGroups.h"

#include "LateTestRecords.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

using qv::rvb::room::EarlyKernel;
using qv::rvb::room::EarlyStream;
namespace room = qv::rvb::room;
namespace ts = qv::rvb::test;

constexpr std::uint32_t kRing = 1024;
constexpr int kLengths[] = {1, 3, 31, 128, 4, 127, 2, 64};

std::vector<EarlyKernel> vectorKernels() {
    std::vector<EarlyKernel> k{EarlyKernel::sse};
    if (room::runs(EarlyKernel::avx2)) k.push_back(EarlyKernel::avx2);
    if (room::runs(EarlyKernel::avx512)) k.push_back(EarlyKernel::avx512);
    return k;
}

char const* name(EarlyKernel k) {
    return k == EarlyKernel::avx512 ? "avx512" : k == EarlyKernel::avx2 ? "avx2" : "sse";
}

bool sameBits(std::vector<float> const& a, std::vector<float> const& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Which output channel each group adds into: drawn at random, all the right one, or the first
// 40 % the left and the rest the right (a stream's sets order their groups by channel).
enum class Channels { mixed, right, ordered };

char const* name(Channels c) {
    return c == Channels::mixed ? "mixed channels" : c == Channels::right ? "one channel" : "ordered by channel";
}

// Random groups over the channels `channels` gives and both sides, some slots off; coefficients
// span the ranges the designs use (a stable pole, gains of either sign).
std::vector<EarlyStream::Grp> randomGroups(int count, unsigned seed, Channels channels) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<EarlyStream::Grp> g(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < g.size(); ++i) {
        auto& grp = g[i];
        grp.capsule = static_cast<int>(rng() % 2);
        if (channels == Channels::right) grp.capsule = 1;
        if (channels == Channels::ordered) grp.capsule = 5 * static_cast<int>(i) >= 2 * count ? 1 : 0;
        for (int k = 0; k < 4; ++k) {
            grp.active[k] = rng() % 5 != 0;
            grp.source[k] = static_cast<int>(rng() % 2);
            grp.delayInt[k] = static_cast<int>(rng() % 600);
            for (int t = 0; t < 4; ++t) grp.weights[k][t] = u(rng);
            grp.b0[k] = 0.5f + 0.5f * u(rng);
            grp.pole[k] = 0.95f * u(rng);
            grp.gainDry[k] = u(rng);
            grp.gainScatter[k] = u(rng);
            grp.state[k] = 0.1f * u(rng);
        }
    }
    return g;
}

struct Rendered {
    std::vector<float> out;     // dry L, dry R, feed L, feed R, one after the other
    std::vector<float> states;  // every slot's state after the last block
};

// The ways into the kernels: per call, through a table built once before the first block (the
// groups' values stay), or through such a table for the groups in place, as a stream's set.
enum class Path { perCall, table, set };

char const* name(Path p) { return p == Path::perCall ? "per call" : p == Path::table ? "prepared table" : "whole set"; }

Rendered render(EarlyKernel k, std::vector<EarlyStream::Grp> g, std::vector<float> const (&hist)[2], int total,
                Path path = Path::perCall) {
    std::size_t const n = static_cast<std::size_t>(total);
    Rendered r;
    r.out.assign(4 * n, 0.0f);
    float const* const h[2] = {hist[0].data(), hist[1].data()};
    std::vector<EarlyStream::Grp*> gp;
    for (auto& grp : g) gp.push_back(&grp);
    std::uint32_t writePos = kRing - 40;   // the blocks cross the ring's end
    auto prepared = std::make_unique<room::EarlyStaticTable>();
    room::buildStaticTable(gp.data(), static_cast<int>(g.size()), *prepared);
    int done = 0;
    for (int b = 0; done < total; ++b) {
        int const len = std::min(kLengths[b % std::size(kLengths)], total - done);
        std::vector<float*> dry, feed;
        for (auto const& grp : g) {
            auto const c = static_cast<std::size_t>(grp.capsule);
            dry.push_back(r.out.data() + c * n + static_cast<std::size_t>(done));
            feed.push_back(r.out.data() + (2 + c) * n + static_cast<std::size_t>(done));
        }
        auto const at = static_cast<std::size_t>(done);
        float* const channelDry[2] = {r.out.data() + at, r.out.data() + n + at};
        float* const channelFeed[2] = {r.out.data() + 2 * n + at, r.out.data() + 3 * n + at};
        switch (path) {
        case Path::perCall:
            room::renderStaticGroups(k, gp.data(), dry.data(), feed.data(), static_cast<int>(g.size()), h, writePos,
                                     kRing - 1, len);
            break;
        case Path::table:
            room::renderStaticTable(k, *prepared, gp.data(), dry.data(), feed.data(), h, writePos, kRing - 1, len);
            break;
        case Path::set:
            room::renderStaticSet(k, *prepared, g.data(), channelDry, channelFeed, h, writePos, kRing - 1, len);
            break;
        }
        writePos = (writePos + static_cast<std::uint32_t>(len)) & (kRing - 1);
        done += len;
    }
    for (auto const& grp : g) r.states.insert(r.states.end(), grp.state.begin(), grp.state.end());
    return r;
}

// Every vector form gives the plain per-sample form's bits: outputs (groups sharing a channel
// add in group order, also where all of them share one) and the states carried across blocks of
// odd lengths, for group counts that leave every remainder of the pairs and quads, and runs of
// groups on one channel that end within a quad or at its end.
TEST(EarlyStaticGroups, VectorFormsGiveThePlainFormsBits) {
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<float> hist[2];
    for (auto& h : hist) {
        h.resize(2 * kRing + 136);
        for (std::uint32_t i = 0; i < kRing; ++i) h[i] = h[i + kRing] = u(rng);
        for (std::uint32_t i = 2 * kRing; i < h.size(); ++i) h[i] = h[i - kRing];
    }
    for (Channels channels : {Channels::mixed, Channels::right, Channels::ordered}) {
        for (int count : {1, 2, 3, 4, 5, 7, 12, 26}) {
            auto const groups = randomGroups(count, 100u + static_cast<unsigned>(count), channels);
            Rendered const want = render(EarlyKernel::plain, groups, hist, 700);
            for (EarlyKernel k : vectorKernels()) {
                SCOPED_TRACE(testing::Message() << name(k) << ", " << count << " groups, " << name(channels));
                for (Path path : {Path::perCall, Path::table, Path::set}) {
                    SCOPED_TRACE(name(path));
                    Rendered const got = render(k, groups, hist, 700, path);
                    EXPECT_TRUE(sameBits(got.out, want.out));
                    EXPECT_TRUE(sameBits(got.states, want.states));
                }
            }
        }
    }
}

// The stream gives the same bits with every kernel form through a real design's load, glide
// (moving groups between static ones), settling and a crossfade into a far design (the prepared
// tables follow every change: the plain form uses none).
TEST(EarlyStaticGroups, StreamGivesTheSameBitsWithEveryForm) {
    constexpr double kFs = 48000.0;
    room::design::cp::CaseDef c;
    c.name = "room";
    c.origin = "plugin";
    auto first = std::make_unique<room::EarlyDesignRT>();
    ASSERT_TRUE(room::designEarly(c, kFs, {}, *first, nullptr));
    std::vector<std::uint32_t> keep(first->laneKeys.begin(), first->laneKeys.begin() + first->laneKeyCount);
    c.params.listenerX += 0.01;
    auto second = std::make_unique<room::EarlyDesignRT>();
    ASSERT_TRUE(room::designEarly(c, kFs, keep, *second, nullptr));
    c.params.listenerX -= 1.0;
    auto far = std::make_unique<room::EarlyDesignRT>();
    ASSERT_TRUE(room::designEarly(c, kFs, {}, *far, nullptr));

    ts::Stereo const in = ts::noise(12000, 9);
    auto stream = [&](EarlyKernel k) {
        auto s = std::make_unique<EarlyStream>();
        s->prepare(kFs, 0.6, 0.03);
        s->useKernel(k);
        EXPECT_TRUE(s->load(first->early));
        std::vector<float> out(2 * in.l.size(), 0.0f);
        float* l = out.data();
        float* r = out.data() + in.l.size();
        std::size_t t = 0;
        bool retargeted = false, moved = false, faded = false, farLoaded = false;
        for (int b = 0; t < in.l.size(); ++b) {
            if (t >= 3000 && !retargeted) {
                s->retarget(second->early);
                retargeted = true;
            }
            if (t >= 7000 && !farLoaded) {
                s->retarget(far->early);
                farLoaded = true;
            }
            faded = faded || s->fading();
            auto const& set = s->currentSet();
            for (int g = 0; g < set.groupCount; ++g) moved = moved || set.groups[g].moving;
            auto const len = std::min<std::size_t>(static_cast<std::size_t>(kLengths[b % std::size(kLengths)]),
                                                   in.l.size() - t);
            s->process(in.l.data() + t, in.r.data() + t, l + t, r + t, static_cast<int>(len), (t + len) % 128 == 0);
            t += len;
        }
        EXPECT_TRUE(moved);
        EXPECT_TRUE(faded);
        EXPECT_FALSE(s->fading());
        return out;
    };
    std::vector<float> const want = stream(EarlyKernel::plain);
    for (EarlyKernel k : vectorKernels()) {
        SCOPED_TRACE(name(k));
        EXPECT_TRUE(sameBits(stream(k), want));
    }
}

} // namespace
