/*
 * Tests Segmented, a row of labelled segments with fixed pixel widths, together with drawCaption.
 * The fixture places a two-segment control, 54 and 42 px wide, inside a ProviderPanel and records
 * every onChange index in picks. The tests cover hit testing with segmentAt, picks by mouse,
 * keyboard and accessibility actions, per-segment option children, binding to a choice parameter
 * through gestures, and painted colours probed pixel by pixel.
 */
#include "qv/editor/Caption.h"
#include "qv/editor/Segmented.h"

#include "../ui_kit/Pixels.h"
#include "WidgetTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using qv::room::ui::Palette;
using qv::room::ui::Segmented;
using qv::test::near;

struct Segments : testing::Test
{
    Segments()
    {
        panel.addAndMakeVisible (view);
        // The width of 96 is 54 plus 42, so the segments fill the control exactly.
        view.setBounds (0, 0, 96, 26);
        view.onChange = [this] (int i) { picks.push_back (i); };
    }

    qv::test::ProviderPanel panel;
    Segmented view { { "Room", "EQ" }, { 54, 42 }, 12.0f };
    std::vector<int> picks;
};

TEST_F (Segments, SegmentsSpanTheirWidthsFromTheLeft)
{
    struct Row
    {
        float x;
        int segment;
    };
    // Segment i covers the half-open span [start, start + width): 53.9 falls in 0 and 54.0 in 1,
    // while 96.0 and anything negative lie outside every segment and give -1.
    for (const Row row : { Row { 0.0f, 0 }, Row { 53.9f, 0 }, Row { 54.0f, 1 }, Row { 95.9f, 1 }, Row { 96.0f, -1 },
                           Row { -0.5f, -1 } })
        EXPECT_EQ (view.segmentAt (row.x), row.segment) << row.x;

    // More texts than widths: only the segments both cover exist.
    Segmented uneven ({ "A", "B", "C" }, { 30, 30 }, 12.0f);
    // With three texts but only two widths, there are two 30 px segments: 45 lands in the second,
    // and 65 lies past their 60 px total.
    EXPECT_EQ (uneven.segmentAt (45.0f), 1);
    EXPECT_EQ (uneven.segmentAt (65.0f), -1);
}

TEST_F (Segments, MouseDownPicksTheSegmentUnderThePointerAndHoverFollowsIt)
{
    view.mouseDown (qv::test::mouseAt (view, { 70.0f, 13.0f }));
    EXPECT_EQ (view.selected, 1);
    // Pressing the selected segment again still counts as a pick.
    view.mouseDown (qv::test::mouseAt (view, { 70.0f, 13.0f })); // the same one again still calls
    view.mouseDown (qv::test::mouseAt (view, { 100.0f, 13.0f })); // beyond every segment: nothing
    EXPECT_EQ (picks, (std::vector<int> { 1, 1 }));

    view.mouseMove (qv::test::mouseAt (view, { 10.0f, 13.0f }));
    EXPECT_EQ (view.hover, 0);
    view.mouseMove (qv::test::mouseAt (view, { 99.0f, 13.0f }));
    EXPECT_EQ (view.hover, -1);
    view.mouseMove (qv::test::mouseAt (view, { 60.0f, 13.0f }));
    // Leaving the control clears the hover, even though the last move had set it to segment 1.
    view.mouseExit (qv::test::mouseAt (view, { 120.0f, 13.0f }));
    EXPECT_EQ (view.hover, -1);
}

TEST_F (Segments, ArrowsStepAndStopAtTheEndsReturnAndSpaceRepick)
{
    const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey);
    // The arrows clamp at both ends and still pick, which gives the sequence 0, 1, 1, then Space
    // and Return pick 1 twice more.
    EXPECT_TRUE (view.keyPressed (left));  // at the first: picks it again
    EXPECT_TRUE (view.keyPressed (right));
    EXPECT_TRUE (view.keyPressed (right)); // at the last: picks it again
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_TRUE (view.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_EQ (picks, (std::vector<int> { 0, 1, 1, 1, 1 }));

    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::upKey)));
    EXPECT_FALSE (view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ (picks.size(), 5u);

    // A selection outside the segments is brought back inside.
    view.selected = 7;
    EXPECT_TRUE (view.keyPressed (left));
    EXPECT_EQ (view.selected, 1);

    // No segments: keys pass on.
    Segmented empty ({}, {}, 12.0f);
    EXPECT_FALSE (empty.keyPressed (right));

    auto handler = view.createAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::group);
    // The group itself offers no press action; picking through assistive technology goes through
    // the option children.
    EXPECT_FALSE (handler->getActions().contains (juce::AccessibilityActionType::press));
}

