// The equaliser's power and range chips: clicks, keys, focus rings and accessibility.

#include "qv/editor/EqChips.h"
#include "qv/editor/Palette.h"

#include <gtest/gtest.h>

namespace
{
namespace eq = qv::room::ui::eq;

// Builds a release at p with no modifier keys and a single click, with c as both the event and
// originating component, so the test can call mouseUp directly without a real pointer.
juce::MouseEvent releaseAt (juce::Component& c, juce::Point<float> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p, now, 1, false);
}

TEST (EqChips, AReleaseInsideOrSpaceOrReturnOrTheAccessibleActionClicksAndNothingElse)
{
    eq::PowerChip power;
    eq::RangeChip range;
    // Both chip kinds run the same checks through the shared base, so each input path must count
    // as exactly one click on either chip.
    for (eq::ChipBase* chip : { static_cast<eq::ChipBase*> (&power), static_cast<eq::ChipBase*> (&range) })
    {
        chip->setBounds (0, 0, 60, 28);
        int clicks = 0;
        chip->onClick = [&] { ++clicks; };
        chip->mouseUp (releaseAt (*chip, { 30.0f, 14.0f }));
        // x = 70 lies past the 60-point width, so this release must not click.
        chip->mouseUp (releaseAt (*chip, { 70.0f, 14.0f })); // released outside
        EXPECT_TRUE (chip->keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
        EXPECT_TRUE (chip->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
        // An unhandled key returns false so it can travel on to other components.
        EXPECT_FALSE (chip->keyPressed (juce::KeyPress ('a')));
        auto handler = chip->createAccessibilityHandler();
        const auto& actions = handler->getActions();
        EXPECT_TRUE (actions.invoke (chip == &power ? juce::AccessibilityActionType::toggle : juce::AccessibilityActionType::press));
        // Four clicks: the release inside, Space, Return and the accessible action; the outside
        // release and 'a' add none.
        EXPECT_EQ (clicks, 4);
    }
}

TEST (EqChips, PowerIsACheckableToggleAndRangeReadsItsTextAsValue)
{
    eq::PowerChip power;
    auto powerHandler = power.createAccessibilityHandler();
    EXPECT_EQ (powerHandler->getRole(), juce::AccessibilityRole::toggleButton);
    EXPECT_EQ (power.getTitle(), "EQ power");
    EXPECT_TRUE (powerHandler->getCurrentState().isCheckable());
    // A new power chip starts checked, and the handler reads the chip's on field live, so flipping
    // it needs no new handler.
    EXPECT_TRUE (powerHandler->getCurrentState().isChecked());
    power.on = false;
    EXPECT_FALSE (powerHandler->getCurrentState().isChecked());

    eq::RangeChip range;
    auto rangeHandler = range.createAccessibilityHandler();
    EXPECT_EQ (rangeHandler->getRole(), juce::AccessibilityRole::button);
    auto* value = rangeHandler->getValueInterface();
    ASSERT_NE (value, nullptr);
    EXPECT_TRUE (value->isReadOnly());
    for (int db : { 3, 6, 12, 30 })
    {
        range.rangeDb = db;
        const auto expected = juce::String (juce::CharPointer_UTF8 ("\xc2\xb1")) + juce::String (db) + " dB";
        EXPECT_EQ (range.text(), expected);
        EXPECT_EQ (value->getCurrentValueAsString(), expected);
    }
    // The value interface is read-only: setting a string leaves rangeDb at 30, the last value from
    // the loop.
    value->setValueAsString ("±6 dB");
    EXPECT_EQ (range.rangeDb, 30);
}

TEST (EqChips, PowerKeepsItsAccentWhenOffAndOnlyTheDotDims)
{
    eq::PowerChip chip;
    chip.setBounds (0, 0, 60, 28);
    const auto on = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
    chip.on = false;
    const auto off = chip.createComponentSnapshot (chip.getLocalBounds(), true, 1.0f);
    // Turning power off must leave the body colour beside the text unchanged and alter only the
    // dot and its halo.
    EXPECT_EQ (on.getPixelAt (45, 4), off.getPixelAt (45, 4)); // the body beside the text
    EXPECT_NE (on.getPixelAt (16, 14), off.getPixelAt (16, 14)); // the dot
    EXPECT_NE (on.getPixelAt (11, 14), off.getPixelAt (11, 14)); // the halo, gone when off
}
} // namespace
