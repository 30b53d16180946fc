#include "EqTestSupport.h"
#include "qv/engine/DesignBand.h"
#include "qv/engine/EqGraph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace qv {
namespace {

using test::makeBand;
using test::toDb;

struct Stereo
{
    std::vector<float> L, R;
};

class EqGraphTest : public ::testing::Test
{
protected:
    void prepare(double fs)
    {
        fs_ = fs;
        graph_ = std::make_unique<EqGraph>();
        graph_->setSampleRate(fs);
        graph_->setChannelCount(2);
        graph_->reset();
    }

    void publish(Snapshot const& s) { graph_->snapshots().publish(s); }

    void publishBand(BandState const& band, int slot = 0)
    {
        Snapshot s;
        s.bands[static_cast<std::size_t>(slot)] = band;
        publish(s);
    }

    // Runs both channels through the graph in blocks of `block` (not a multiple of the
    // control interval, so chunking is exercised too).
    void run(Stereo& x, int block = 100)
    {
        int const n = static_cast<int>(x.L.size());
        for (int start = 0; start < n; start += block)
        {
            float* ch[2] = {x.L.data() + start, x.R.data() + start};
            graph_->process(ch, 2, std::min(block, n - start));
        }
    }

    Stereo run(std::vector<float> const& in, int block = 100)
    {
        Stereo x{in, in};
        run(x, block);
        return x;
    }

    double fs_ = 48000.0;
    std::unique_ptr<EqGraph> graph_;
};

std::vector<float> noise(int n, unsigned seed)
{
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> dist(-0.5f, 0.5f);
    std::vector<float> x(static_cast<std::size_t>(n));
    for (float& v : x)
        v = dist(rng);
    return x;
}

// A fixed render whose output bits are known, through everything that redesigns a band or
// moves its bank: a glide, a switch on and off (fades), a change of type (crossfade), gain
// offsets that change and then hold (the last change while a band fades), a state made NaN
// (recovery) and long stretches at rest. Speed work on the graph must leave every bit as it
// was; the hash is that of the graph that designed every band at every tick.
TEST_F(EqGraphTest, RendersItsKnownBits)
{
    prepare(48000.0);
    Snapshot s;
    s.bands[0] = makeBand(0, 400.0, 6.0, 1.5);
    s.bands[1] = makeBand(2, 6000.0, -4.0);
    s.bands[3] = makeBand(3, 80.0, 0.0, 0.7, 24.0);
    publish(s);
    int const n = 96000;
    std::vector<float> L = noise(n, 31), R = noise(n, 32);
    double offsets[EqGraph::kMaxBands] = {};
    // Each change happens once, at the first block starting at or after its sample.
    std::vector<std::pair<int, std::function<void(int)>>> changes = {
        {8000, [&](int) { s.bands[0].freqHz = 1200.0; publish(s); }},          // a glide
        {20000, [&](int) { s.bands[2] = makeBand(0, 2500.0, -8.0, 4.0); s.bands[1].on = false; publish(s); }}, // fades
        {34000, [&](int) { s.bands[3] = makeBand(4, 12000.0, 0.0, 0.7, 12.0); s.bands[0].freqHz = 1100.0; publish(s); }}, // a crossfade while gliding
        {59500, [&](int) { s.bands[2].type = 1; publish(s); }}, // a crossfade as the offsets come to rest
        {70000, [&](int at) { L[static_cast<std::size_t>(at)] = std::numeric_limits<float>::quiet_NaN(); }}, // recovery
    };
    int const lengths[] = {100, 32, 1, 64, 31, 33, 500};
    std::size_t next = 0;
    for (int start = 0, k = 0; start < n; ++k)
    {
        int const m = std::min(lengths[k % 7], n - start);
        if (next < changes.size() && start >= changes[next].first)
            changes[next++].second(start);
        if (start >= 46000 && start < 60000) // offsets moving, then holding
            offsets[0] = offsets[2] = -0.0002 * (start - 46000);
        float* ch[2] = {L.data() + start, R.data() + start};
        graph_->process(ch, 2, m, offsets);
        start += m;
    }
    EXPECT_EQ(test::bitsHash(L, R), 0xd8929ec96a3b59b3ull);
}

TEST_F(EqGraphTest, DrawnCurveIsTheResponseOfTheRunningFilter)
{
    struct Row
    {
        char const* what;
        BandState band;
    };
    Row const rows[] = {
        {"bell", makeBand(0, 1000.0, 9.0, 2.0)},
        {"bell cascade", makeBand(0, 2500.0, -12.0, 1.0, 48.0)},
        {"low shelf", makeBand(1, 300.0, 6.0)},
        {"high shelf shaped", makeBand(2, 5000.0, -8.0, 0.7, 12.0, 0.2)},
        {"high pass resonant", makeBand(3, 200.0, 0.0, 2.0, 30.0)},
        {"low pass steep", makeBand(4, 4000.0, 0.0, 0.7071, 96.0)},
        {"notch", makeBand(5, 700.0, 0.0, 5.0)},
        {"band pass", makeBand(6, 1500.0, 0.0, 1.5, 24.0)},
        {"tilt", makeBand(7, 1000.0, -10.0)},
    };
    double const freqs[] = {60, 150, 300, 700, 1000, 1500, 2500, 4000, 8000, 16000};
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        prepare(48000.0);
        publishBand(row.band);
        std::vector<float> impulse(32768, 0.0f);
        impulse[0] = 1.0f;
        Stereo const h = run(impulse);

        BandCoeffs drawn;
        designBand(row.band, fs_, 1.0, drawn);
        for (double f : freqs)
        {
            SCOPED_TRACE("f = " + std::to_string(f));
            std::complex<double> const curve = bandResponse(drawn, f, fs_);
            std::complex<double> const measured = test::responseAt(h.L, f, fs_);
            // Float output rounding limits agreement to about 1e-6 of the response.
            EXPECT_LT(std::abs(measured - curve), 1e-5);
            if (std::abs(curve) > 1e-3)
            {
                EXPECT_NEAR(toDb(std::abs(measured)), toDb(std::abs(curve)), 1e-3);
            }
            EXPECT_EQ(h.L, h.R);
        }
    }
}

