// The equaliser overlay's band menu in a real window: the right button opens it (the pop-up
// click on Linux), a choice retypes the band as one undo step, and an answer that arrives
// after the overlay is gone writes nothing.

#include "GuiTestSupport.h"

#include "qv/plugin/RoomParameters.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor/RoomBridge.h"

#include <memory>

namespace
{
using qv::room::postEqBandId;

// Holds a processor, the bridge built on it, a root component and an equaliser overlay built from
// that bridge. Members are destroyed in reverse order, so the overlay goes before the root, the
// bridge and the processor.
struct EqWindow
{
    EqWindow()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        // The processor is given a 48 kHz rate and 512-sample blocks before any band value is
        // written.
        processor.prepareToPlay (48000.0, 512);
        // Band 1 starts as type 0 at 1 kHz, +3 dB and switched on. Type 0 is the value both tests
        // expect after an undo or an ignored answer.
        for (auto [field, v] : { std::pair { "type", 0.0f }, { "freq_hz", 1000.0f }, { "gain_db", 3.0f }, { "on", 1.0f } })
            bridge.setValue (postEqBandId (1, field), v);
        overlay = std::make_unique<qv::room::ui::EqOverlay> (bridge);
        root.addAndMakeVisible (*overlay);
        overlay->setBounds (0, 0, 1076, 452);
    }

    void rightClickNode()
    {
        auto& peer = *root.getPeer();
        // The node's position is in overlay coordinates, and the peer takes root coordinates. The
        // tests expect node 0 to belong to band 1.
        const auto at = root.getLocalPoint (overlay.get(), overlay->nodePosition (0));
        const auto time = juce::Time::currentTimeMillis();
        // A right-button press, then a release with no buttons 20 ms later, delivered through the
        // peer as the platform would deliver them.
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::rightButtonModifier, 0.0f, 0.0f, time);
        peer.handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f, time + 20);
    }

    static bool menuShowing()
    {
        // Keys go to the focused component's peer, so waiting only for the menu to show is not
        // enough; a focused component must exist too.
        return gui_test::waitUntil ([] { return gui_test::topModal() != nullptr && gui_test::topModal()->isShowing(); })
            && gui_test::waitUntil ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; });
    }

    static void choose (int item)
    {
        // Each Down moves the menu highlight by one item, and Return picks the highlighted item.
        for (int i = 0; i < item; ++i)
            gui_test::keyToFocusedWindow (juce::KeyPress (juce::KeyPress::downKey));
        gui_test::keyToFocusedWindow (juce::KeyPress (juce::KeyPress::returnKey));
    }

    qv::room::RoomProcessor processor;
    qv::room::ui::RoomBridge bridge { processor };
    juce::Component root;
    std::unique_ptr<qv::room::ui::EqOverlay> overlay;
};

TEST (EqOverlayWindow, TheRightButtonOpensTheBandsTypeMenuAndAChoiceIsOneUndoStep)
{
    EqWindow w;
    gui_test::TestWindow window (w.root, { 20, 20, 1076, 452 });
    ASSERT_TRUE (window.ready()) << "no focused window on the display";

    w.rightClickNode();
    ASSERT_TRUE (EqWindow::menuShowing());
    EqWindow::choose (6); // Notch
    // The choice is waited for rather than checked at once, and the menu must be closed
    // afterwards.
    ASSERT_TRUE (gui_test::waitUntil ([&] { return w.bridge.value (postEqBandId (1, "type")) == 5.0f; }));
    EXPECT_EQ (gui_test::topModal(), nullptr);
    // The first undo brings the type back to 0. The second undo fails, so the choice was a single
    // step and the constructor's writes left none.
    EXPECT_TRUE (w.processor.undoEdit());
    EXPECT_EQ (w.bridge.value (postEqBandId (1, "type")), 0.0f);
    EXPECT_FALSE (w.processor.undoEdit());
}

TEST (EqOverlayWindow, AnAnswerAfterTheOverlayIsDestroyedWritesNothing)
{
    EqWindow w;
    gui_test::TestWindow window (w.root, { 20, 20, 1076, 452 });
    ASSERT_TRUE (window.ready()) << "no focused window on the display";

    w.rightClickNode();
    ASSERT_TRUE (EqWindow::menuShowing());
    w.overlay.reset();
    // The overlay is gone, but the menu may still be open and take these keys.
    EqWindow::choose (4);
    // The result is not checked: the menu may close within 500 ms or stay open.
    gui_test::waitUntil ([] { return gui_test::topModal() == nullptr; }, 500);
    // Whatever menu is left is closed so that nothing lingers into later tests.
    juce::PopupMenu::dismissAllActiveMenus();
    // The loop runs for 50 ms so that any late answer can arrive before the check.
    gui_test::waitUntil ([] { return false; }, 50);
    EXPECT_EQ (w.bridge.value (postEqBandId (1, "type")), 0.0f);
}
} // namespace
