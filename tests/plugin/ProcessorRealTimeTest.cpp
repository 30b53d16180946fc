#include "../editor/MessagePump.h"
#include "ProcessorFixture.h"
#include "RtInterposer.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/editor/RoomBridge.h"

#include <array>
#include <chrono>
#include <iostream>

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

// Host automation as JUCE's wrappers deliver it: parameter changes on the audio thread,
// inside the block, with the editor's bridge listening. The bridge's listener may only post
// one asynchronous update; what that post costs is JUCE's own message queue.
namespace
{
using qv::rt::Counts;

Counts& operator+= (Counts& a, const Counts& b)
{
    a.allocations += b.allocations;
    a.releases += b.releases;
    a.locks += b.locks;
    a.throws += b.throws;
    return a;
}

std::ostream& operator<< (std::ostream& os, const Counts& c)
{
    return os << c.allocations << " allocations, " << c.releases << " releases, " << c.locks << " locks, " << c.throws
              << " throws";
}

class AutomatedSession : public ProcessorFixture
{
protected:
    // One block with four automated parameters, all on the (armed) audio thread.
    Counts automatedBlock (int k)
    {
        static constexpr std::array<const char*, 4> kAutomated { "mix_pct", "decay_s", "stereo_pct", "post3_gain_db" };
        block.clear();
        block.setSample (0, 0, 0.5f);
        qv::rt::resetCounts();
        {
            const qv::rt::Armed armed;
            for (size_t i = 0; i < kAutomated.size(); ++i)
                state.getParameter (kAutomated[i])->setValueNotifyingHost (static_cast<float> ((k * 7 + static_cast<int> (i) * 3) % 20) / 20.0f);
            processor.processBlock (block, midi);
        }
        return qv::rt::counts();
    }

    juce::AudioBuffer<float> block { 2, 256 };
};

TEST_F (AutomatedSession, TheBridgeAddsNothingButJucesOnePostPerServedUpdate)
{
    prepare (2, 2, 48000.0, 256);
    constexpr int kBlocks = 40;

    // Without an editor: what JUCE's parameter notifications cost by themselves.
    Counts alone;
    for (int k = 0; k < kBlocks; ++k)
    {
        pumpMessages();
        alone += automatedBlock (k);
    }

    qv::room::ui::RoomBridge bridge (processor);
    int updates = 0;
    bridge.onChange = [&] { ++updates; };
    Counts posting, coalesced;
    for (int k = 0; k < kBlocks; ++k)
    {
        // Every other block the message thread has served the last update, so that block's
        // first change posts again; in the others an update is still pending.
        if (k % 2 == 0)
            pumpMessages();
        (k % 2 == 0 ? posting : coalesced) += automatedBlock (k);
    }
    pumpMessages();

    const Counts perHalf = [&]
    {
        Counts half = alone;
        half.allocations /= 2, half.releases /= 2, half.locks /= 2, half.throws /= 2;
        return half;
    }();
    std::cout << "without bridge, " << kBlocks << " blocks: " << alone << "\n"
              << "with bridge, " << kBlocks / 2 << " blocks that post: " << posting << "\n"
              << "with bridge, " << kBlocks / 2 << " blocks with an update pending: " << coalesced << "\n";

    EXPECT_EQ (updates, kBlocks / 2); // one message-thread call per served update
    // A pending update: the listener's coalescing check alone, nothing counted.
    EXPECT_EQ (coalesced.allocations, perHalf.allocations);
    EXPECT_EQ (coalesced.releases, perHalf.releases);
    EXPECT_EQ (coalesced.locks, perHalf.locks);
    EXPECT_EQ (coalesced.throws, 0);
    // A post is JUCE 8.0.6's InternalMessageQueue::postMessage: its lock taken twice (around
    // the queue and again after the wake-up byte is written to its socket pair, a write that
    // cannot block with at most 128 bytes in flight) and one allocation when the queue's
    // array, emptied by the last drain, grows again. Nothing is freed on the audio thread.
    EXPECT_EQ (posting.locks, perHalf.locks + 2 * (kBlocks / 2));
    EXPECT_LE (posting.allocations, perHalf.allocations + kBlocks / 2);
    EXPECT_EQ (posting.releases, perHalf.releases);
    EXPECT_EQ (posting.throws, 0);
}
} // namespace