TEST_F(EqGraphTest, InactiveBandsAreExactlyTransparent)
{
    prepare(48000.0);
    Snapshot s;
    for (int i = 0; i < EqGraph::kMaxBands; ++i)
    {
        BandState b = makeBand(i % 8, 200.0 + 300.0 * i, 12.0, 2.0, 24.0);
        b.on = i % 2 == 0;
        b.bypass = i % 2 == 0; // every band either off or bypassed
        s.bands[static_cast<std::size_t>(i)] = b;
    }
    publish(s);
    std::vector<float> const x = noise(4096, 1);
    Stereo const y = run(x);
    EXPECT_EQ(y.L, x);
    EXPECT_EQ(y.R, x);
}

TEST_F(EqGraphTest, SwitchedOffBandFadesOutThenCostsNothing)
{
    prepare(48000.0);
    publishBand(makeBand(0, 1000.0, 12.0, 1.0));
    run(noise(4800, 2));

    BandState off = makeBand(0, 1000.0, 12.0, 1.0);
    off.bypass = true;
    publishBand(off);
    Stereo head = run(noise(1199, 3), 1199);
    EXPECT_EQ(graph_->band(0).fadeMode, Band::kFadeOut);
    EXPECT_EQ(graph_->band(0).fadeRemaining, 1);
    run(noise(1, 4));
    EXPECT_EQ(graph_->band(0).fadeMode, Band::kFadeNone);

    std::vector<float> const x = noise(2000, 5);
    Stereo const y = run(x);
    EXPECT_EQ(y.L, x);
    EXPECT_EQ(y.R, x);
}

TEST_F(EqGraphTest, FadeLengthIs25MsAtEveryRate)
{
    struct Row
    {
        double fs;
        int length;
    };
    for (Row const row : {Row{48000.0, 1200}, Row{44100.0, 1103}, Row{96000.0, 2400}})
    {
        SCOPED_TRACE(row.fs);
        prepare(row.fs);
        publishBand(makeBand(0, 1000.0, 12.0)); // first snapshot: no fade
        run(noise(64, 1));
        EXPECT_EQ(graph_->band(0).fadeMode, Band::kFadeNone);

        BandState on = makeBand(2, 3000.0, 6.0);
        publishBand(on, 1); // band 1 switched on: fades in from dry
        run(noise(row.length - 1, 2), 64);
        EXPECT_EQ(graph_->band(1).fadeMode, Band::kFadeIn);
        EXPECT_EQ(graph_->band(1).fadeLength, row.length);
        EXPECT_EQ(graph_->band(1).fadeRemaining, 1);
        run(noise(1, 3));
        EXPECT_EQ(graph_->band(1).fadeMode, Band::kFadeNone);
    }
}

