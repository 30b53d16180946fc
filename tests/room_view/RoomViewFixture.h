#pragma once
// A room view on a real, prepared processor, the size the editor gives it, with a clock the
// test steps (the view's and the bridge's) and the scene parameters the test sets (all eighteen fields, the bus layout's
// included). A preset load is a change of the scene together with a step of the bridge's load
// counter, as loading a preset or flipping A/B makes it.

#include "qv/plugin/RoomProcessor.h"
#include "RoomViewImpl.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/RoomPrefs.h"
#include "qv/room_view/RoomView.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace room_view_test
{
using Params = qv::rvb::room::design::a1::Params;
using qv::room::ui::Kind;
using qv::room::ui::RoomView;

// Everything a test of the view needs; a table case can make one of its own.
struct ViewRig
{
    ViewRig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
        scene = bridge.sceneParams();
        s().clock = [this] { return nowMs; };
        s().sceneSource = [this] { return scene; };
        view.setSize (1076, 452);
        view.refresh();
    }

    // The first-use hint is a shared preference: an edit marks it seen for every later test.
    ~ViewRig() { qv::room::ui::RoomPrefs::instance().setHintSeen (false); }

    RoomView::Impl& s() { return view.internals(); }

    // Paints the view as the editor would; the first paint fits the camera.
    juce::Image paint (float scale = 1.0f) { return view.createComponentSnapshot (view.getLocalBounds(), true, scale); }

    void edit (const Params& p)
    {
        scene = p;
        view.refresh();
    }

    void load (const Params& p)
    {
        scene = p;
        ++bridge.loadCounter;
        view.refresh();
    }

    // A complete user edit of a parameter, as a control makes it.
    void editParameter (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    double nowMs = 10000.0;
    Params scene;
    qv::room::RoomProcessor processor;
    // The bridge reads the same stepped clock, so a nudge burst closes only when the test
    // says its quiet time has passed, however slowly the machine runs.
    qv::room::ui::RoomBridge bridge { processor, [this] { return nowMs; } };
    RoomView view { bridge };
};

class RoomViewFixture : public testing::Test, public ViewRig
{
};

// A scene far enough from the default one that every interpolated field moves.
inline Params otherRoom()
{
    Params p;
    p.width = 12.0;
    p.depth = 15.0;
    p.height = 5.0;
    p.decay = 2.5;
    p.diffusion = 80.0;
    p.predelayMs = 20.0;
    p.sourceX = 0.2;
    p.sourceY = 0.4;
    p.sourceZ = 0.3;
    p.sourceWidth = 3.0;
    p.listenerX = 0.3;
    p.listenerY = 0.9;
    p.listenerZ = 0.2;
    p.surface = "treated";
    p.mic = "coincident";
    p.law = "physical";
    return p;
}
} // namespace room_view_test
