#include "ProcessorFixture.h"
#include "qv/plugin/AnalysisEngine.h"
#include "qv/engine/Positions.h"
#include "qv/plugin/PeakMagnitude.h"

#include <bit>
#include <chrono>
#include <functional>
#include <utility>
#include <vector>
#include <cmath>
#include <thread>
#include <limits>

namespace
{
using namespace qv::room;
using Set = juce::AudioChannelSet;

using ProcessorAudio = ProcessorFixture;

juce::AudioBuffer<float> ramp (int channels, int n)
{
    juce::AudioBuffer<float> b (channels, n);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, (ch == 0 ? 0.001f : -0.0005f) * static_cast<float> (i % 997));
    return b;
}

// The full designs the engine host made during one stereo block of 1024 samples (offline, a
// block's designs are made within it).
std::int64_t designsInBlock (RoomProcessor& processor, juce::MidiBuffer& midi)
{
    auto block = ramp (2, 1024);
    const auto before = processor.getEngineHost().stats().fullResults;
    processor.processBlock (block, midi);
    return processor.getEngineHost().stats().fullResults - before;
}

TEST_F (ProcessorAudio, AcceptsMonoOrStereoWithNoFewerOutputsThanInputs)
{
    struct Row
    {
        Set in, out;
        bool ok;
    };
    const Row rows[] = { { Set::mono(), Set::mono(), true },           { Set::mono(), Set::stereo(), true },
                         { Set::stereo(), Set::stereo(), true },       { Set::stereo(), Set::mono(), false },
                         { Set::disabled(), Set::stereo(), false },    { Set::stereo(), Set::disabled(), false },
                         { Set::createLCR(), Set::createLCR(), false }, { Set::stereo(), Set::quadraphonic(), false } };
    for (const auto& r : rows)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (r.in);
        layout.outputBuses.add (r.out);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), r.ok) << r.in.getDescription() << " -> " << r.out.getDescription();
    }
}

TEST_F (ProcessorAudio, UnpreparedOrShortBuffersAreSilenced)
{
    auto block = ramp (2, 64);
    processor.processBlock (block, midi); // before any prepare
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (processor.getEngineHost().engineBytes(), 0u);

    prepare (2, 2, 48000.0, 64);
    juce::AudioBuffer<float> oneChannel = ramp (1, 64); // fewer channels than the layout
    processor.processBlock (oneChannel, midi);
    EXPECT_EQ (oneChannel.getMagnitude (0, 64), 0.0f);
}

TEST_F (ProcessorAudio, OddRatesFromTheHostLeaveItUnprepared)
{
    for (double rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN() })
    {
        prepare (2, 2, rate, 64);
        auto block = ramp (2, 64);
        processor.processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 64), 0.0f) << rate;
    }
    prepare (2, 2, 48000.0, 64); // and it recovers with a real one
    auto block = ramp (2, 64);
    processor.processBlock (block, midi);
    EXPECT_GT (block.getMagnitude (0, 64), 0.0f);

    // A bad rate after a good one silences again rather than playing at the old sizes.
    prepare (2, 2, std::numeric_limits<double>::infinity(), 64);
    block = ramp (2, 64);
    processor.processBlock (block, midi);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

// One large block renders exactly as the same samples handed over in blocks of the prepared
// size: the processor cuts it into such chunks, in order, with nothing skipped or repeated.
TEST_F (ProcessorAudio, LargeBlocksGoToTheEngineInChunksOfThePreparedSize)
{
    RoomProcessor reference;
    juce::AudioProcessor::BusesLayout stereo;
    stereo.inputBuses.add (Set::stereo());
    stereo.outputBuses.add (Set::stereo());
    ASSERT_TRUE (reference.setBusesLayout (stereo));
    reference.prepareToPlay (48000.0, 100);
    prepare (2, 2, 48000.0, 100);

    const auto input = ramp (2, 1050);
    auto block = input;
    processor.processBlock (block, midi);
    for (int offset = 0; offset < 1050; offset += 100)
    {
        const int len = std::min (100, 1050 - offset);
        juce::AudioBuffer<float> piece (2, len);
        for (int ch = 0; ch < 2; ++ch)
            piece.copyFrom (ch, 0, input, ch, offset, len);
        reference.processBlock (piece, midi);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < len; ++i)
                ASSERT_EQ (block.getSample (ch, offset + i), piece.getSample (ch, i)) << ch << " " << offset + i;
    }
    bool changed = false; // the reverb is in the path
    for (int i = 0; i < 1050 && ! changed; ++i)
        changed = block.getSample (0, i) != input.getSample (0, i);
    EXPECT_TRUE (changed);

    // The peaks cover the whole block, not only the last chunk.
    EXPECT_FLOAT_EQ (processor.inputPeak.exchange (0.0f), 0.996f);
    EXPECT_FLOAT_EQ (processor.outputPeak.exchange (0.0f), std::max (block.getMagnitude (0, 0, 1050), block.getMagnitude (1, 0, 1050)));
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);

    // A block size of 0 at prepare still renders, in chunks of at least one sample.
    prepare (2, 2, 48000.0, 0);
    auto small = ramp (2, 3);
    small.setSample (0, 2, 0.5f);
    processor.processBlock (small, midi);
    EXPECT_GT (small.getMagnitude (0, 3), 0.0f);
}

