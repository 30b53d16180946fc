/*
 * Checks the help card, the quick tour and the tour offer. Each widget is built inside a
 * palette-providing panel and given its bounds, and the tests then read back its text, child
 * button bounds, hit areas, key handling and callback counts. Clicks reach the widgets only as
 * synthetic mouse-ups, so every click here depends on the widget acting on release. The tour tests
 * share one fixture: a 1100 by 632 host filled with the tour, which records every step the tour
 * reports and every close it asks for.
 */
#include "WidgetTestSupport.h"

#include "qv/editor/HelpOverlay.h"
#include "qv/editor/QuickTour.h"

#include <gtest/gtest.h>

#include <cmath>

using qv::room::ui::HelpOverlay;
using qv::room::ui::QuickTour;
using qv::room::ui::QuickTourOffer;

namespace
{
// Sends only a mouse-up at (5, 5) in the component's own coordinates, with no matching mouse-down.
// The right-button variant checks that the button held makes no difference.
void click (juce::Component& c, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
{
    c.mouseUp (qv::test::mouseAt (c, { 5.0f, 5.0f }, mods));
}

// fromLines splits on line breaks, so a count of five means each paragraph is one line. The
// escaped UTF-8 literals go through fromUTF8 so that the typographic marks compare as the same
// characters the card holds.
TEST (HelpCard, DescribesTheRoomInFiveParagraphsWithTypographicMarks)
{
    const HelpOverlay help;
    const auto d = help.getDescription();
    EXPECT_EQ (help.getTitle(), "What you are looking at");
    EXPECT_EQ (juce::StringArray::fromLines (d).size(), 5);
    EXPECT_TRUE (d.startsWith ("The room is the model room. Its walls"));
    EXPECT_TRUE (d.endsWith (juce::String::fromUTF8 ("never delayed, filtered or EQ\xe2\x80\x99" "d.")));
    EXPECT_TRUE (d.contains (juce::String::fromUTF8 ("the room\xe2\x80\x99s reflections")));
    EXPECT_TRUE (d.contains (juce::String::fromUTF8 ("Mix 100\xc2\xa0% and turn up Direct.")));
    EXPECT_TRUE (d.contains ("on a stand, at the height you set."));
}

TEST (HelpCard, TheCardEndsAtItsTextAndAnyClickOnItCloses)
{
    qv::test::ProviderPanel host;
    HelpOverlay help;
    host.addAndMakeVisible (help);
    help.setBounds (0, 0, 600, 240);
    // With no vector, layoutText only measures and returns the full height of the paragraphs.
    // cardHeight rounds that height up, so a text of, say, 201.3 gives a card of 202.
    const float full = help.layoutText (nullptr);
    const int content = static_cast<int> (std::ceil (full));
    ASSERT_LT (content, 240); // the five paragraphs fit the design size
    EXPECT_EQ (help.cardHeight(), content);
    // The card spans the width but ends at its text: row content - 1 is hit at x 590, while row
    // content is already outside, so clicks below the card pass through.
    EXPECT_TRUE (help.hitTest (590, content - 1));
    EXPECT_FALSE (help.hitTest (10, content));

    int closes = 0;
    help.onClose = [&] { ++closes; };
    // A left click and a right click each close, so onClose runs twice.
    click (help);
    click (help, juce::ModifierKeys::rightButtonModifier);
    EXPECT_EQ (closes, 2);

    // Too small a component cuts the card; the text keeps its size.
    help.setSize (600, 100);
    // cardHeight is clamped to the component's height of 100. layoutText still returns the
    // unclipped height and still fills one layout per paragraph.
    EXPECT_EQ (help.cardHeight(), 100);
    EXPECT_FLOAT_EQ (help.layoutText (nullptr), full);
    std::vector<juce::TextLayout> layouts;
    help.layoutText (&layouts);
    EXPECT_EQ (layouts.size(), 5u);
    EXPECT_FALSE (help.hitTest (10, 100));
}

// told collects each step passed to onStepChanged, and closes counts onClose calls, so tests can
// check both what the tour shows and what it reports.
class TourTest : public testing::Test
{
protected:
    TourTest()
    {
        host.setSize (1100, 632);
        host.addAndMakeVisible (tour);
        tour.setBounds (host.getLocalBounds());
        tour.onStepChanged = [this] (int s) { told.push_back (s); };
        tour.onClose = [this] { ++closes; };
    }

    qv::test::ProviderPanel host;
    QuickTour tour;
    std::vector<int> told;
    int closes = 0;
};

TEST_F (TourTest, StepsClampAndTheButtonsFollowTheStep)
{
    // The card's right edge is 588 + 480 = 1068, which is 32 inside the host. Back starts 18 in
    // from the card's left at 606, and Next starts 8 after Back's right edge (672 + 8 = 680). Skip
    // ends at 1050, 18 inside the card's right edge. All three buttons end at 362, which is 18
    // above the card's bottom at 380.
    EXPECT_EQ (tour.cardBounds(), juce::Rectangle<int> (588, 116, 480, 264));
    EXPECT_EQ (tour.back.getBounds(), juce::Rectangle<int> (606, 334, 66, 28));
    EXPECT_EQ (tour.next.getBounds(), juce::Rectangle<int> (680, 334, 66, 28));
    EXPECT_EQ (tour.skip.getBounds(), juce::Rectangle<int> (992, 334, 58, 28));

    struct Case
    {
        int asked, shown;
        bool backOn;
        const char* next;
    };
    // Steps run from 0 to 5, so 9 clamps to 5 and -3 clamps to 0, and onStepChanged reports the
    // clamped step. Back is off only on step 0, and Next reads "Done" only on step 5.
    const Case cases[] = { { 0, 0, false, "Next" }, { 2, 2, true, "Next" }, { 9, 5, true, "Done" }, { -3, 0, false, "Next" }, { 5, 5, true, "Done" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.asked);
        tour.selectStep (c.asked);
        EXPECT_EQ (tour.step(), c.shown);
        EXPECT_EQ (told.back(), c.shown);
        EXPECT_EQ (tour.back.isEnabled(), c.backOn);
        EXPECT_EQ (tour.back.unavailable, ! c.backOn);
        EXPECT_EQ (tour.next.label, c.next);
        EXPECT_EQ (tour.next.getTitle(), c.next);
    }

    // Next and Back walk; Done closes without advancing; Skip closes anywhere.
    tour.selectStep (0);
    click (tour.next);
    click (tour.next);
    // From step 0, two Nexts reach step 2 and one Back returns to step 1.
    click (tour.back);
    EXPECT_EQ (tour.step(), 1);
    tour.selectStep (5);
    // On the last step Next acts as Done: it asks to close and leaves the step at 5.
    click (tour.next);
    EXPECT_EQ (tour.step(), 5);
    EXPECT_EQ (closes, 1);
    tour.selectStep (2);
    click (tour.skip);
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (tour.step(), 2);
}

TEST_F (TourTest, TheDescriptionNamesTheStepAndOnlyTheLastCarriesTheNote)
{
    tour.selectStep (2);
    EXPECT_EQ (tour.getDescription(), "Step 3 of 6. Hear the first reflections. Early reflections are the first bounces from the room. They "
                                      "help give a sound a sense of place. Use Early/Late to balance those bounces with the longer tail.");
    tour.selectStep (5);
    EXPECT_TRUE (tour.getDescription().startsWith ("Step 6 of 6. Shape the return. EQ changes"));
    EXPECT_TRUE (tour.getDescription().endsWith ("stays untouched. You can open Quick tour again in Settings. Use ? for control tips."));
    EXPECT_EQ (tour.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::dialogWindow);
}

TEST_F (TourTest, EveryKeyIsConsumedAndOnlyAPlainEscapeCloses)
{
    for (const auto& key : { juce::KeyPress ('z'), juce::KeyPress (juce::KeyPress::spaceKey), juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0),
                             juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0) })
        EXPECT_TRUE (tour.keyPressed (key));
    EXPECT_EQ (closes, 0);
    EXPECT_TRUE (tour.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (closes, 1);
}

TEST_F (TourTest, TheSpotlightIsOutlinedOnlyWhenItHasAnArea)
{
    // Snapshots the whole host with its children. A pixel counts as accent when its red, green and
    // blue each lie within 40 of the palette accent and its alpha exceeds 150, so antialiased
    // edges still match.
    const auto accentAt = [this] (int x, int y)
    {
        const auto image = host.createComponentSnapshot (host.getLocalBounds(), true, 1.0f);
        const auto px = image.getPixelAt (x, y);
        const auto want = host.current.accent;
        return std::abs (px.getRed() - want.getRed()) < 40 && std::abs (px.getGreen() - want.getGreen()) < 40
               && std::abs (px.getBlue() - want.getBlue()) < 40 && px.getAlpha() > 150;
    };
    tour.spotlight = { 20, 100, 300, 200 };
    // x 170 is the middle of the top edge (20 + 300 / 2).
    EXPECT_TRUE (accentAt (170, 101)); // the 2-point line just inside the top edge
    // With zero width the rectangle is empty, so no outline is drawn at the left edge (x 21,
    // mid-height 200) or where the top edge was.
    tour.spotlight = { 20, 100, 0, 200 };
    EXPECT_FALSE (accentAt (21, 200));
    EXPECT_FALSE (accentAt (170, 101));
}

TEST (TourOffer, ButtonsSitAtTheirPlacesAndShowOrDismiss)
{
    qv::test::ProviderPanel host;
    QuickTourOffer offer;
    host.addAndMakeVisible (offer);
    offer.setBounds (0, 0, 442, 46);
    // In a 442 wide offer, close ends at 418, 24 from the right edge. Skip ends at 374, 18 before
    // close, and Show me ends at 314, 8 before Skip. All three are 26 high at y 10, leaving 10
    // below them in the 46 high strip.
    EXPECT_EQ (offer.showMe.getBounds(), juce::Rectangle<int> (244, 10, 70, 26));
    EXPECT_EQ (offer.skip.getBounds(), juce::Rectangle<int> (322, 10, 52, 26));
    EXPECT_EQ (offer.close.getBounds(), juce::Rectangle<int> (392, 10, 26, 26));
    EXPECT_EQ (offer.close.getTitle(), "Close invitation");
    EXPECT_FALSE (offer.getWantsKeyboardFocus());
    EXPECT_EQ (offer.createAccessibilityHandler()->getRole(), juce::AccessibilityRole::group);

    int shows = 0, dismissals = 0;
    offer.onShow = [&] { ++shows; };
    offer.onDismiss = [&] { ++dismissals; };
    // Show me calls onShow. Skip and close both call onDismiss.
    click (offer.showMe);
    click (offer.skip);
    click (offer.close);
    EXPECT_EQ (shows, 1);
    EXPECT_EQ (dismissals, 2);
}
} // namespace
