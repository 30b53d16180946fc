#include "qv/plugin/AnalysisEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
using namespace qv::analysis;

constexpr double kRate = 48000.0;
constexpr int kN = 16384; // the default transform
constexpr int kHop = kN / 4;
// A sine on bin 1000 of the default transform: no leakage between hops' windows.
constexpr double kSineHz = 1000.0 * kRate / kN;

class Analyser : public testing::Test
{
protected:
    Analyser()
    {
        engine->prepare (kRate, 512);
        engine->setCapturing (true);
    }

    // Pushes n samples of a sine (amplitude a, 0 for silence) in host-sized blocks.
    void push (int n, float a, Source source = Source::preEq)
    {
        std::vector<float> block (512);
        while (n > 0)
        {
            const int m = std::min (n, 512);
            for (int i = 0; i < m; ++i, ++phase)
                block[static_cast<size_t> (i)] =
                    a * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * kSineHz * phase / kRate));
            const float* ch[] = { block.data(), block.data() };
            engine->pushBlock (source, ch, 2, m);
            n -= m;
        }
    }

    DisplayFrame frame()
    {
        DisplayFrame f;
        EXPECT_TRUE (engine->getLatestFrame (f));
        return f;
    }

    uint64_t sequence()
    {
        DisplayFrame f;
        return engine->getLatestFrame (f) ? f.sequence : 0;
    }

    // The trace's level (or peak) at the display point nearest the sine.
    static float atSine (const DisplayFrame& f, bool peak = false)
    {
        size_t best = 0;
        for (size_t k = 0; k < kDisplayPoints; ++k)
            if (std::abs (f.frequencies[k] - kSineHz) < std::abs (f.frequencies[best] - kSineHz))
                best = k;
        return peak ? f.peakDb[0][best] : f.levelDb[0][best];
    }

    std::unique_ptr<AnalysisEngine> engine = std::make_unique<AnalysisEngine>();
    long phase = 0;
};

TEST (AnalyserLifecycle, NothingBeforePrepare)
{
    AnalysisEngine engine;
    engine.setCapturing (true);
    std::vector<float> x (kN, 0.5f);
    const float* ch[] = { x.data(), x.data() };
    engine.pushBlock (Source::preEq, ch, 2, kN);
    engine.pushBlock (Source::preEq, ch, 2, kN);
    engine.processPending (8);
    DisplayFrame f;
    f.sequence = 99;
    EXPECT_FALSE (engine.getLatestFrame (f));
    EXPECT_EQ (f.sequence, 99u);
}

TEST_F (Analyser, FullScaleSineReadsZeroDecibels)
{
    push (kN, 1.0f, Source::preEq);
    push (kN, 1.0f, Source::postEq);
    engine->processPending (8);
    const auto f = frame();
    ASSERT_EQ (f.traceCount, 2);
    EXPECT_EQ (f.traces[0].source, 0);
    EXPECT_EQ (f.traces[1].source, 1);
    for (int t = 0; t < 2; ++t)
    {
        const float top = *std::max_element (f.levelDb[static_cast<size_t> (t)].begin(), f.levelDb[static_cast<size_t> (t)].end());
        EXPECT_NEAR (top, 0.0f, 0.2f) << t;
    }
    EXPECT_NEAR (atSine (f), 0.0f, 0.2f);
}

TEST_F (Analyser, HopSchedule)
{
    push (3 * kHop, 1.0f); // three hops fall due before there is a window: used up, no frame
    engine->processPending (8);
    EXPECT_EQ (sequence(), 0u);
    push (kHop, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 1u);
    push (kHop - 1, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 1u);
    push (1, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 2u);

    // Twenty hops behind: eight run, the rest are dropped rather than caught up later.
    push (20 * kHop + kHop / 2, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 3u);
    push (kHop / 2 - 1, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 3u);
    push (1, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 4u);
}

