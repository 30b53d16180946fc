// One 60 Hz frame of the equaliser overlay in a full editor, the room view dimmed behind it:
// the spectrum tick (the analyser's transform hops on the message thread, smoothing and
// animation) and the repaint of the parts of the plot it asks for, painted through the whole
// editor as a host window would, at scale 2 with all eight bands on and a band's HUD showing.
// The noise is loud enough for the trace to reach the plot's upper part. Budget: under 4 ms.

#include "qv/editor_shell/RoomEditor.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor_shell/RoomPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
void eqOverlayFrame (benchmark::State& state)
{
    constexpr double kRate = 48000.0;
    qv::room::RoomProcessor processor;
    processor.setRateAndBufferSizeDetails (kRate, 800);
    processor.prepareToPlay (kRate, 800);
    // Eight bands across the range, every type.
    auto& tree = processor.getParameters();
    const float types[] { 3, 1, 0, 0, 5, 2, 0, 4 };
    const float freqs[] { 40, 150, 420, 1800, 3600, 8000, 12000, 19000 };
    for (int b = 0; b < 8; ++b)
    {
        const auto set = [&] (const char* field, float v)
        {
            auto* p = tree.getParameter (qv::room::postEqBandId (b + 1, field));
            p->setValueNotifyingHost (p->convertTo0to1 (v));
        };
        set ("type", types[b]);
        set ("freq_hz", freqs[b]);
        set ("gain_db", b % 2 == 0 ? 4.0f : -3.0f);
        set ("on", 1.0f);
    }

    qv::room::RoomEditor editor (processor);
    qv::room::ui::RoomPanel* panel = nullptr;
    for (auto* c : editor.getChildren())
        if (auto* p = dynamic_cast<qv::room::ui::RoomPanel*> (c))
            panel = p;
    panel->setMode (qv::room::ui::RoomPanel::Mode::eq);
    qv::room::ui::EqOverlay* overlay = nullptr;
    for (auto* c : panel->getChildren())
        if (auto* o = dynamic_cast<qv::room::ui::EqOverlay*> (c))
            overlay = o;
    overlay->refresh();
    overlay->mouseMove (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), overlay->nodePosition (2), {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, overlay, overlay, juce::Time(), {}, juce::Time(), 1, false));

    const float scale = 2.0f;
    juce::Image image (juce::Image::ARGB, juce::roundToInt (editor.getWidth() * scale), juce::roundToInt (editor.getHeight() * scale), true);

    juce::AudioBuffer<float> buffer (2, 800);
    juce::MidiBuffer midi;
    juce::Random random (3);
    for (auto _ : state)
    {
        state.PauseTiming(); // a frame's worth of audio, as the audio thread would queue it
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 800; ++i)
                buffer.setSample (c, i, 0.2f * (random.nextFloat() * 2.0f - 1.0f));
        processor.processBlock (buffer, midi);
        state.ResumeTiming();

        // The parts of the plot the tick repainted, clipped as a window's repaint is: a context
        // on the window's pixels limited to the repainted rectangles, then scaled.
        const auto area = overlay->tickSpectrum();
        juce::RectangleList<int> pixels;
        for (auto r : area)
            pixels.add ((editor.getLocalArea (overlay, r).toFloat() * scale).getSmallestIntegerContainer());
        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, pixels);
        context.addTransform (juce::AffineTransform::scale (scale));
        juce::Graphics g (context);
        editor.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (100, 300));
    }
}
BENCHMARK (eqOverlayFrame)->Unit (benchmark::kMicrosecond);
} // namespace
