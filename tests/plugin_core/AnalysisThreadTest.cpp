#include "qv/plugin/AnalysisEngine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// A host may prepare the processor on its own thread while the editor's timer analyses on
// the message thread. Run under ThreadSanitizer in the sanitizer builds.
TEST (AnalysisThreads, PrepareWhileTheDisplayAnalyses)
{
    using namespace qv::analysis;
    AnalysisEngine engine;
    engine.prepare (48000.0, 512);
    engine.setCapturing (true);
    std::atomic<bool> done { false };
    std::atomic<int> frames { 0 };

    std::thread display ([&]
    {
        DisplayFrame f;
        while (! done.load())
        {
            engine.processPending (8);
            if (engine.getLatestFrame (f))
            {
                EXPECT_GE (f.traceCount, 1);
                EXPECT_GT (f.sampleRate, 0.0);
                frames.fetch_add (1);
            }
        }
    });

    // The host: render (push) a burst, then prepare again, alternating rates.
    std::vector<float> block (2048, 0.25f);
    const float* ch[] = { block.data(), block.data() };
    for (int round = 0; round < 60; ++round)
    {
        for (int b = 0; b < 12; ++b)
        {
            engine.pushBlock (Source::preEq, ch, 2, 2048);
            engine.pushBlock (Source::postEq, ch, 2, 2048);
        }
        std::this_thread::yield();
        engine.prepare (round % 2 == 0 ? 44100.0 : 96000.0, 512);
    }
    done.store (true);
    display.join();

    // After the last prepare the engine starts afresh.
    DisplayFrame f;
    EXPECT_FALSE (engine.getLatestFrame (f));
    for (int b = 0; b < 12; ++b)
        engine.pushBlock (Source::preEq, ch, 2, 2048);
    engine.processPending (8);
    ASSERT_TRUE (engine.getLatestFrame (f));
    EXPECT_EQ (f.sequence, 1u);
}