// Bypassed, the engine hands its input straight out, which shows what the processor fed it.
TEST_F (ProcessorAudio, MonoInputFeedsBothChannelsAndMonoOutputDropsTheRight)
{
    set ("bypass", 1.0f);
    prepare (1, 2, 44100.0, 256);
    EXPECT_TRUE (processor.currentControls().design.inputMono);
    EXPECT_FALSE (processor.currentControls().design.outputMono);
    auto block = ramp (2, 256);
    block.clear (1, 0, 256);
    processor.processBlock (block, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << i;

    prepare (1, 1, 44100.0, 256);
    EXPECT_TRUE (processor.currentControls().design.outputMono);
    const auto input = ramp (1, 300);
    auto mono = input;
    processor.processBlock (mono, midi);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (mono.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_TRUE (processor.currentControls().design.inputMono);
}

TEST_F (ProcessorAudio, PeaksOnlyRiseUntilTaken)
{
    set ("bypass", 1.0f); // the output as it came in
    prepare (2, 2, 48000.0, 32);
    juce::AudioBuffer<float> block (2, 32);
    block.clear();
    block.setSample (1, 5, -0.75f);
    processor.processBlock (block, midi);
    block.clear();
    block.setSample (0, 3, 0.25f);
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.inputPeak.exchange (0.0f), 0.75f);
    EXPECT_EQ (processor.outputPeak.exchange (0.0f), 0.75f);
    block.clear();
    processor.processBlock (block, midi);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);
}

// The meters take the largest magnitude wherever it lies in a block of any length, on either
// channel; a NaN beside it hides nothing.
TEST_F (ProcessorAudio, PeaksFindTheLargestMagnitudeAnywhere)
{
    set ("bypass", 1.0f); // the output as it came in
    prepare (2, 2, 48000.0, 128);
    for (const int n : { 1, 3, 8, 9, 15, 32, 37, 128 })
        for (int at = 0; at < n; ++at)
        {
            juce::AudioBuffer<float> block (2, n);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    block.setSample (ch, i, 0.01f * static_cast<float> (i % 7) - 0.03f);
            block.setSample (at % 2, at, -0.5f);
            if (n > 1)
                block.setSample (1 - at % 2, (at + 1) % n, std::numeric_limits<float>::quiet_NaN());
            processor.processBlock (block, midi);
            EXPECT_EQ (processor.inputPeak.exchange (0.0f), 0.5f) << n << " " << at;
            EXPECT_EQ (processor.outputPeak.exchange (0.0f), 0.5f) << n << " " << at;
        }
}

// Every form of the meters' magnitude search gives the plain loop's value, bit for bit, at
// every length and alignment, with the peak anywhere and NaNs, infinities and signed zeros about.
TEST (PeakMagnitude, EveryFormMatchesThePlainLoop)
{
    juce::Random random (11);
    std::vector<float> samples (160);
    const float specials[] = { std::numeric_limits<float>::quiet_NaN(), -0.0f, 1.0e-40f,
                               -std::numeric_limits<float>::infinity(), 3.0f };
    for (int trial = 0; trial < 400; ++trial)
    {
        for (auto& x : samples)
            x = random.nextFloat() * 2.0f - 1.0f;
        const int n = trial % 70 + (trial % 7 == 0 ? 90 : 0);
        const int offset = trial % 5;
        if (trial % 3 == 0)
            samples[static_cast<size_t> (offset + random.nextInt (std::max (n, 1)))] = specials[trial % 5];
        const float* x = samples.data() + offset;
        const float plain = qv::room::largestMagnitudePlain (x, n);
        const auto bits = [] (float v) { return std::bit_cast<uint32_t> (v); };
#if defined(__x86_64__) || defined(__i386__)
        EXPECT_EQ (bits (qv::room::largestMagnitudeSse2 (x, n)), bits (plain)) << trial;
        if (__builtin_cpu_supports ("avx2"))
            EXPECT_EQ (bits (qv::room::largestMagnitudeAvx2 (x, n)), bits (plain)) << trial;
#endif
        EXPECT_EQ (bits (qv::room::largestMagnitude (x, n)), bits (plain)) << trial;
    }
}

