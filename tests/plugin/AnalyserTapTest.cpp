#include "qv/plugin/AnalyserTap.h"
#include "qv/engine/RoomPostEq.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
// The wet path as the engine runs it: a sine through the post equaliser with one bell of
// +12 dB on the sine. The analyser sees it flat before the equaliser and raised after it.
TEST (AnalyserTap, FeedsTheSignalBeforeAndAfterTheUserEqualiser)
{
    constexpr double rate = 48000.0;
    const double sineHz = 1000.0 * rate / 16384.0;
    auto analyser = std::make_unique<qv::analysis::AnalysisEngine>();
    analyser->prepare (rate, 128);
    qv::room::AnalyserTap tap (*analyser);

    auto eq = std::make_unique<qv::room::RoomPostEq>();
    qv::room::RoomPostEq::UserBands bands {};
    bands[0].on = true;
    bands[0].freqHz = sineHz;
    bands[0].gainDb = 12.0;
    bands[0].q = 1.0;
    eq->prepare (rate, bands, true);
    eq->setWetTap (&tap);

    std::array<float, 128> left {}, right {};
    long t = 0;
    const auto run = [&] (int samples)
    {
        for (int done = 0; done < samples; done += 128)
        {
            for (size_t i = 0; i < left.size(); ++i, ++t)
                left[i] = right[i] = static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * sineHz * t / rate));
            eq->set (bands, true);
            eq->process (left.data(), right.data(), 128);
        }
    };

    run (32768); // not capturing: nothing queued
    analyser->processPending (8);
    qv::analysis::DisplayFrame f;
    EXPECT_FALSE (analyser->getLatestFrame (f));

    analyser->setCapturing (true);
    run (32768);
    analyser->processPending (8); // stream 0 takes all eight hops
    analyser->processPending (8); // stream 1 kept its own
    ASSERT_TRUE (analyser->getLatestFrame (f));
    ASSERT_EQ (f.traceCount, 2);
    const auto top = [&] (int trace)
    { return *std::max_element (f.levelDb[static_cast<size_t> (trace)].begin(), f.levelDb[static_cast<size_t> (trace)].end()); };
    EXPECT_EQ (f.traces[0].source, 0);
    EXPECT_NEAR (top (0), 0.0f, 0.3f);
    EXPECT_EQ (f.traces[1].source, 1);
    EXPECT_NEAR (top (1), 12.0f, 0.5f);
}
} // namespace