TEST_F (Segments, AssistiveTechnologyReadsTheSelectionAndPressesAnOptionToPickIt)
{
    auto group = view.createAccessibilityHandler();
    ASSERT_NE (group->getValueInterface(), nullptr);
    EXPECT_TRUE (group->getValueInterface()->isReadOnly());

    // One option per segment, over its span, leaving the pointer to the control.
    ASSERT_EQ (view.getNumChildComponents(), 2);
    EXPECT_EQ (view.getChildComponent (0)->getBounds(), juce::Rectangle<int> (0, 0, 54, 26));
    EXPECT_EQ (view.getChildComponent (1)->getBounds(), juce::Rectangle<int> (54, 0, 42, 26));
    // The option children cover the spans, but a point inside them still resolves to the control,
    // so they never take the mouse.
    EXPECT_EQ (view.getComponentAt (60, 13), &view);
    std::vector<std::unique_ptr<juce::AccessibilityHandler>> options;
    for (auto* option : view.getChildren())
        options.push_back (option->createAccessibilityHandler());
    EXPECT_EQ (options[0]->getTitle(), "Room");
    EXPECT_EQ (options[1]->getRole(), juce::AccessibilityRole::radioButton);

    for (const int selected : { 1, 0, 7 })
    {
        view.setSelected (selected);
        // An out-of-range selection reads as an empty string and leaves every option unchecked.
        EXPECT_EQ (group->getValueInterface()->getCurrentValueAsString(), selected == 1 ? "EQ" : selected == 0 ? "Room" : "");
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_EQ (options[(size_t) i]->getCurrentState().isChecked(), i == selected) << selected;
            EXPECT_EQ (options[(size_t) i]->getCurrentState().isSelected(), i == selected) << selected;
        }
    }
    // setSelected only shows a selection and never fires onChange.
    EXPECT_TRUE (picks.empty()); // showing a selection is not a pick

    EXPECT_TRUE (options[1]->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ (view.selected, 1);
    EXPECT_EQ (picks, (std::vector<int> { 1 }));
}

TEST_F (Segments, ABoundControlSendsPicksAsGesturesAndTakesItsSelectionFromTheParameter)
{
    qv::test::ParameterHost host;
    // The widths 70, 62 and 72 place the third segment at 132 to 204.
    Segmented law ({ "Physical", "Gentle", "Constant" }, { 70, 62, 72 }, 11.5f);
    std::vector<int> lawPicks;
    law.onChange = [&] (int i) { lawPicks.push_back (i); };
    law.bind (*host.law);
    EXPECT_EQ (law.selected, 1); // the parameter's default, at once

    qv::test::GestureCount seen (*host.law);
    // x 150 falls in the third segment, index 2, and the pick is sent as exactly one begin and end
    // pair.
    law.mouseDown (qv::test::mouseAt (law, { 150.0f, 10.0f }));
    EXPECT_EQ (host.law->getIndex(), 2);
    EXPECT_EQ (law.selected, 2);
    EXPECT_EQ (seen.begins, 1);
    EXPECT_EQ (seen.ends, 1);

    // The same segment again changes nothing on the parameter but still tells the owner.
    EXPECT_TRUE (law.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)));
    EXPECT_EQ (seen.begins, 1);
    EXPECT_EQ (lawPicks, (std::vector<int> { 2, 2 }));

    *host.law = 0; // host automation, undo or A/B
    EXPECT_EQ (law.selected, 0);
}

TEST_F (Segments, TheSelectedSegmentIsWashedWithTheAccent)
{
    const Palette& p = panel.current;
    // The expected wash is the accent at 17% alpha composited over the panel tint.
    const juce::Colour wash = qv::test::over (p.panelTint, p.accent.withAlpha (0.17f));
    // Probe near the bottom-left of each segment's wash, below the text.
    for (int selected : { 0, 1 })
    {
        view.selected = selected;
        const juce::Image image = qv::test::paintOver (view, p.background);
        // Pixel (6, 21) lies in the first segment and (60, 21) in the second; an unselected
        // segment shows the plain panel tint.
        EXPECT_EQ (near (image.getPixelAt (6, 21), wash, 2), selected == 0);
        EXPECT_EQ (near (image.getPixelAt (60, 21), wash, 2), selected == 1);
        EXPECT_EQ (near (image.getPixelAt (60, 21), p.panelTint, 2), selected == 0);
    }
}

TEST (Caption, UpperCaseSoftTextWithoutEllipsis)
{
    const Palette p = qv::room::ui::makePalette (qv::ui::Theme::forId (qv::ui::ThemeId::amber));
    auto caption = [&] (const juce::String& text, float width)
    {
        juce::Image image = qv::test::canvas (200, 20, p.background);
        juce::Graphics g (image);
        qv::room::ui::drawCaption (g, p, text, { 4.0f, 2.0f, width, 16.0f }, juce::Justification::centredLeft);
        return image;
    };
    const juce::Image lower = caption ("reflections", 190.0f), upper = caption ("REFLECTIONS", 190.0f);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (lower.getPixelAt (x, y), upper.getPixelAt (x, y)) << x << ", " << y;
    EXPECT_TRUE (near (qv::test::brightest (upper, upper.getBounds()), p.softText, 12));

    // Too long for its area: cut, not ended with an ellipsis, so nothing past the area but
    // no dots either; the ink still starts at the area's left.
    const juce::Image cut = caption ("REFLECTIONS", 40.0f);
    const auto ink = qv::test::inkBounds (cut, cut.getBounds(), p.background);
    // The area starts at x 4, so ink starting at or before x 6 shows the text is still
    // left-aligned after being cut.
    EXPECT_LE (ink.getX(), 6);
}
} // namespace