TEST_F (ProcessorAudio, SyncedPredelayFollowsTheLastGoodHostTempo)
{
    TestHead head;
    processor.setPlayHead (&head);
    prepare (2, 2, 48000.0, 64);
    auto block = ramp (2, 64);
    const auto run = [&] { processor.processBlock (block, midi); };

    set ("predelay_ms", 40.0f);
    EXPECT_NEAR (processor.predelayHeardMs(), 40.0, 1e-4);
    set ("predelay_sync", 1.0f);
    set ("predelay_note", 3.0f); // 1/16
    EXPECT_DOUBLE_EQ (processor.predelayHeardMs(), 125.0); // 120 BPM until a tempo is seen
    EXPECT_FALSE (processor.tempoReported.load());

    struct Step
    {
        std::optional<double> bpm;
        bool position;
        double inUse;
        bool reported;
    };
    const Step steps[] = { { 150.0, true, 150.0, true },
                           { std::nullopt, true, 150.0, false },
                           { -20.0, true, 150.0, false },
                           { std::numeric_limits<double>::quiet_NaN(), true, 150.0, false },
                           { std::numeric_limits<double>::infinity(), true, 150.0, false },
                           { 90.0, false, 150.0, false },
                           { 30.0, true, 30.0, true } };
    for (const auto& s : steps)
    {
        head.bpm = s.bpm;
        head.hasPosition = s.position;
        run();
        EXPECT_EQ (processor.bpmInUse.load(), s.inUse);
        EXPECT_EQ (processor.tempoReported.load(), s.reported);
        EXPECT_NEAR (processor.currentControls().design.predelayMs,
                     std::min (250.0, 0.25 * 60000.0 / s.inUse), 0.0005);
    }
    set ("predelay_note", 6.0f); // 1/8 at 30 BPM: 1000 ms, limited
    EXPECT_DOUBLE_EQ (processor.predelayHeardMs(), 250.0);
    set ("predelay_note", 0.0f); // 1/64 at 30 BPM
    EXPECT_DOUBLE_EQ (processor.predelayHeardMs(), 125.0);
    processor.setPlayHead (nullptr);
}

// A block reuses the last block's controls while nothing they come from moved: a value that
// moves and comes back, and a new host tempo under synced predelay, each reach the engine.
TEST_F (ProcessorAudio, EveryMoveReachesTheEngineAlsoBackToAnEarlierValue)
{
    TestHead head;
    head.bpm = 120.0;
    processor.setPlayHead (&head);
    processor.setNonRealtime (true); // offline, a block's values are designed within the block
    prepare (2, 2, 48000.0, 1024);
    const auto run = [&] { return designsInBlock (processor, midi); };
    run();
    const float decay = value ("decay_s");
    const double tail = processor.getTailLengthSeconds();
    set ("decay_s", 3.0f);
    EXPECT_EQ (run(), 1);
    EXPECT_GT (processor.getTailLengthSeconds(), tail);
    set ("decay_s", decay);
    EXPECT_EQ (run(), 1);
    EXPECT_EQ (processor.getTailLengthSeconds(), tail);
    EXPECT_EQ (run(), 0); // nothing moved

    set ("predelay_sync", 1.0f);
    EXPECT_EQ (run(), 1);
    for (const double bpm : { 60.0, 120.0 })
    {
        head.bpm = bpm;
        EXPECT_EQ (run(), 1) << bpm;
        EXPECT_NEAR (processor.currentControls().design.predelayMs, 0.25 * 60000.0 / bpm, 0.0005);
    }
    processor.setNonRealtime (false);
    processor.setPlayHead (nullptr);
}

