// One drag event of the source or the listener as the user makes it, at the editor's size and
// scale 2: pick under the pointer, constrain the new position, write the parameters, solve the
// scene again and repaint the view. A frame budget of 16 ms leaves the drag smooth at 60 Hz.

#include "RoomViewImpl.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomBridge.h"
#include "qv/room_view/RoomView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace
{
juce::MouseEvent dragEvent (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                             &c, &c, now, p, now, 1, false);
}

// Argument 0 drags the source, 1 the listener.
void roomViewDragEvent (benchmark::State& state)
{
    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge (processor);
    qv::room::ui::RoomView view (bridge);
    auto& s = view.internals();
    double nowMs = 1000.0;
    s.clock = [&nowMs] { return nowMs; };
    view.setSize (1076, 452);
    view.refresh();
    juce::Image image (juce::Image::ARGB, 2152, 904, true);
    const auto paint = [&]
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (2.0f));
        view.paintEntireComponent (g, true);
    };
    paint();

    const bool listener = state.range (0) == 1;
    juce::Point<float> start = s.listenerHead;
    if (! listener)
        for (const auto& item : s.hitItems)
            if (item.kind == qv::room::ui::Kind::source)
                start = item.centre;
    view.mouseDown (dragEvent (view, start));
    if (s.dragged != (listener ? qv::room::ui::Kind::listener : qv::room::ui::Kind::source))
    {
        state.SkipWithError ("the press did not pick the object");
        return;
    }

    const int solvesBefore = s.solves;
    int i = 0;
    for (auto _ : state)
    {
        // A loop around the press point, so every event moves the object.
        const float t = 0.15f * (float) i++;
        const auto p = start + juce::Point<float> (70.0f * std::sin (t), 25.0f * std::sin (2.0f * t));
        nowMs += 16.0;
        benchmark::DoNotOptimize (s.hitTest (p));
        view.mouseDrag (dragEvent (view, p));
        paint();
        benchmark::DoNotOptimize (image.getPixelAt (0, 0));
    }
    state.counters["solves/event"] = (double) (s.solves - solvesBefore) / (double) std::max (i, 1);
    view.mouseUp (dragEvent (view, start));
}
BENCHMARK (roomViewDragEvent)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
} // namespace
