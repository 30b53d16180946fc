#include "GuiTestSupport.h"

namespace
{
// Menus open in windows of their own and answer asynchronously; the later editor's preset
// and settings menus rely on both working on the display the tests run on.
TEST (PopupMenus, AnAsynchronousMenuChosenWithTheKeyboardAnswersOnceAndCloses)
{
    juce::Component root;
    juce::TextButton target ("Presets");
    root.addAndMakeVisible (target);
    target.setBounds (10, 10, 100, 30);
    gui_test::TestWindow window (root);
    ASSERT_TRUE (window.ready()) << "no focused window on the display";

    juce::PopupMenu menu;
    menu.addItem (1, "Wood Room");
    menu.addItem (2, "Vocal Booth");
    int answers = 0, chosen = -1;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [&] (int result)
                        {
                            ++answers;
                            chosen = result;
                        });
    ASSERT_TRUE (gui_test::waitUntil ([] { return gui_test::topModal() != nullptr && gui_test::topModal()->isShowing(); }));
    ASSERT_TRUE (gui_test::waitUntil ([] { return juce::Component::getCurrentlyFocusedComponent() != nullptr; }));

    for (auto key : { juce::KeyPress::downKey, juce::KeyPress::downKey })
        gui_test::keyToFocusedWindow (juce::KeyPress (key));
    gui_test::keyToFocusedWindow (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (gui_test::waitUntil ([&] { return answers > 0; }));
    gui_test::waitUntil ([] { return false; }, 50);
    EXPECT_EQ (answers, 1);
    EXPECT_EQ (chosen, 2);
    EXPECT_EQ (gui_test::topModal(), nullptr);
}
} // namespace