// A block skips reading the parameters while none was stored into since the last block: a
// store by any path, on any thread, reaches the very next block.
TEST_F (ProcessorAudio, AStoreByAnyPathReachesTheNextBlock)
{
    processor.setNonRealtime (true); // offline, a block's values are designed within the block
    prepare (2, 2, 48000.0, 1024);
    const auto designsInNextBlock = [&] { return designsInBlock (processor, midi); };
    designsInNextBlock();
    juce::MemoryBlock atDefaults;
    processor.getStateInformation (atDefaults);
    const auto edit = [&] (const char* id, float v)
    {
        auto* p = state.getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    };

    const std::pair<const char*, std::function<void()>> moves[] = {
        { "host", [&] { set ("decay_s", 2.5f); } },
        { "another thread", [&] { std::thread ([&] { set ("room_width_m", 9.0f); }).join(); } },
        { "edit", [&] { edit ("decay_s", 4.0f); } },
        { "undo", [&] { ASSERT_TRUE (processor.undoEdit()); } },
        { "redo", [&] { ASSERT_TRUE (processor.redoEdit()); } },
        { "preset", [&] { processor.loadFactoryPreset (11); } },
        { "state", [&] { processor.setStateInformation (atDefaults.getData(), static_cast<int> (atDefaults.getSize())); } },
        { "preset again", [&] { processor.loadFactoryPreset (11); } },
        { "reset", [&] { processor.resetToDefaults(); } },
    };
    for (const auto& [how, move] : moves)
    {
        move();
        EXPECT_EQ (designsInNextBlock(), 1) << how;
        EXPECT_EQ (designsInNextBlock(), 0) << how; // nothing moved
    }
    processor.setNonRealtime (false);
}

TEST_F (ProcessorAudio, ControlsComeFromTheParametersSnapped)
{
    set ("room_width_m", 8.0f);
    set ("source_x_m", 1.0f);
    set ("listener_y_m", 100.0f); // beyond the back wall: limited by the range, then the room
    set ("listener_mic", 1.0f);
    set ("distance_law", 2.0f);
    set ("surfaces", 3.0f);
    set ("mix_pct", 33.333f);
    set ("bypass", 1.0f);
    set ("post_eq_on", 0.0f);
    const auto c = processor.currentControls();
    EXPECT_DOUBLE_EQ (c.design.widthM, 8.0);
    EXPECT_DOUBLE_EQ (c.design.sourceAcross, acrossToNorm (value ("source_x_m"), 8.0));
    EXPECT_EQ (c.design.listenerDepth, 0.0);
    EXPECT_EQ (c.design.mic, 1);
    EXPECT_EQ (c.design.law, 2);
    EXPECT_EQ (c.design.surfaces, 3);
    EXPECT_DOUBLE_EQ (c.output.mixPct, 33.33);
    EXPECT_TRUE (c.output.bypass);
    EXPECT_FALSE (c.output.postEqOn);
    EXPECT_EQ (c.design.decayS, roundToGrid (value ("decay_s"), 10000.0));

    // Defaults match the snapshot's own defaults.
    set ("room_width_m", 6.0f);
    set ("source_x_m", -0.324f);
    set ("listener_y_m", 2.476f);
    EXPECT_NEAR (processor.currentControls().design.sourceAcross, DesignInputs {}.sourceAcross, 1e-5);
    EXPECT_NEAR (processor.currentControls().design.listenerDepth, DesignInputs {}.listenerDepth, 1e-5);

    for (auto [db, off] : { std::pair { -60.0f, true }, { -59.95f, true }, { -59.9f, false }, { -12.0f, false } })
    {
        set ("direct_db", db);
        EXPECT_EQ (processor.currentControls().output.directOff, off) << db;
    }
}

