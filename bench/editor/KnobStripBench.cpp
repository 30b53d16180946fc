// The knob strip's share of the panel's 30 Hz tick: refresh and meters with the peaks moving
// every tick (so the meters ask for a repaint each time), the meters' repaint, and one knob
// repainted from scratch (its cached image dropped), at scale 2 as on a Retina-class screen.
// The idle panel's tick is panelTickIdle in EditorBench.cpp.

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/KnobStrip.h"
#include "qv/editor/MeterPair.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomKnob.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
struct Strip
{
    Strip()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    // A peak that swings over 30 dB, so every tick moves the meters visibly.
    float peak (int tick) const { return std::pow (10.0f, -1.5f * (0.5f + 0.5f * std::sin (0.3f * static_cast<float> (tick)))); }

    double now = 1000.0;
    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor, [this] { return now; } };
    qv::room::ui::KnobStrip strip { bridge, [this] { return now; } };
};

void stripTickMetersMoving (benchmark::State& state)
{
    Strip s;
    int tick = 0;
    for (auto _ : state)
    {
        s.now += 1000.0 / 30.0;
        s.strip.refresh (0.7182);
        s.strip.setMeters (s.peak (tick), s.peak (tick + 7), false);
        ++tick;
    }
}
BENCHMARK (stripTickMetersMoving)->Unit (benchmark::kMicrosecond);

void paintScaled (juce::Component& c, juce::Image& image, float scale)
{
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    c.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (image.getPixelAt (0, 0));
}

void meterRepaintScale2 (benchmark::State& state)
{
    Strip s;
    auto& meters = s.strip.meterPair();
    juce::Image image (juce::Image::ARGB, 88, 156, true);
    int tick = 0;
    for (auto _ : state)
    {
        s.now += 1000.0 / 30.0;
        s.strip.setMeters (s.peak (tick), s.peak (tick + 7), false);
        ++tick;
        paintScaled (meters, image, 2.0f);
    }
}
BENCHMARK (meterRepaintScale2)->Unit (benchmark::kMicrosecond);

void knobRepaintScale2 (benchmark::State& state)
{
    Strip s;
    auto& knob = s.strip.knob (4);
    juce::Image image (juce::Image::ARGB, 116, 116, true);
    for (auto _ : state)
    {
        knob.repaint(); // drops the knob's cached image, as a value change does
        paintScaled (knob, image, 2.0f);
    }
}
BENCHMARK (knobRepaintScale2)->Unit (benchmark::kMicrosecond);
} // namespace
