/*
 * Provides two overlays for a six-step guided tour: an invitation strip that reports "Show me" or
 * dismissal through callbacks, and the tour card that pages through fixed title and body pairs.
 * The tour's index `current` drives Back's availability, Next turning into Done on the last step,
 * the accessible description, the onStepChanged callback and painting. start() resets to step 0
 * and shows the tour. Escape, Skip and Done only call onClose, leaving hiding to the owner. Tab is
 * handled by the tour itself, cycling focus among its buttons and leaving Back out while it is
 * disabled.
 */
#include "qv/editor/QuickTour.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"

#include <array>

namespace qv::room::ui
{
namespace
{
struct Step
{
    const char* title;
    const char* body;
};

// Entry i is shown as step i + 1. More entries than kNumSteps will not compile.
const std::array<Step, QuickTour::kNumSteps> steps { {
    { "Shape the room", "Drag the walls or ceiling to change the space. Room size and Decay are separate: use Decay to choose how "
                        "long the reverb lasts." },
    { "Place the source", "Move the glowing source to hear the room from a different position. This changes the reflections, not "
                          "your track's dry pan." },
    { "Hear the first reflections", "Early reflections are the first bounces from the room. They help give a sound a sense of "
                                    "place. Use Early/Late to balance those bounces with the longer tail." },
    { "Leave a little space", "Pre-delay holds back the reverb, leaving a little space after the original sound. Try a little "
                              "when you want the track to stay clear." },
    { "Blend it in", "On a track, start with a low Mix and bring it up to taste. On an aux return, use a [Send] preset at 100% Mix "
                     "and set the amount with your send. Turn Mix Lock off to load a preset's Mix." },
    { "Shape the return", "EQ changes the sound coming back from the room. Trim low end if it gets cloudy, or soften the top if it "
                          "feels bright. Your dry signal stays untouched." },
} };
constexpr int kLast = QuickTour::kNumSteps - 1;
// Shown and spoken only on the last step.
constexpr const char* kLastNote = "You can open Quick tour again in Settings. Use ? for control tips.";
} // namespace

// ---- the invitation

QuickTourOffer::QuickTourOffer()
{
    setTitle ("Quick tour invitation");
    setDescription ("Want a quick look around? Show me opens a short guide. Skip dismisses this invitation.");
    // Neither the strip nor a click on its buttons takes keyboard focus, so focus stays where it
    // was.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
    // The strip itself lets clicks pass through, while its children still receive them.
    setInterceptsMouseClicks (false, true);
    int order = 1;
    // Focus order 1 to 3 follows the left-to-right layout.
    for (auto* b : { &showMe, &skip, &close })
    {
        b->setExplicitFocusOrder (order++);
        b->setMouseClickGrabsKeyboardFocus (false);
        addAndMakeVisible (b);
    }
    close.setTitle ("Close invitation");
    showMe.onClick = [this] { if (onShow) onShow(); };
    skip.onClick = [this] { if (onDismiss) onDismiss(); };
    // Skip and close both dismiss; the owner decides what dismissal means.
    close.onClick = [this] { if (onDismiss) onDismiss(); };
}

QuickTourOffer::~QuickTourOffer() = default;

void QuickTourOffer::resized()
{
    // Fixed pixel positions that do not depend on the width. The prompt text in paint spans x 14
    // to 238, ending before showMe at 244.
    showMe.setBounds (244, 10, 70, 26);
    skip.setBounds (322, 10, 52, 26);
    close.setBounds (392, 10, 26, 26);
}

void QuickTourOffer::paint (juce::Graphics& g)
{
    const auto& pal = paletteFor (*this);
    const float w = static_cast<float> (getWidth()), h = static_cast<float> (getHeight());
    g.setColour (pal.raised);
    // The max calls keep sizes non-negative when the strip has zero size.
    g.fillRoundedRectangle (0.0f, 0.0f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 7.0f);
    g.setColour (pal.hairline);
    g.drawRoundedRectangle (0.5f, 0.5f, std::max (0.0f, w - 1.0f), std::max (0.0f, h - 1.0f), 7.0f, 1.0f);
    g.setColour (pal.text);
    g.setFont (archivo (12.5f, false));
    g.drawText ("Want a quick look around?", juce::Rectangle<int> (14, 0, 224, getHeight()), juce::Justification::centredLeft, true);
}

std::unique_ptr<juce::AccessibilityHandler> QuickTourOffer::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

// ---- the tour

QuickTour::QuickTour()
{
    setTitle ("Quick tour guide");
    setWantsKeyboardFocus (true);
    // Keyboard focus traversal is kept among the tour's own children.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    // The tour takes clicks on its whole area, so components beneath it do not receive them.
    setInterceptsMouseClicks (true, true);
    int order = 1;
    for (auto* b : { &back, &next, &skip })
    {
        b->setExplicitFocusOrder (order++);
        addAndMakeVisible (b);
    }
    // On step 0, Back is unavailable and click() returns early. selectStep also clamps any index
    // below 0.
    back.onClick = [this] { selectStep (current - 1); };
    next.onClick = [this]
    {
        // On the last step, Next acts as Done and closes.
        if (current < kLast)
            selectStep (current + 1);
        else if (onClose)
            onClose();
    };
    skip.onClick = [this] { if (onClose) onClose(); };
    // The first step's state without telling the owner, who has not wired itself yet.
    back.unavailable = true;
    back.setEnabled (false);
}

QuickTour::~QuickTour() = default;

// The index is clamped, so out-of-range values give the first or last title.
juce::String QuickTour::stepTitle (int i) { return steps[static_cast<size_t> (juce::jlimit (0, kLast, i))].title; }

void QuickTour::start()
{
    selectStep (0);
    setVisible (true);
    toFront (false);
    // Focus is grabbed only when the tour is actually on screen in a window.
    if (isShowing() && getPeer() != nullptr)
        next.grabKeyboardFocus();
}

void QuickTour::selectStep (int i)
{
    // Read before Back is disabled, since disabling it drops its focus.
    const bool backHadFocus = back.hasKeyboardFocus (false);
    const bool backByKeyboard = backHadFocus && showsFocusRing (back);

    // Uses the raw i, while `current` below is clamped to 0 to kLast.
    back.unavailable = i <= 0;
    current = juce::jlimit (0, kLast, i);
    back.setMouseCursor (i <= 0 ? juce::MouseCursor::NormalCursor : juce::MouseCursor::PointingHandCursor);
    back.repaint();
    back.setEnabled (current != 0);

    // Back is about to be disabled while focused, so focus moves to Next. If Back's focus came
    // from the keyboard, Next keeps the visible ring.
    if (current == 0 && backHadFocus && isShowing() && getPeer() != nullptr)
    {
        next.grabKeyboardFocus();
        if (backByKeyboard)
            noteKeyUsed (next);
    }

    const juce::String nextText = current == kLast ? "Done" : "Next";
    next.setTitle (nextText);
    // Repaints only when the label actually changes.
    if (next.label != nextText)
    {
        next.label = nextText;
        next.repaint();
    }

    const auto& s = steps[static_cast<size_t> (current)];
    // For example, current = 2 gives "Step 3 of 6. Hear the first reflections. Early reflections
    // are…".
    juce::String description = "Step " + juce::String (current + 1) + " of 6. " + s.title + ". " + s.body;
    if (current == kLast)
        description << " " << kLastNote;
    setDescription (description);

    // Runs on every call with the clamped index, even when the step is unchanged.
    if (onStepChanged)
        onStepChanged (current);
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::titleChanged);
    repaint();
}

