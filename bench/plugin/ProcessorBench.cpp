#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomPresets.h"
#include "qv/plugin/RoomProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>

// The whole processBlock for about a second of 48 kHz stereo noise in blocks of 480, with the
// design in place (no design work in the loop): the default room, the Small Hall preset, the
// default room with all eight equaliser bands on, and the default room fed silence from its
// prepare on (a host idling before playback). The default room also runs in the small blocks
// hosts use while recording (32 and 64) and in 512: set against engine_bench's default room at
// the same sizes, the difference is the plug-in's own work per block. "ms_per_s" is one core's
// milliseconds per second of audio.
namespace
{
constexpr double kRate = 48000.0;

enum Scene
{
    defaultRoom, smallHall, allBands, silentInput
};

void setupScene (qv::room::RoomProcessor& p, int scene)
{
    auto& state = p.getParameters();
    if (scene == smallHall)
    {
        for (int i = 0; i < qv::room::kNumFactoryPresets; ++i)
            if (juce::String (qv::room::kFactoryPresets[static_cast<size_t> (i)].name) == "Small Hall")
                p.loadFactoryPreset (i);
    }
    if (scene == allBands)
        for (int band = 1; band <= 8; ++band)
        {
            auto* on = state.getParameter (qv::room::postEqBandId (band, "on"));
            on->setValueNotifyingHost (1.0f);
            auto* gain = state.getParameter (qv::room::postEqBandId (band, "gain_db"));
            gain->setValueNotifyingHost (gain->convertTo0to1 (band % 2 == 0 ? 3.0f : -3.0f));
        }
}

void processBlockPerSecond (benchmark::State& st)
{
    static juce::ScopedJuceInitialiser_GUI juce;
    auto processor = std::make_unique<qv::room::RoomProcessor>();
    setupScene (*processor, static_cast<int> (st.range (0)));
    const int block = static_cast<int> (st.range (1));
    processor->setRateAndBufferSizeDetails (kRate, block);
    processor->prepareToPlay (kRate, block);

    juce::Random random (3);
    juce::AudioBuffer<float> noise (2, block), buffer (2, block);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < block; ++i)
            noise.setSample (ch, i, random.nextFloat() - 0.5f);
    juce::MidiBuffer midi;
    const int blocks = static_cast<int> (kRate) / block; // about a second
    for (auto _ : st)
        for (int k = 0; k < blocks; ++k)
        {
            if (st.range (0) == silentInput)
                buffer.clear();
            else
                buffer.makeCopyOf (noise, true);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    st.counters["tail_s"] = processor->getTailLengthSeconds(); // shows which design plays
    st.counters["ms_per_s"] = benchmark::Counter (blocks * block / kRate * 1e-3,
                                                  benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    processor->releaseResources();
}
BENCHMARK (processBlockPerSecond)
    ->ArgNames ({ "scene", "block" })
    ->Args ({ defaultRoom, 480 })
    ->Args ({ smallHall, 480 })
    ->Args ({ allBands, 480 })
    ->Args ({ silentInput, 480 })
    ->Args ({ defaultRoom, 32 })
    ->Args ({ defaultRoom, 64 })
    ->Args ({ defaultRoom, 512 })
    ->Unit (benchmark::kMillisecond);
} // namespace
