#include "TestRate.h"
#include "EqTestSupport.h"
#include "qv/engine/RoomPostEq.h"
#include "qv/design/ScopedFlushDenormals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE2__) || defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace qv::room {
namespace {

using test::makeBand;

using qv::rvb::test::kFs;
constexpr int kBlock = 128;

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x)
        v = dist(rng);
    return x;
}

RoomPostEq::RoomToneBands roomTone()
{
    return {makeBand(3, 30.0, 0.0, 0.7071, 24.0), makeBand(0, 250.0, -2.0, 0.8),
            makeBand(2, 9000.0, -3.0)};
}

RoomPostEq::UserBands userBands()
{
    RoomPostEq::UserBands b{};
    b[0] = makeBand(1, 120.0, 4.0);
    b[1] = makeBand(0, 900.0, -6.0, 2.0);
    b[2] = makeBand(0, 3000.0, 5.0, 1.0);
    b[3] = makeBand(2, 8000.0, 3.0);
    b[4] = makeBand(5, 60.0, 0.0, 4.0);
    return b;
}

class RecordingTap final : public WetTap
{
public:
    bool capturing() const noexcept override { return capture; }
    void push(bool post, float const* left, float const* right, int n) noexcept override
    {
        Block& b = post ? lastPost : lastPre;
        b.L.assign(left, left + n);
        b.R.assign(right, right + n);
        order.push_back(post);
    }

    struct Block
    {
        std::vector<float> L, R;
    };
    bool capture = true;
    Block lastPre, lastPost;
    std::vector<bool> order;
};

// Renders `n` samples of fixed-seed noise through the equaliser in 128-sample spans, as the
// engine calls it, with the engine's flush-to-zero mode; `perBlock` runs before each span.
template <class F>
std::vector<float> render(RoomPostEq& eq, int n, unsigned seed, F perBlock)
{
    std::vector<float> L = noise(n, seed), R = noise(n, seed + 1);
    for (int start = 0; start < n; start += kBlock)
    {
        perBlock(start);
        int const m = std::min(kBlock, n - start);
        rvb::ScopedFlushDenormals const ftz;
        eq.process(L.data() + start, R.data() + start, m);
    }
    L.insert(L.end(), R.begin(), R.end());
    return L;
}

std::vector<float> render(RoomPostEq& eq, int n, unsigned seed)
{
    return render(eq, n, seed, [](int) {});
}

std::unique_ptr<RoomPostEq> prepared(RoomPostEq::UserBands const& bands, bool on)
{
    auto eq = std::make_unique<RoomPostEq>();
    eq->setRoomTone(roomTone());
    eq->prepare(kFs, bands, on);
    return eq;
}

TEST(RoomPostEq, OffAtRestGivesTheRoomTonedSignalBitForBit)
{
    auto off = prepared(userBands(), false);
    auto roomToneOnly = prepared(RoomPostEq::UserBands{}, true);
    EXPECT_TRUE(off->active());
    std::vector<float> const a = render(*off, 9600, 11);
    std::vector<float> const b = render(*roomToneOnly, 9600, 11);
    EXPECT_EQ(a, b);
    // The user graph still ran, so its filters are current for a later fade-in.
    EXPECT_TRUE(off->userGraph().adopted());
    EXPECT_EQ(off->userGraph().band(1).banks[0].count, 1);

    auto on = prepared(userBands(), true);
    EXPECT_NE(render(*on, 9600, 11), a);
}

// A fixed render whose output bits are known: speed work on the bands, the graphs or the
// on/off blend must leave every bit as it was. The plug-in's room tone and five user bands,
// switched off and on again mid-render, in blocks of many lengths.
TEST(RoomPostEq, RendersItsKnownBits)
{
    auto eq = std::make_unique<RoomPostEq>();
    eq->setRoomTone({makeBand(3, 139.1, 0.0, 0.685, 12.0), makeBand(0, 327.1, -2.5, 1.087),
                     makeBand(2, 7575.3, -3.14, 0.71)});
    eq->prepare(kFs, userBands(), true);
    int const n = 48000;
    std::vector<float> L = noise(n, 21), R = noise(n, 22);
    int const lengths[] = {128, 37, 1, 64, 512, 31, 32, 33};
    for (int start = 0, k = 0; start < n; ++k)
    {
        if (start >= 12000 && start < 12000 + 512)
            eq->set(userBands(), false);
        if (start >= 30000 && start < 30000 + 512)
            eq->set(userBands(), true);
        int const m = std::min({lengths[k % 8], n - start, RoomPostEq::kMaxBlock});
        rvb::ScopedFlushDenormals const ftz;
        eq->process(L.data() + start, R.data() + start, m);
        start += m;
    }
    EXPECT_EQ(test::bitsHash(L, R), 0x53944cb72a1ac2e9ull);
}

