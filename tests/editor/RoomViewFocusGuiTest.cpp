// The room view's keyboard targets in a real window (needs a display; Xvfb in CI): Tab walks
// the seven targets in order and on to the chips, and the focus rings (the target's own and
// the listener's floor ring) show only once the keyboard was used.

#include "../editor_gui/GuiTestSupport.h"

#include "RoomViewImpl.h"

#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomBridge.h"
#include "qv/room_view/RoomView.h"

namespace
{
using qv::room::ui::HandleTarget;
using qv::room::ui::RoomView;

struct FocusRig
{
    FocusRig()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    RoomView::Impl& s() { return view.internals(); }
    HandleTarget& target (size_t i) { return *s().handles[i]; }
    // The white of the ring on the target's left edge, painted by the target alone: the rig
    // below it glows white while hovered, so the room behind must not count.
    bool ringDrawn (HandleTarget& t)
    {
        view.createComponentSnapshot (view.getLocalBounds()); // a paint moves the targets onto the handles
        const auto image = t.createComponentSnapshot (t.getLocalBounds());
        const auto pixel = image.getPixelAt (1, t.getHeight() / 2);
        return pixel.getAlpha() > 200 && pixel.getBrightness() > 0.8f;
    }

    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    RoomView view { bridge };
};

TEST (RoomViewFocus, TabWalksTheTargetsInOrderThenTheChips)
{
    FocusRig rig;
    gui_test::TestWindow window (rig.view, { 40, 40, 1076, 452 });
    ASSERT_TRUE (window.ready()) << "no focused window on the display";
    rig.view.repaint();
    ASSERT_TRUE (gui_test::waitUntil ([&] { return rig.s().renders > 0; })); // the targets stand on their handles

    rig.target (0).grabKeyboardFocus();
    ASSERT_TRUE (gui_test::waitUntil ([&] { return rig.target (0).hasKeyboardFocus (false); }));
    for (size_t i = 1; i < 7; ++i)
    {
        window.key (juce::KeyPress (juce::KeyPress::tabKey));
        EXPECT_TRUE (rig.target (i).hasKeyboardFocus (false)) << rig.target (i).getTitle();
        EXPECT_TRUE (rig.target (i).showsRing());
    }
    window.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_TRUE (rig.s().chips[0]->hasKeyboardFocus (false));
    EXPECT_TRUE (qv::room::ui::showsFocusRing (*rig.s().chips[0]));
}

TEST (RoomViewFocus, RingsShowAfterKeyboardUseOnly)
{
    FocusRig rig;
    gui_test::TestWindow window (rig.view, { 40, 40, 1076, 452 });
    ASSERT_TRUE (window.ready()) << "no focused window on the display";
    rig.view.repaint();
    ASSERT_TRUE (gui_test::waitUntil ([&] { return rig.s().renders > 0; }));
    auto& listener = rig.target (0);

    // A click on the rig gives its target the focus: no ring, the floor ring unlit.
    window.click (rig.view, rig.s().listenerHead.roundToInt());
    ASSERT_TRUE (gui_test::waitUntil ([&] { return listener.hasKeyboardFocus (false); }));
    EXPECT_FALSE (listener.showsRing());
    EXPECT_FALSE (rig.s().listenerRingLit);
    EXPECT_FALSE (rig.ringDrawn (listener));

    // A used key arms it; the floor ring lights with it.
    window.key (juce::KeyPress (juce::KeyPress::rightKey));
    EXPECT_TRUE (listener.showsRing());
    EXPECT_TRUE (rig.s().listenerRingLit);
    EXPECT_TRUE (rig.ringDrawn (listener));

    // Leaving disarms it; coming back by Shift-Tab arms it at once.
    window.key (juce::KeyPress (juce::KeyPress::tabKey));
    EXPECT_FALSE (listener.ringArmed);
    EXPECT_FALSE (rig.s().listenerRingLit);
    window.key (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    ASSERT_TRUE (listener.hasKeyboardFocus (false));
    EXPECT_TRUE (rig.s().listenerRingLit);

    // An unused key does not arm a target focused directly.
    auto& width = rig.target (4);
    width.grabKeyboardFocus();
    window.key (juce::KeyPress ('x'));
    EXPECT_FALSE (width.showsRing());
}
} // namespace
