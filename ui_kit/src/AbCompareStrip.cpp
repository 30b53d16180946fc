/*
 * Draws and runs a two-button A/B strip: the flip button swaps sides through onFlip, and the copy
 * button needs two clicks, arm then confirm, before it calls onCopy. State is kept in armed and
 * armedAt, which copyClicked, refresh, timerCallback and visibilityChanged all read and reset. A
 * 100 ms timer polls isA so the flip label follows changes made elsewhere, and it drops an arming
 * that has lapsed or whose strip is hidden. A confirm that comes within the double-click floor
 * only restarts the arming.
 */
#include "qv/ui_kit/AbCompareStrip.h"

#include "qv/ui_kit/Typefaces.h"

#include <algorithm>

namespace qv::ui
{
namespace
{
constexpr int kRefreshMs = 100;
constexpr int kFlipWidth = 72;
constexpr int kGap = 10;
constexpr int kCopyWidth = 64;
constexpr float kLabelHeight = 12.5f;
constexpr float kArmedTintAlpha = 0.2f;
} // namespace

// The label is painted in paintButton, so the "A / B" text given here is not what is drawn.
AbCompareStrip::FlipButton::FlipButton (const Theme& t) : juce::TextButton ("A / B"), theme (&t) {}

void AbCompareStrip::FlipButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    auto& lnf = getLookAndFeel();
    lnf.drawButtonBackground (g, *this, findColour (juce::TextButton::buttonColourId), highlighted, down);

    const auto font = type::semiBoldAt (kLabelHeight);
    juce::AttributedString label;
    label.setJustification (juce::Justification::centred);
    // The active side's letter takes the full text colour and the other side's letter is dimmed,
    // so the label shows which side is live.
    label.append ("A", font, showsA ? theme->text : theme->dimText);
    label.append (" / ", font, theme->dimText);
    label.append ("B", font, showsA ? theme->dimText : theme->text);
    label.draw (g, getLocalBounds().toFloat());
}

AbCompareStrip::AbCompareStrip (const Theme& t) : theme (&t), flip (t)
{
    flip.setTooltip ("Flip between A and B. Each side keeps its own settings.");
    flip.setDescription ("A is active");
    copy.setTooltip ("Copy this side onto the other. Click again to confirm.");
    for (auto* b : { static_cast<juce::Button*> (&flip), static_cast<juce::Button*> (&copy) })
    {
        // Clicks leave keyboard focus where it was.
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (*b);
    }
    flip.onClick = [this] { flipClicked(); };
    copy.onClick = [this] { copyClicked(); };
    startTimer (kRefreshMs);
}

AbCompareStrip::~AbCompareStrip() { stopTimer(); }

// The system double-click timeout, held between kMinConfirmFloorMs and kMaxConfirmFloorMs; a
// timeout below the minimum gives the minimum.
int AbCompareStrip::confirmFloorMs()
{
    return std::clamp (juce::MouseEvent::getDoubleClickTimeout(), kMinConfirmFloorMs, kMaxConfirmFloorMs);
}

// Unsigned subtraction, so the difference stays right when the clock reading wraps past its
// maximum.
uint32_t AbCompareStrip::sinceArmed() const { return clock() - armedAt; }

void AbCompareStrip::tintCopy()
{
    const auto tint = theme->warning.withAlpha (kArmedTintAlpha);
    // The colour is set only when it is missing or different, so the 100 ms refresh does not set
    // an unchanged colour again on each tick.
    if (! copy.isColourSpecified (juce::TextButton::buttonOnColourId)
        || copy.findColour (juce::TextButton::buttonOnColourId) != tint)
        copy.setColour (juce::TextButton::buttonOnColourId, tint);
}

void AbCompareStrip::arm()
{
    armed = true;
    armedAt = clock();
    tintCopy();
    copy.setToggleState (true, juce::dontSendNotification);
    // The question names the side that would be overwritten: while A shows, it reads "Copy to B?".
    copy.setButtonText (juce::String ("Copy to ") + (flip.showsA ? "B" : "A") + "?");
}

void AbCompareStrip::disarm()
{
    armed = false;
    copy.setToggleState (false, juce::dontSendNotification);
    copy.setButtonText ("Copy");
}

void AbCompareStrip::refresh()
{
    // Without an isA callback the strip behaves as if A is always active.
    const bool a = isA ? isA() : true;
    if (a != flip.showsA)
    {
        flip.showsA = a;
        flip.setDescription (a ? "A is active" : "B is active");
        flip.repaint();
        if (armed)
            disarm(); // the question named the side that is no longer the other one
    }
    if (armed)
        tintCopy(); // the theme may have changed
}

void AbCompareStrip::flipClicked()
{
    if (armed)
        disarm(); // a flip never confirms a copy
    if (onFlip)
        onFlip();
    refresh();
}

void AbCompareStrip::copyClicked()
{
    if (! armed)
    {
        arm();
        return;
    }
    // Three cases follow: the arming has lapsed, the click came too soon after arming to count as
    // a confirm, or it is a confirm.
    const uint32_t elapsed = sinceArmed();
    if (elapsed > kConfirmWindowMs)
    {
        // The earlier arming lapsed: this click is a new first click.
        disarm();
        arm();
        return;
    }
    if (elapsed < static_cast<uint32_t> (confirmFloorMs()))
    {
        // A double-click: the window and the floor restart from this click.
        armedAt = clock();
        return;
    }
    // The strip is disarmed before onCopy runs, so the strip is already back to "Copy" when the
    // callback runs.
    disarm();
    if (onCopy)
        onCopy();
    refresh();
}

void AbCompareStrip::timerCallback()
{
    refresh();
    if (armed && ! isShowing())
        disarm();
    if (armed && sinceArmed() > kConfirmWindowMs)
        disarm();
}

void AbCompareStrip::resized()
{
    const auto b = getLocalBounds();
    // Flip takes up to 72 px, then a gap of up to 10, then copy takes up to 64 from what is left:
    // width 100 gives flip 72, gap 10 and copy 18; width 50 gives flip 50 with no gap and a
    // zero-width copy.
    const int f = std::min (b.getWidth(), kFlipWidth);
    const int r = b.getWidth() - f;
    const int g = std::min (r, kGap);
    flip.setBounds (b.getX(), b.getY(), f, b.getHeight());
    copy.setBounds (b.getX() + f + g, b.getY(), std::min (r - g, kCopyWidth), b.getHeight());
}

void AbCompareStrip::visibilityChanged()
{
    if (! isVisible() && armed)
        disarm();
}
} // namespace qv::ui
