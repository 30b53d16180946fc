#include "ProcessorFixture.h"
#include "RtInterposer.h"

// processBlock on the audio thread: no allocation, lock or throw in any layout, for
// blocks smaller and larger than the prepared size, with and without a host tempo.
namespace
{
using ProcessorRealTime = ProcessorFixture;

TEST_F (ProcessorRealTime, BlocksAllocateNothingAndTakeNoLock)
{
    {
        // The interposer sees this executable's allocations at all.
        qv::rt::resetCounts();
        const qv::rt::Armed armed;
        juce::MemoryBlock probe (1000);
    }
    ASSERT_GE (qv::rt::counts().allocations, 1);

    TestHead head;
    processor.setPlayHead (&head);
    set ("predelay_sync", 1.0f);
    for (auto [ins, outs] : { std::pair { 2, 2 }, { 1, 2 }, { 1, 1 } })
    {
        SCOPED_TRACE (std::to_string (ins) + " -> " + std::to_string (outs));
        prepare (ins, outs, 48000.0, 256);
        std::vector<juce::AudioBuffer<float>> blocks;
        for (int n : { 1, 255, 256, 257, 1000 })
        {
            blocks.emplace_back (std::max (ins, outs), n);
            blocks.back().clear();
            blocks.back().setSample (0, n - 1, 0.5f);
        }
        qv::rt::resetCounts();
        {
            const qv::rt::Armed armed;
            for (auto& b : blocks)
            {
                head.bpm = b.getNumSamples() % 2 == 0 ? std::optional<double> (97.0) : std::nullopt;
                processor.processBlock (b, midi);
            }
            processor.setNonRealtime (true);
            processor.setNonRealtime (false);
        }
        const auto c = qv::rt::counts();
        EXPECT_EQ (c.allocations, 0);
        EXPECT_EQ (c.releases, 0);
        EXPECT_EQ (c.locks, 0);
        EXPECT_EQ (c.throws, 0);
        EXPECT_EQ (processor.outputPeak.exchange (0.0f), 0.5f);
    }
    processor.setPlayHead (nullptr);
}
} // namespace
