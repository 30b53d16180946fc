// One paint of the room view at the editor's size, at scale 1 and 2: what every frame of a
// morph, a drag or a hover costs on the message thread.

#include "qv/room/RoomProcessor.h"
#include "qv/room/ui/RoomBridge.h"
#include "qv/room/ui/RoomView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void roomViewPaint (benchmark::State& state)
{
    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge (processor);
    qv::room::ui::RoomView view (bridge);
    view.setSize (1076, 452);
    const auto scale = static_cast<float> (state.range (0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (1076 * scale), juce::roundToInt (452 * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (roomViewPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMicrosecond);
} // namespace