TEST_F (ProcessorAudio, UserBandsMapTypeQAndSlope)
{
    struct Row
    {
        float type, gain, q, slope;
        int32_t wantType;
        double wantQ, wantSlope;
    };
    const double widen = std::pow (10.0, 0.15);
    const Row rows[] = {
        { 0, 6, 1, 36, 0, 1.0, 12 },                // bell at +-6 dB keeps its Q, slope 12 whatever
        { 0, -6, 1, 12, 0, 1.0, 12 },
        { 0, 0, 1, 12, 0, widen, 12 },              // bell at 0 dB: Q x 10^0.15
        { 0, 0, 39, 12, 0, 40.0, 12 },              // limited
        { 0, 30, 0.05f, 12, 0, 0.025, 12 },          // 0.05 x 10^-0.6 limited from below
        { 3, 0, 0.7f, 36, 3, 0.7, 36 },             // cuts keep their slope
        { 4, 0, 0.7f, 48, 4, 0.7, 48 },
        { 1, 0, 0.7f, 36, 1, 0.7, 12 },             // shelves and notch: 12
        { 5, 0, 0.7f, 48, 5, 0.7, 12 },
    };
    for (const auto& r : rows)
    {
        set (postEqBandId (4, "type"), r.type);
        set (postEqBandId (4, "gain_db"), r.gain);
        set (postEqBandId (4, "q"), r.q);
        set (postEqBandId (4, "slope_db"), r.slope);
        const auto b = processor.postEqBandState (4);
        EXPECT_EQ (b.type, r.wantType);
        EXPECT_NEAR (b.q, r.wantQ, 1e-5 * r.wantQ) << r.type << " " << r.gain;
        EXPECT_EQ (b.slopeDb, r.wantSlope) << r.type;
        EXPECT_EQ (b.placement, 0);
        EXPECT_EQ (b.shape, 0.5);
    }

    set (postEqBandId (8, "on"), 1.0f);
    set (postEqBandId (8, "bypass"), 1.0f);
    set (postEqBandId (8, "freq_hz"), 440.0f);
    const auto b8 = processor.postEqBandState (20); // clamped to band 8
    EXPECT_TRUE (b8.on);
    EXPECT_TRUE (b8.bypass);
    EXPECT_NEAR (b8.freqHz, 440.0, 0.01);
    EXPECT_EQ (processor.postEqBands()[7].freqHz, b8.freqHz);
    EXPECT_FALSE (processor.postEqBandState (0).on); // band 1 at its default
    EXPECT_NEAR (processor.postEqBands()[0].freqHz, 1000.0, 0.01);
}

TEST_F (ProcessorAudio, RoomToneIsALowCutABellAndAHighShelf)
{
    struct Row
    {
        int32_t type;
        double freq, gain, q;
    };
    const Row rows[] = { { 3, 139.1, 0.0, 0.685 }, { 0, 327.1, -2.5, 1.087 * std::pow (10.0, (6.0 - 2.5) / 40.0) },
                         { 2, 7575.3, -3.14, 0.71 } };
    for (int k = 1; k <= 3; ++k)
    {
        const auto& r = rows[k - 1];
        const auto b = processor.roomToneBandState (k);
        EXPECT_TRUE (b.on);
        EXPECT_FALSE (b.bypass);
        EXPECT_EQ (b.type, r.type);
        EXPECT_NEAR (b.freqHz, r.freq, r.freq * 1e-5);
        EXPECT_NEAR (b.gainDb, r.gain, 1e-4);
        EXPECT_NEAR (b.q, r.q, r.q * 1e-4);
        EXPECT_EQ (b.slopeDb, 12.0);
    }
    EXPECT_EQ (processor.roomToneBandState (9).freqHz, processor.roomToneBandState (3).freqHz);
}

TEST_F (ProcessorAudio, WetSignalReachesTheAnalyserOnlyWhileCapturing)
{
    prepare (2, 2, 48000.0, 1024);
    auto& analyser = processor.getAnalyser();
    const auto render = [&]
    {
        for (int k = 0; k < 40; ++k)
        {
            auto block = ramp (2, 1024);
            processor.processBlock (block, midi);
        }
        analyser.processPending (8);
        analyser.processPending (8);
    };
    qv::analysis::DisplayFrame frame;
    render();
    EXPECT_FALSE (analyser.getLatestFrame (frame));

    processor.acquireAnalyzerCapture();
    render();
    ASSERT_TRUE (analyser.getLatestFrame (frame));
    ASSERT_EQ (frame.traceCount, 2); // before and after the user equaliser
    EXPECT_EQ (frame.traces[0].source, 0);
    EXPECT_EQ (frame.traces[1].source, 1);
    processor.releaseAnalyzerCapture();
}