// A 480 × 264 card whose right edge sits 32 from the tour's right edge. paint draws the same
// rectangle.
juce::Rectangle<int> QuickTour::cardBounds() const { return { getWidth() - 512, 116, 480, 264 }; }

void QuickTour::resized()
{
    const int w = getWidth();
    // The buttons sit on the card's lower band. Back's x, w − 494, is the card's left edge plus
    // 18.
    back.setBounds (w - 494, 334, 66, 28);
    next.setBounds (w - 420, 334, 66, 28);
    skip.setBounds (w - 108, 334, 58, 28);
}

bool QuickTour::keyPressed (const juce::KeyPress& key)
{
    // Escape with a modifier does nothing but is still consumed.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! key.getModifiers().isAnyModifierKeyDown())
    {
        if (onClose)
            onClose();
    }
    else if (key.getKeyCode() == juce::KeyPress::tabKey)
    {
        // Rebuilt on every Tab, so Back drops out of the cycle while disabled.
        std::vector<juce::Component*> ring;
        if (back.isEnabled())
            ring.push_back (&back);
        ring.push_back (&next);
        ring.push_back (&skip);
        const auto* focused = juce::Component::getCurrentlyFocusedComponent();
        // If focus is on none of the ring's buttons, the search starts from the first one.
        int at = 0;
        for (size_t k = 0; k < ring.size(); ++k)
            if (ring[k] == focused)
                at = static_cast<int> (k);
        const int n = static_cast<int> (ring.size());
        // Adding n − 1 steps back by one without going negative. With n = 3, at = 0 and Shift
        // held, focus goes to index 2.
        const int to = (at + (key.getModifiers().isShiftDown() ? n - 1 : 1)) % n;
        auto* target = ring[static_cast<size_t> (to)];
        target->grabKeyboardFocus();
        noteKeyUsed (*target);
    }
    // Every key is consumed, so none reaches the host while the tour has focus.
    return true;
}

