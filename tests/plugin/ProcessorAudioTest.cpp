#include "ProcessorFixture.h"
#include "qv/room/Positions.h"

#include <cmath>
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
    EXPECT_EQ (processor.getEngineHost().chunks, 0);

    prepare (2, 2, 48000.0, 64);
    juce::AudioBuffer<float> oneChannel = ramp (1, 64); // fewer channels than the layout
    processor.processBlock (oneChannel, midi);
    EXPECT_EQ (oneChannel.getMagnitude (0, 64), 0.0f);
    EXPECT_EQ (processor.getEngineHost().chunks, 0);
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
}

TEST_F (ProcessorAudio, LargeBlocksGoToTheEngineInChunksOfThePreparedSize)
{
    prepare (2, 2, 48000.0, 100);
    const auto input = ramp (2, 1050);
    auto block = input;
    processor.processBlock (block, midi);
    const auto& host = processor.getEngineHost();
    EXPECT_EQ (host.chunks, 11);
    EXPECT_EQ (host.largestChunk, 100);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 1050; ++i)
            ASSERT_EQ (block.getSample (ch, i), input.getSample (ch, i)) << ch << " " << i;

    // The peaks cover the whole block, not only the last chunk.
    EXPECT_FLOAT_EQ (processor.inputPeak.exchange (0.0f), 0.996f);
    EXPECT_FLOAT_EQ (processor.outputPeak.exchange (0.0f), 0.996f);
    EXPECT_EQ (processor.inputPeak.load(), 0.0f);

    // A block size of 0 at prepare still renders in chunks of at least one sample.
    prepare (2, 2, 48000.0, 0);
    const int before = host.chunks;
    auto small = ramp (2, 3);
    processor.processBlock (small, midi);
    EXPECT_EQ (host.chunks - before, 3);
}

TEST_F (ProcessorAudio, MonoInputFeedsBothChannelsAndMonoOutputDropsTheRight)
{
    prepare (1, 2, 44100.0, 256);
    EXPECT_TRUE (processor.getEngineHost().lastControls.design.inputMono);
    EXPECT_FALSE (processor.getEngineHost().lastControls.design.outputMono);
    auto block = ramp (2, 256);
    block.clear (1, 0, 256);
    processor.processBlock (block, midi);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ (block.getSample (1, i), block.getSample (0, i)) << i;

    prepare (1, 1, 44100.0, 256);
    EXPECT_TRUE (processor.getEngineHost().lastControls.design.outputMono);
    const auto input = ramp (1, 300);
    auto mono = input;
    processor.processBlock (mono, midi);
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ (mono.getSample (0, i), input.getSample (0, i)) << i;
    EXPECT_TRUE (processor.getEngineHost().lastControls.design.inputMono);
}

TEST_F (ProcessorAudio, PeaksOnlyRiseUntilTaken)
{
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
        EXPECT_NEAR (processor.getEngineHost().lastControls.design.predelayMs,
                     std::min (250.0, 0.25 * 60000.0 / s.inUse), 0.0005);
    }
    set ("predelay_note", 6.0f); // 1/8 at 30 BPM: 1000 ms, limited
    EXPECT_DOUBLE_EQ (processor.predelayHeardMs(), 250.0);
    set ("predelay_note", 0.0f); // 1/64 at 30 BPM
    EXPECT_DOUBLE_EQ (processor.predelayHeardMs(), 125.0);
    processor.setPlayHead (nullptr);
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
    EXPECT_EQ (processor.getEngineHost().roomTone[1].freqHz, processor.roomToneBandState (2).freqHz);
    EXPECT_EQ (processor.getEngineHost().wetTap != nullptr, true);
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

TEST_F (ProcessorAudio, OfflineFlagReachesTheEngineOnlyWhenItChanges)
{
    prepare (2, 2, 48000.0, 64);
    const auto& host = processor.getEngineHost();
    EXPECT_FALSE (host.offline);
    for (bool flag : { false, false, true, true, true, false, false })
        processor.setNonRealtime (flag);
    EXPECT_EQ (host.offlineChanges, 2);
    EXPECT_FALSE (host.offline);

    processor.setNonRealtime (true);
    processor.prepareToPlay (48000.0, 64); // prepare hands the flag over itself
    EXPECT_TRUE (host.offline);
    const int changes = host.offlineChanges;
    processor.setNonRealtime (true);
    EXPECT_EQ (host.offlineChanges, changes);
}

TEST_F (ProcessorAudio, PrepareSizesTheAnalyserAndHandsTheEngineTheCurrentControls)
{
    set ("decay_s", 2.0f);
    set (postEqBandId (2, "on"), 1.0f);
    prepare (2, 2, 96000.0, 512);
    const auto& host = processor.getEngineHost();
    EXPECT_EQ (host.preparedRate, 96000.0);
    EXPECT_EQ (processor.uiSampleRate.load(), 96000.0);
    EXPECT_EQ (host.lastControls.design.decayS, 2.0);
    EXPECT_TRUE (host.lastBands[1].on);
    EXPECT_GT (processor.getTailLengthSeconds(), -1.0);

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
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditor());
    ASSERT_NE (editor, nullptr);
    editor.reset();
}
} // namespace