// The hop limit is shared by the streams: one reached after it is used up keeps its hops.
TEST_F (Analyser, StreamsShareTheHopLimit)
{
    push (kN, 1.0f, Source::preEq);
    push (kN, 1.0f, Source::postEq);
    engine->processPending (2);
    EXPECT_EQ (frame().traceCount, 1);
    EXPECT_EQ (frame().traces[0].source, 0);
    engine->processPending (8); // no new samples: stream 1's four hops run now
    EXPECT_EQ (frame().sequence, 2u);
    EXPECT_EQ (frame().traceCount, 2);
}

TEST_F (Analyser, ChannelLayoutsAndTilt)
{
    // A sine on the left only; the right channel is silent.
    std::vector<float> left (kN), right (kN, 0.0f);
    for (int i = 0; i < kN; ++i)
        left[static_cast<size_t> (i)] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * kSineHz * i / kRate));
    const float* ch[] = { left.data(), right.data() };
    const auto analyse = [&] (ChannelMode mode, int tilt)
    {
        engine->prepare (kRate, 512);
        AnalyzerSettings s;
        s.source = SourceSelect::preEq;
        s.channels = mode;
        s.tilt = tilt;
        engine->setSettings (s);
        engine->pushBlock (Source::preEq, ch, 2, kN);
        engine->processPending (8);
        return frame();
    };

    auto f = analyse (ChannelMode::leftRight, 0);
    ASSERT_EQ (f.traceCount, 2);
    EXPECT_EQ (f.traces[1].channel, 1);
    EXPECT_NEAR (atSine (f), 0.0f, 0.2f);
    EXPECT_LT (*std::max_element (f.levelDb[1].begin(), f.levelDb[1].end()), -150.0f);

    f = analyse (ChannelMode::midSide, 0); // mid and side each carry half the amplitude
    ASSERT_EQ (f.traceCount, 2);
    EXPECT_NEAR (atSine (f), -6.02f, 0.2f);
    EXPECT_NEAR (*std::max_element (f.levelDb[1].begin(), f.levelDb[1].end()), -6.02f, 0.2f);

    f = analyse (ChannelMode::combined, 3); // mean of the powers, then 6 dB per octave about 1 kHz
    ASSERT_EQ (f.traceCount, 1);
    size_t k = 0;
    while (f.frequencies[k + 1] < kSineHz)
        ++k;
    const size_t nearest = kSineHz - f.frequencies[k] < f.frequencies[k + 1] - kSineHz ? k : k + 1;
    EXPECT_NEAR (f.levelDb[0][nearest], -3.01f + 6.0f * std::log2 (f.frequencies[nearest] / 1000.0f), 0.2f);
}

TEST_F (Analyser, LevelFallsAtTheRangeRateRisesAtOnceAndPeaksHold)
{
    push (kN, 1.0f);
    engine->processPending (8);
    const float start = atSine (frame());

    // Silence: every hop lowers the level by hop time x range / (smoothing x 3.6).
    const float fallPerHop = static_cast<float> (kHop / kRate * 90.0 / (0.25 * 4 * 0.9));
    push (kN, 0.0f);
    engine->processPending (1);
    EXPECT_NEAR (atSine (frame()), start - fallPerHop, 0.01f);
    push (kHop, 0.0f);
    engine->processPending (1);
    EXPECT_NEAR (atSine (frame()), start - 2 * fallPerHop, 0.01f);
    EXPECT_NEAR (atSine (frame(), true), start, 0.01f); // the peak holds

    engine->resetPeaks();
    push (kHop, 0.0f);
    engine->processPending (1);
    EXPECT_NEAR (atSine (frame(), true), start - 2 * fallPerHop, 0.01f);

    push (kN, 1.0f); // louder again: up within one hop
    engine->processPending (1);
    EXPECT_NEAR (atSine (frame()), start, 0.05f);
}

TEST_F (Analyser, FrozenDisplayKeepsDrainingButPublishesNothing)
{
    auto s = engine->settings();
    s.frozen = true;
    engine->setSettings (s);
    push (AnalysisEngine::kQueueCapacity, 1.0f);
    engine->processPending (8);
    push (AnalysisEngine::kQueueCapacity, 1.0f); // fits only because the queue was drained
    EXPECT_EQ (engine->droppedBlocks(), 0u);
    EXPECT_EQ (sequence(), 0u);
    s.frozen = false;
    engine->setSettings (s);
    engine->processPending (8);
    EXPECT_EQ (sequence(), 1u);
}

