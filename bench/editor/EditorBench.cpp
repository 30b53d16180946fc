// The editor's idle cost: the root panel's 30 Hz refresh tick when nothing changes, and a
// full repaint of the editor at scale 1 and 2 (what a host's window asks for on opening or
// after a theme change). Budget for an idle open editor: under 2 % of one core at 30 Hz,
// that is under 667 us of work per tick.

#include "qv/editor_shell/RoomEditor.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor_shell/RoomPanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace
{
struct Editor
{
    Editor()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        editor = std::make_unique<qv::room::RoomEditor> (processor);
        for (auto* c : editor->getChildren())
            if (auto* p = dynamic_cast<qv::room::ui::RoomPanel*> (c))
                panel = p;
    }

    qv::room::RoomProcessor processor;
    std::unique_ptr<qv::room::RoomEditor> editor;
    qv::room::ui::RoomPanel* panel = nullptr;
};

void panelTickIdle (benchmark::State& state)
{
    Editor e;
    // The tick is the panel's private timer callback; reach it through the timer base as the
    // timer thread's message does.
    auto& timer = (juce::Timer&) *e.panel;
    for (auto _ : state)
        timer.timerCallback();
}
BENCHMARK (panelTickIdle)->Unit (benchmark::kMicrosecond);

void fullRepaint (benchmark::State& state)
{
    Editor e;
    const auto scale = static_cast<float> (state.range (0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1100 * scale), juce::roundToInt (632 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        e.editor->paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (fullRepaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    // The editor reads the per-user preferences; run on defaults in a home of our own.
    char folder[] = "/tmp/qv-bench-XXXXXX";
    if (mkdtemp (folder) == nullptr)
        return 2;
    setenv ("HOME", folder, 1);
    setenv ("XDG_CONFIG_HOME", (std::string (folder) + "/.config").c_str(), 1);

    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::system ((std::string ("rm -rf '") + folder + "'").c_str());
    return 0;
}