TEST_F (ProcessorAudio, UiStateIsLimitedWhenStored)
{
    auto preset = std::make_shared<const UserPreset> (UserPreset { "Mine", {} });
    struct Row
    {
        int32_t index;
        float range;
        int32_t wantIndex;
        float wantRange;
        bool keepsPreset;
    };
    const Row rows[] = { { 12, 0.5f, 11, 0.5f, false },
                         { -5, 0.0f, -1, 12.0f, false },
                         { -1, -3.0f, -1, 12.0f, true },
                         { 4, std::numeric_limits<float>::infinity(), 4, 12.0f, false },
                         { -1, std::numeric_limits<float>::quiet_NaN(), -1, 12.0f, true },
                         { 0, 48.0f, 0, 48.0f, false } };
    for (const auto& r : rows)
    {
        processor.setUiState ({ true, false, r.index, r.range, preset });
        const auto s = processor.uiState();
        EXPECT_TRUE (s.mixLock);
        EXPECT_FALSE (s.sourceLock);
        EXPECT_EQ (s.presetIndex, r.wantIndex) << r.index;
        EXPECT_EQ (s.levelRangeDb, r.wantRange) << r.range;
        EXPECT_EQ (s.preset != nullptr, r.keepsPreset) << r.index;
    }
}

// Offline the engine host designs inside the block that asks; online its workers do, so the
// block that asks returns before the design lands.
TEST_F (ProcessorAudio, OfflineFlagReachesTheEngine)
{
    prepare (2, 2, 48000.0, 64);
    const auto& host = processor.getEngineHost();
    auto block = ramp (2, 64);
    float decay = 1.0f;
    // Moves the decay, renders one block and says whether the design was made in it.
    const auto designedInBlock = [&]
    {
        const auto before = host.stats().fullResults;
        decay += 0.1f;
        set ("decay_s", decay);
        processor.processBlock (block, midi);
        return host.stats().fullResults > before;
    };
    const auto waitSettled = [&]
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! host.settled() && std::chrono::steady_clock::now() < end)
        {
            block.clear();
            processor.processBlock (block, midi);
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        return host.settled();
    };
    EXPECT_FALSE (designedInBlock());
    ASSERT_TRUE (waitSettled());

    for (bool flag : { false, true, true })
        processor.setNonRealtime (flag);
    for (int k = 0; k < 80; ++k) // past the pacing interval of 800 samples
        processor.processBlock (block, midi);
    EXPECT_TRUE (designedInBlock());

    processor.setNonRealtime (false);
    for (int k = 0; k < 80; ++k)
        processor.processBlock (block, midi);
    EXPECT_FALSE (designedInBlock());
    ASSERT_TRUE (waitSettled());

    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 64); // prepare hands the flag over itself
    EXPECT_TRUE (designedInBlock());
    processor.setNonRealtime (false);
}

TEST_F (ProcessorAudio, PrepareSizesTheAnalyserAndHandsTheEngineTheCurrentControls)
{
    set ("decay_s", 2.0f);
    set (postEqBandId (2, "on"), 1.0f);
    prepare (2, 2, 96000.0, 512);
    EXPECT_EQ (processor.uiSampleRate.load(), 96000.0);
    // The design made at prepare is the current one: its tail follows the decay.
    const double longTail = processor.getTailLengthSeconds();
    EXPECT_GT (longTail, 1.6 * 2.0 * 0.9);
    set ("decay_s", 0.5f);
    prepare (2, 2, 96000.0, 512);
    EXPECT_LT (processor.getTailLengthSeconds(), longTail / 2.0);
    EXPECT_GT (processor.getTailLengthSeconds(), 0.0);

    EXPECT_EQ (processor.acquireAnalyzerCapture(), 1);
    EXPECT_TRUE (processor.analyzerCapturing());
    EXPECT_EQ (processor.acquireAnalyzerCapture(), 2);
    processor.releaseAnalyzerCapture();
    EXPECT_TRUE (processor.analyzerCapturing());
    processor.releaseAnalyzerCapture();
    processor.releaseAnalyzerCapture(); // more releases than acquisitions
    EXPECT_FALSE (processor.analyzerCapturing());
    EXPECT_EQ (processor.acquireAnalyzerCapture(), 1);
    processor.releaseAnalyzerCapture();
}

TEST_F (ProcessorAudio, HostFacingBasics)
{
    EXPECT_EQ (processor.getName(), "VE Dezi");
    EXPECT_EQ (processor.getBypassParameter(), state.getParameter ("bypass"));
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_EQ (processor.getNumPrograms(), 1);
    // The editor comes from the factory the plug-in's entry passes (the editor shell's tests
    // open it); a processor made without one has none.
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
}
} // namespace