TEST_F (Analyser, FullQueueDropsWholeBlocksUntilDrained)
{
    push (AnalysisEngine::kQueueCapacity - 100, 1.0f);
    push (512, 1.0f); // does not fit: dropped whole, not split
    push (100, 1.0f); // fits exactly
    EXPECT_EQ (engine->droppedBlocks(), 1u);
    push (1, 1.0f);
    EXPECT_EQ (engine->droppedBlocks(), 2u);
    engine->processPending (8);
    push (512, 1.0f);
    EXPECT_EQ (engine->droppedBlocks(), 2u);
}

TEST_F (Analyser, CaptureOffQueuesNothing)
{
    engine->setCapturing (false);
    push (2 * AnalysisEngine::kQueueCapacity, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (engine->droppedBlocks(), 0u);
    EXPECT_EQ (sequence(), 0u);
}

TEST_F (Analyser, PrepareDiscardsEverything)
{
    push (kN, 1.0f);
    engine->processPending (8);
    ASSERT_EQ (sequence(), 1u);
    engine->prepare (44100.0, 256);
    EXPECT_EQ (sequence(), 0u);
    push (kN, 1.0f);
    engine->processPending (8);
    EXPECT_EQ (frame().sequence, 1u);
    EXPECT_EQ (frame().sampleRate, 44100.0);
}

TEST (CaptureFifoTest, ABlockThatDoesNotFitIsDroppedWhole)
{
    CaptureFifo fifo (2, 8);
    std::vector<float> left { 1, 2, 3, 4, 5, 6 }, right { -1, -2, -3, -4, -5, -6 };
    const float* ch[] = { left.data(), right.data() };
    EXPECT_TRUE (fifo.push (ch, 2, 6));
    EXPECT_FALSE (fifo.push (ch, 2, 3));
    EXPECT_EQ (fifo.dropped(), 1u);
    EXPECT_EQ (fifo.ready(), 6);
    EXPECT_TRUE (fifo.push (ch, 2, 2));
    EXPECT_EQ (fifo.ready(), 8);

    std::vector<float> l (8), r (8);
    ASSERT_EQ (fifo.read (l.data(), r.data(), 8), 8);
    EXPECT_EQ (l, (std::vector<float> { 1, 2, 3, 4, 5, 6, 1, 2 }));
    EXPECT_EQ (r[7], -2.0f);
    // Wrapped around the end of the buffer.
    EXPECT_TRUE (fifo.push (ch, 2, 5));
    ASSERT_EQ (fifo.read (l.data(), r.data(), 8), 5);
    EXPECT_EQ (l[4], 5.0f);
}

TEST (DisplayGrid, FiveHundredTwelveLogarithmicPoints)
{
    for (const auto& [rate, top] : { std::pair { 44100.0, 20947.5f }, std::pair { 96000.0, 30000.0f } })
    {
        const auto f = displayFrequencies (rate);
        EXPECT_FLOAT_EQ (f.front(), 10.0f);
        EXPECT_NEAR (f.back(), top, top * 1e-6f);
        const double ratio = static_cast<double> (f[1]) / f[0];
        for (size_t k = 1; k < f.size(); ++k)
            EXPECT_NEAR (static_cast<double> (f[k]) / f[k - 1], ratio, 1e-5) << k;
    }
}

TEST (DisplayGrid, BandsTakeTheLoudestBinAndGapsInterpolateInDecibels)
{
    const std::vector<float> power { 1.0f, 100.0f, 0.01f, 1.0f };
    EXPECT_EQ (aggregateBinPower (power.data(), 4, 10.0, 5.0, 25.0, 15.0), 100.0f);
    // Between bins 2 and 3 (at 2.5 bins): -20 dB and 0 dB meet at -10 dB.
    EXPECT_NEAR (aggregateBinPower (power.data(), 4, 10.0, 24.0, 26.0, 25.0), 0.1f, 1e-6f);
    EXPECT_EQ (aggregateBinPower (power.data(), 4, 10.0, 100.0, 200.0, 150.0), 1.0f); // beyond the last bin
}
} // namespace