TEST_F(EqGraphTest, StructuralChangeCrossfadesToTheOtherBank)
{
    prepare(48000.0);
    publishBand(makeBand(0, 1000.0, 12.0));
    run(noise(3200, 1));
    ASSERT_EQ(graph_->band(0).activeBank, 0);

    struct Row
    {
        char const* what;
        BandState next;
    };
    Row const rows[] = {{"type", makeBand(1, 1000.0, 12.0)},
                        {"placement", makeBand(1, 1000.0, 12.0, 0.7071, 12.0, 0.5, 4)},
                        {"slope", makeBand(1, 1000.0, 12.0, 0.7071, 24.0, 0.5, 4)}};
    int bank = 0;
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        publishBand(row.next);
        run(noise(32, 2));
        Band const& band = graph_->band(0);
        EXPECT_EQ(band.fadeMode, Band::kCrossfade);
        EXPECT_EQ(band.pendingBank, 1 - bank);
        EXPECT_TRUE(band.keys[static_cast<std::size_t>(1 - bank)].matches(row.next, fs_, 1.0));
        run(noise(1200, 3)); // the fade started within the last 32 samples
        EXPECT_EQ(band.fadeMode, Band::kFadeNone);
        EXPECT_EQ(band.activeBank, 1 - bank);
        bank = 1 - bank;
    }
}

TEST_F(EqGraphTest, FrequencyGlidesWithA15MsTimeConstantWithoutCrossfade)
{
    prepare(48000.0);
    publishBand(makeBand(0, 1000.0, 12.0, 1.0));
    run(noise(320, 1), 32);
    publishBand(makeBand(0, 2000.0, 12.0, 1.0));

    // 45 control ticks of 32 samples = 30 ms = two time constants.
    for (int tick = 0; tick < 45; ++tick)
    {
        run(noise(32, static_cast<unsigned>(tick)), 32);
        ASSERT_EQ(graph_->band(0).fadeMode, Band::kFadeNone);
    }
    Band const& band = graph_->band(0);
    double const designedHz = band.keys[static_cast<std::size_t>(band.activeBank)].state.freqHz;
    EXPECT_NEAR((2000.0 - designedHz) / 1000.0, std::exp(-2.0), 1e-9);
}

// Largest second difference in [from, to): a smooth signal's is small, a step's is the
// size of the step.
double maxKink(std::vector<float> const& y, std::size_t from, std::size_t to)
{
    double m = 0.0;
    for (std::size_t i = std::max<std::size_t>(from, 2); i < to; ++i)
        m = std::max(m, std::abs(double{y[i]} - 2.0 * double{y[i - 1]} + double{y[i - 2]}));
    return m;
}

