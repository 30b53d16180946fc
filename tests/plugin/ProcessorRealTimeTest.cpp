#include "ProcessorFixture.h"
#include "RtInterposer.h"
#include "qv/room/RoomParameters.h"

#include <chrono>

// processBlock on the audio thread: no allocation, lock or throw in any layout, for
// blocks smaller and larger than the prepared size, with and without a host tempo, and
// while the engine host's workers deliver the designs that moving parameters ask for.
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
        // Until the workers have delivered a few designs, bounded in time.
        const auto& host = processor.getEngineHost();
        const auto before = host.stats();
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        qv::rt::Counts total;
        int k = 0;
        for (; std::chrono::steady_clock::now() < end; ++k)
        {
            const auto now = host.stats();
            if (now.fullResults >= before.fullResults + 3 && now.earlyResults >= before.earlyResults + 3)
                break;
            if (k % 7 == 0) // on the message thread, between blocks
            {
                set ("decay_s", 0.6f + 0.01f * static_cast<float> (k % 50));
                set ("room_width_m", 5.0f + 0.05f * static_cast<float> (k % 40));
                set ("mix_pct", k % 14 == 0 ? 40.0f : 25.0f);
                set (qv::room::postEqBandId (2, "on"), k % 21 == 0 ? 1.0f : 0.0f);
            }
            auto& b = blocks[static_cast<size_t> (k) % blocks.size()];
            b.clear();
            b.setSample (0, b.getNumSamples() - 1, 0.5f);
            head.bpm = k % 3 == 0 ? std::optional<double> (97.0 + k % 5) : std::nullopt;
            qv::rt::resetCounts();
            {
                const qv::rt::Armed armed;
                processor.processBlock (b, midi);
            }
            const auto c = qv::rt::counts();
            total.allocations += c.allocations;
            total.releases += c.releases;
            total.locks += c.locks;
            total.throws += c.throws;
        }
        const auto after = host.stats();
        EXPECT_GE (after.fullResults, before.fullResults + 3) << "after " << k << " blocks";
        EXPECT_GE (after.earlyResults, before.earlyResults + 3);
        EXPECT_EQ (total.allocations, 0);
        EXPECT_EQ (total.releases, 0);
        EXPECT_EQ (total.locks, 0);
        EXPECT_EQ (total.throws, 0);
        EXPECT_EQ (processor.inputPeak.exchange (0.0f), 0.5f);
    }
    processor.setPlayHead (nullptr);
}
} // namespace