TEST(RoomPostEq, SwitchingOnCrossfadesOverAbout50Ms)
{
    // A +12 dB low shelf on DC: the output is x (1 + 3 g) for the on/off gain g.
    RoomPostEq::UserBands bands{};
    bands[0] = makeBand(1, 2000.0, 20.0 * std::log10(4.0));
    auto eq = std::make_unique<RoomPostEq>();
    eq->prepare(kFs, bands, false);

    std::vector<float> L(4800, 0.1f), R = L;
    for (int start = 0; start < 4800; start += kBlock)
    {
        rvb::ScopedFlushDenormals const ftz;
        eq->process(L.data() + start, R.data() + start, std::min(kBlock, 4800 - start));
    }
    EXPECT_EQ(L[4799], 0.1f); // off: the dry DC passes unchanged

    eq->set(bands, true);
    std::vector<float> y(9600, 0.1f), yr = y;
    for (int start = 0; start < 9600; start += kBlock)
    {
        rvb::ScopedFlushDenormals const ftz;
        eq->process(y.data() + start, yr.data() + start, std::min(kBlock, 9600 - start));
    }
    // Rises monotonically (up to float rounding of the blend); about halfway at 25 ms plus the 5 ms smoother's lag; there at
    // 50 ms plus a few smoother time constants; not before the ramp ends; at rest (and so
    // exactly the equalised signal) once the smoother has snapped.
    for (std::size_t i = 1; i < y.size(); ++i)
        ASSERT_GE(y[i], y[i - 1] - 1e-6f) << "sample " << i;
    EXPECT_NEAR(y[1200 + 240], 0.25f, 0.01f);
    EXPECT_LT(y[2000], 0.39f);
    EXPECT_NEAR(y[4799], 0.4f, 1e-4f);
    EXPECT_TRUE(eq->onGain().restsAt(1.0));
}

TEST(RoomPostEq, TapReceivesEachBlockBeforeAndAfterTheUserEqualiser)
{
    RecordingTap tap;
    auto eq = prepared(userBands(), true);
    eq->setWetTap(&tap);
    auto roomToneOnly = prepared(RoomPostEq::UserBands{}, true);

    std::vector<float> L = noise(kBlock, 3), R = noise(kBlock, 4);
    std::vector<float> L2 = L, R2 = R;
    {
        rvb::ScopedFlushDenormals const ftz;
        eq->process(L.data(), R.data(), kBlock);
        roomToneOnly->process(L2.data(), R2.data(), kBlock);
    }
    ASSERT_EQ(tap.order, (std::vector<bool>{false, true}));
    EXPECT_EQ(tap.lastPre.L, L2);
    EXPECT_EQ(tap.lastPre.R, R2);
    EXPECT_EQ(tap.lastPost.L, L);
    EXPECT_EQ(tap.lastPost.R, R);

    tap.capture = false;
    render(*eq, kBlock, 5);
    EXPECT_EQ(tap.order.size(), 2u);
}

TEST(RoomPostEq, PublishesOnlyWhenABandReallyChanged)
{
    RoomPostEq::UserBands bands = userBands();
    auto eq = prepared(bands, true);
    render(*eq, kBlock, 1);
    ASSERT_FALSE(eq->userGraph().snapshots().hasFresh());

    eq->set(bands, true);
    EXPECT_FALSE(eq->userGraph().snapshots().hasFresh());

    bands[6].gainDb = 1.5; // an off band's field still counts as a change
    eq->set(bands, true);
    EXPECT_TRUE(eq->userGraph().snapshots().hasFresh());
    render(*eq, kBlock, 2);
    for (int i = 0; i < RoomPostEq::kUserBands; ++i)
        EXPECT_TRUE(RoomPostEq::sameBand(eq->userGraph().target().bands[static_cast<std::size_t>(i)],
                                         bands[static_cast<std::size_t>(i)]))
            << "band " << i;

    RoomPostEq::UserBands withNan = bands;
    withNan[0].q = std::numeric_limits<double>::quiet_NaN();
    eq->set(withNan, true);
    render(*eq, kBlock, 3);
    eq->set(withNan, true); // NaN never compares equal, so it republishes
    EXPECT_TRUE(eq->userGraph().snapshots().hasFresh());
}

TEST(RoomPostEq, RoomToneChangesTakeEffectAtTheNextPrepare)
{
    auto eq = prepared(userBands(), true);
    render(*eq, kBlock, 1);
    RoomPostEq::RoomToneBands louder = roomTone();
    louder[1].gainDb = 4.0;
    eq->setRoomTone(louder);
    render(*eq, kBlock, 2);
    EXPECT_EQ(eq->roomToneGraph().target().bands[1].gainDb, -2.0);

    eq->prepare(kFs, userBands(), true);
    render(*eq, kBlock, 3);
    EXPECT_EQ(eq->roomToneGraph().target().bands[1].gainDb, 4.0);
    EXPECT_EQ(eq->roomToneGraph().band(1).fadeMode, Band::kFadeNone);
}

TEST(RoomPostEq, BeforePrepareItIsInactive)
{
    RoomPostEq const eq;
    EXPECT_FALSE(eq.active());
    EXPECT_TRUE(eq.onGain().restsAt(1.0));
}

#if defined(__SSE2__) || defined(__x86_64__)
TEST(RoomPostEq, PrepareRestoresTheCallersFloatingPointMode)
{
    unsigned const saved = _mm_getcsr();
    for (unsigned mode : {saved & ~0x8040u, saved | 0x8040u})
    {
        _mm_setcsr(mode);
        auto eq = prepared(userBands(), true);
        // Compare the control bits; the low six bits are sticky exception flags.
        EXPECT_EQ(_mm_getcsr() & ~0x3Fu, mode & ~0x3Fu);
    }
    _mm_setcsr(saved);
}
#endif

} // namespace
} // namespace qv::room