TEST_F(EqGraphTest, SettingChangesProduceNoStep)
{
    // A 203 Hz sine of 0.25 peak (the change lands away from a zero crossing); the strongest
    // setting lifts it to about 1.0, whose own second difference is at most 7e-4. With fades
    // and glides every row stays below 0.006 (the frequency glide is the largest); the same
    // changes made abruptly give 0.009 (q) to 0.6 (type).
    struct Row
    {
        char const* what;
        BandState before;
        BandState after;
    };
    BandState off = makeBand(0, 200.0, 12.0, 1.0);
    off.on = false;
    Row const rows[] = {
        {"switch on", off, makeBand(0, 200.0, 12.0, 1.0)},
        {"switch off", makeBand(0, 200.0, 12.0, 1.0), off},
        {"type", makeBand(0, 200.0, 12.0, 1.0), makeBand(3, 2000.0, 0.0, 0.7, 48.0)},
        {"placement", makeBand(0, 200.0, 12.0, 1.0), makeBand(0, 200.0, 12.0, 1.0, 12.0, 0.5, 1)},
        {"slope", makeBand(3, 400.0, 0.0, 0.7, 12.0), makeBand(3, 400.0, 0.0, 0.7, 96.0)},
        {"frequency", makeBand(0, 200.0, 12.0, 1.0), makeBand(0, 4000.0, 12.0, 1.0)},
        {"gain", makeBand(0, 200.0, 12.0, 1.0), makeBand(0, 200.0, -12.0, 1.0)},
        {"q", makeBand(0, 200.0, 12.0, 8.0), makeBand(0, 200.0, 12.0, 0.3)},
    };
    for (Row const& row : rows)
    {
        SCOPED_TRACE(row.what);
        prepare(48000.0);
        publishBand(row.before);
        int const settle = 9600, change = 9600;
        std::vector<float> const x = test::sine(settle + change, 203.0, fs_, 0.25f);
        Stereo y{std::vector<float>(x.begin(), x.begin() + settle), {}};
        y.R = y.L;
        run(y);
        publishBand(row.after);
        Stereo z{std::vector<float>(x.begin() + settle, x.end()), {}};
        z.R = z.L;
        run(z);
        std::vector<float> all = y.L;
        all.insert(all.end(), z.L.begin(), z.L.end());
        EXPECT_LT(maxKink(all, settle / 2, all.size()), 0.007);
    }
}

TEST_F(EqGraphTest, NonFiniteStateResetsTheBandAndTheGraphKeepsRunning)
{
    Snapshot s;
    s.bands[0] = makeBand(0, 300.0, 6.0, 1.0);
    s.bands[1] = makeBand(4, 5000.0, 0.0, 0.7, 24.0);

    prepare(48000.0);
    publish(s);
    Stereo warm{noise(64, 1), noise(64, 2)};
    run(warm, 32);
    Stereo poisoned{noise(32, 3), noise(32, 4)};
    poisoned.L[5] = std::numeric_limits<float>::infinity();
    run(poisoned, 32);
    for (int b = 0; b < 2; ++b)
    {
        EXPECT_EQ(graph_->band(b).activeBank, 0);
        EXPECT_EQ(graph_->band(b).fadeMode, Band::kFadeNone);
    }
    Stereo after{noise(960, 5), noise(960, 6)};
    run(after, 32);

    // After the reset the graph behaves like a fresh one that saw silence so far.
    auto fresh = std::make_unique<EqGraph>();
    fresh->setSampleRate(48000.0);
    fresh->reset();
    fresh->snapshots().publish(s);
    std::vector<float> silence(96, 0.0f);
    float* silent[2] = {silence.data(), silence.data()};
    fresh->process(silent, 1, 96);
    Stereo expected{noise(960, 5), noise(960, 6)};
    for (int start = 0; start < 960; start += 32)
    {
        float* ch[2] = {expected.L.data() + start, expected.R.data() + start};
        fresh->process(ch, 2, 32);
    }
    EXPECT_EQ(after.L, expected.L);
    EXPECT_EQ(after.R, expected.R);
}

TEST_F(EqGraphTest, SnapshotPublishedBeforeResetIsTakenWithoutFades)
{
    prepare(48000.0);
    publishBand(makeBand(1, 500.0, -6.0));
    graph_->reset();
    run(noise(32, 1));
    EXPECT_TRUE(graph_->adopted());
    EXPECT_EQ(graph_->band(0).fadeMode, Band::kFadeNone);
    EXPECT_EQ(graph_->band(0).banks[0].count, 1);
}

TEST_F(EqGraphTest, OutputGainAppliesToBothChannels)
{
    prepare(48000.0);
    Snapshot s;
    s.outputGainDb = -6.0;
    publish(s);
    std::vector<float> const x = noise(256, 1);
    Stereo const y = run(x);
    float const g = static_cast<float>(std::pow(10.0, -6.0 / 20.0));
    for (std::size_t i = 0; i < x.size(); ++i)
    {
        ASSERT_EQ(y.L[i], x[i] * g) << "sample " << i;
        ASSERT_EQ(y.R[i], x[i] * g) << "sample " << i;
    }
}

} // namespace
} // namespace qv