void QuickTour::paint (juce::Graphics& g)
{
    const auto& pal = paletteFor (*this);
    const float W = static_cast<float> (getWidth());

    // An empty spotlight draws nothing. The 1-pixel inset keeps the 2-pixel stroke inside the
    // target.
    if (spotlight.getWidth() > 0 && spotlight.getHeight() > 0)
    {
        const auto r = spotlight.toFloat().reduced (1.0f);
        g.setColour (pal.accent.withAlpha (0.9f));
        g.drawRoundedRectangle (r.getX(), r.getY(), std::max (0.0f, r.getWidth()), std::max (0.0f, r.getHeight()), 6.0f, 2.0f);
    }

    g.setColour (pal.raised);
    g.fillRoundedRectangle (W - 512.0f, 116.0f, 480.0f, 264.0f, 7.0f);
    g.setColour (pal.hairline);
    // Outline moved half a pixel in and one smaller, matching the card rectangle.
    g.drawRoundedRectangle (W - 511.5f, 116.5f, 479.0f, 263.0f, 7.0f, 1.0f);

    const auto& s = steps[static_cast<size_t> (current)];
    // Text starts 18 inside the card, and the 444-wide columns leave 18 on the right.
    const int x = getWidth() - 494;
    g.setColour (pal.softText);
    g.setFont (archivo (11.5f, false));
    g.drawText ("Quick tour  " + juce::String (current + 1) + " / 6", juce::Rectangle<int> (x, 132, 444, 18),
                juce::Justification::centredLeft, true);
    g.setColour (pal.text);
    g.setFont (archivo (18.0f, true));
    g.drawText (s.title, juce::Rectangle<int> (x, 158, 444, 26), juce::Justification::centredLeft, true);

    juce::AttributedString body;
    body.setLineSpacing (3.0f);
    body.setWordWrap (juce::AttributedString::byWord);
    body.append (s.body, archivo (13.5f, false), pal.text);
    juce::TextLayout layout;
    // Wrapped to the 444-wide column, then drawn in a 110-high box below the title.
    layout.createLayout (body, 444.0f);
    layout.draw (g, juce::Rectangle<float> (static_cast<float> (x), 194.0f, 444.0f, 110.0f));

    if (current == kLast)
    {
        g.setColour (pal.softText);
        g.setFont (archivo (11.5f, false));
        // Up to two lines in the band under the body text.
        g.drawFittedText (kLastNote, juce::Rectangle<int> (x, 304, 444, 32), juce::Justification::topLeft, 2);
    }
}

std::unique_ptr<juce::AccessibilityHandler> QuickTour::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::dialogWindow);
}
} // namespace qv::room::ui
