// The listener and source rigs alone at scale 2, as every frame of the room view draws them:
// the tripod, the microphones (hovered, so lit and glowing), shadows, cables and the sources.
// Arg: 0 one capsule, 1 a spaced pair, 2 a coincident pair.

#include "RoomViewImpl.h"

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomBridge.h"

#include <benchmark/benchmark.h>

namespace
{
void roomViewRigs (benchmark::State& state)
{
    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge (processor);
    qv::room::ui::RoomView view (bridge);
    qv::rvb::room::design::a1::Params scene;
    scene.outputs = state.range (0) == 0 ? "mono" : "stereo";
    scene.mic = state.range (0) == 2 ? "coincident" : "near";
    auto& s = view.internals();
    s.sceneSource = [&] { return scene; };
    view.setSize (1076, 452);
    view.refresh();
    view.setReducedMotion (true);
    s.hovered = qv::room::ui::Kind::listener;
    juce::Image image (juce::Image::ARGB, 2152, 904, true);
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        view.paintEntireComponent (g, true); // fits the camera, sets the fades
    }
    const auto& palette = qv::room::ui::paletteFor (view);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        s.drawObjects (g, palette);
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
}
BENCHMARK (roomViewRigs)->DenseRange (0, 2)->Unit (benchmark::kMicrosecond);
} // namespace
