// One paint of the room view at the editor's size, at scale 1 and 2: what every frame of a
// morph, a drag or a hover costs on the message thread.

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomBridge.h"
#include "qv/room_view/RoomView.h"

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

// Frames at scale 2 while something moves, for each material (0 timber .. 3 treated): a wall's
// hover fade (the surfaces stay cached) and a camera ease (every frame renders the room anew).
// The clock steps 16 ms a frame; the hover or the room width flips whenever a fade or an ease
// has finished, so every measured frame is one inside a running animation.
#include "RoomViewImpl.h"

namespace
{
struct MovingView
{
    explicit MovingView (int material, int threads = 0)
    {
        auto* p = processor.getParameters().getParameter ("surfaces");
        p->setValueNotifyingHost (p->convertTo0to1 ((float) material));
        auto& s = view.internals();
        s.clock = [this] { return nowMs; };
        s.sceneSource = [this] { return scene; };
        if (threads > 0)
            s.renderThreads = threads;
        view.setSize (1076, 452);
        view.refresh();
    }

    void frame()
    {
        nowMs += 16.0;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        view.paintEntireComponent (g, true);
    }

    double nowMs = 1000.0;
    qv::rvb::room::design::a1::Params scene;
    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    qv::room::ui::RoomView view { bridge };
    juce::Image image { juce::Image::ARGB, 2152, 904, true };
};

void roomViewFrameDuringHoverFade (benchmark::State& state)
{
    MovingView m ((int) state.range (0));
    auto& s = m.view.internals();
    m.frame();
    for (auto _ : state)
    {
        const float target = s.hovered == qv::room::ui::Kind::wallL ? 0.58f : 0.0f;
        if (s.hoverFade[qv::room::ui::RoomView::Impl::fadeWallL] == target)
            s.hovered = s.hovered == qv::room::ui::Kind::wallL ? qv::room::ui::Kind::none : qv::room::ui::Kind::wallL;
        m.frame();
        benchmark::DoNotOptimize (m.image.getPixelAt (0, 0));
    }
}

void roomViewFrameDuringCameraEase (benchmark::State& state)
{
    MovingView m ((int) state.range (0), (int) state.range (1));
    auto& s = m.view.internals();
    m.frame();
    for (auto _ : state)
    {
        if (! s.cameraEasing)
        {
            m.scene.width = m.scene.width == 6.0 ? 9.0 : 6.0;
            m.view.refresh();
        }
        m.frame();
        benchmark::DoNotOptimize (m.image.getPixelAt (0, 0));
    }
}
BENCHMARK (roomViewFrameDuringHoverFade)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
// threads: the room's rows on the editor's threads (0: as many as it uses, up to 4) or on one.
BENCHMARK (roomViewFrameDuringCameraEase)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } })->ArgNames ({ "material", "threads" })->Unit (benchmark::kMillisecond);
} // namespace
