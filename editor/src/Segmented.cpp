/*
 * A row of text segments with fixed pixel widths, one of them selected, optionally bound to a
 * parameter whose value is the segment index. Mouse clicks, arrow keys and accessibility presses
 * all go through pick(). When bound, pick() writes through the attachment, which calls setSelected
 * back; otherwise it sets the selection directly, and in both cases it then calls onChange. For
 * assistive technology the control is a group whose value is the selected label, with one
 * invisible Option child per segment acting as a radio button over that segment's span.
 */
#include "qv/editor/Segmented.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"

#include <algorithm>

namespace qv::room::ui
{
namespace
{
    // The group's value: the text of the selected segment, read when asked.
    class SelectionText final : public juce::AccessibilityTextValueInterface
    {
    public:
        // The text is fetched on each request, so the value always follows the current selection
        // without any push. Writes are ignored because the value is read-only.
        explicit SelectionText (std::function<juce::String()> text) : current (std::move (text)) {}
        bool isReadOnly() const override { return true; }
        juce::String getCurrentValueAsString() const override { return current(); }
        void setValueAsString (const juce::String&) override {}

    private:
        std::function<juce::String()> current;
    };
} // namespace

// One segment as assistive technology sees it: a radio button over the segment's span, checked
// and selected while it is the selected one, picking it when pressed. It draws nothing and
// leaves the pointer to the control.
class Segmented::Option final : public juce::Component
{
public:
    // Options are created only for indices below segmentCount, so items[index] always exists.
    Option (Segmented& control, int segment) : owner (control), index (segment)
    {
        setInterceptsMouseClicks (false, false);
        setTitle (owner.items[index]);
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override { return std::make_unique<Handler> (*this); }

private:
    class Handler final : public juce::AccessibilityHandler
    {
    public:
        explicit Handler (Option& o)
            : juce::AccessibilityHandler (o, juce::AccessibilityRole::radioButton,
                                          juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press,
                                                                                  [&o] { o.owner.pick (o.index); })),
              option (o)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = juce::AccessibilityHandler::getCurrentState().withCheckable().withSelectable();
            // Checked and selected are computed at query time from the owner's selection, so
            // setSelected only needs to announce the change.
            return option.owner.selected == option.index ? state.withChecked().withSelected() : state;
        }

    private:
        Option& option;
    };

    Segmented& owner;
    const int index;
};

Segmented::Segmented (juce::StringArray texts, std::vector<int> segmentWidths, float height)
    : items (std::move (texts)), widths (std::move (segmentWidths)), textHeight (height)
{
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
    // The options are the group's accessible children; the keyboard stays with the control.
    setFocusContainerType (FocusContainerType::focusContainer);
    // segmentCount is the smaller of the text count and the width count, so extras are dropped;
    // for example, three texts with two widths give two segments.
    for (int i = 0; i < segmentCount(); ++i)
        addAndMakeVisible (*options.emplace_back (std::make_unique<Option> (*this, i)));
}

Segmented::~Segmented()
{
    // The attachment is released first, so its callback, which captures this, cannot reach
    // setSelected while the other members are being destroyed.
    attachment.reset();
}

void Segmented::bind (juce::RangedAudioParameter& p)
{
    parameter = &p;
    // Parameter values are rounded to an index, so 0.96 selects segment 1. The nullptr is the undo
    // manager, so no undo manager is attached.
    attachment = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float value) { setSelected (juce::roundToInt (value)); },
        nullptr);
    // The current parameter value is applied at once rather than waiting for its next change.
    attachment->sendInitialUpdate();
}

void Segmented::setSelected (int i)
{
    // The control repaints even when nothing changed. Accessibility events are sent only on a real
    // change, to the group and to every option, because each option's checked state depends on the
    // selection.
    const bool changed = i != selected;
    selected = i;
    repaint();
    if (! changed)
        return;
    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
    for (auto& option : options)
        if (auto* handler = option->getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

int Segmented::segmentCount() const { return std::min (items.size(), static_cast<int> (widths.size())); }

// Segments tile from x = 0 using cumulative widths. With widths {92, 58}, x = 100 gives 1, while x
// = 150 or a negative x gives -1.
int Segmented::segmentAt (float x) const
{
    float left = 0.0f;
    for (int i = 0; i < segmentCount(); ++i)
    {
        const float right = left + static_cast<float> (widths[static_cast<size_t> (i)]);
        if (x >= left && x < right)
            return i;
        left = right;
    }
    return -1;
}

// onChange runs on every pick, including a pick of the segment that is already selected.
void Segmented::pick (int index)
{
    // A bound control takes `selected` back from its parameter through the attachment.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (index));
    else
        setSelected (index);
    if (onChange)
        onChange (index);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
    // Repaints only when the pointer crosses into a different segment or off all of them.
    const int now = segmentAt (e.position.x);
    if (now != hover)
    {
        hover = now;
        repaint();
    }
}

void Segmented::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void Segmented::mouseDown (const juce::MouseEvent& e)
{
    const int index = segmentAt (e.position.x);
    if (index >= 0)
        pick (index);
}

bool Segmented::keyPressed (const juce::KeyPress& key)
{
    // With no segments, last is -1 and every key is declined.
    const int last = segmentCount() - 1;
    if (last < 0)
        return false;
    // Clamped at both ends, also for a selection a parameter put out of range.
    const auto clampToSegments = [last] (int i) { return std::clamp (i, 0, last); };

    // Left and right move by one and stop at the ends, while space and return re-pick the current
    // segment. For example, a selection of 5 on two segments becomes 1 for right, and also for
    // space.
    int target;
    if (key == juce::KeyPress (juce::KeyPress::leftKey))
        target = clampToSegments (selected - 1);
    else if (key == juce::KeyPress (juce::KeyPress::rightKey))
        target = clampToSegments (selected + 1);
    else if (key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey))
        target = clampToSegments (selected);
    else
        return false;

    // The key use is recorded before the pick, so the focus ring can show on the repaint that
    // follows.
    noteKeyUsed (*this);
    pick (target);
    return true;
}

void Segmented::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }

void Segmented::focusLost (FocusChangeType) { noteFocusLost (*this); }

// Options are laid out on the same cumulative widths as segmentAt and paint. Their count equals
// segmentCount, so widths[i] is always in range.
void Segmented::resized()
{
    int left = 0;
    for (size_t i = 0; i < options.size(); ++i)
    {
        options[i]->setBounds (left, 0, widths[i], getHeight());
        left += widths[i];
    }
}

std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
{
    // A selection outside the segments, for example one set from a parameter, reads as empty text.
    const auto selectedText = [this] { return juce::isPositiveAndBelow (selected, segmentCount()) ? items[selected] : juce::String(); };
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group, juce::AccessibilityActions {},
                                                         juce::AccessibilityHandler::Interfaces { std::make_unique<SelectionText> (selectedText) });
}

void Segmented::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto b = getLocalBounds().toFloat();
    const float h = b.getHeight();

    g.setColour (p.panelTint);
    g.fillRoundedRectangle (b, 5.0f);

    // The hover highlight appears only while the control is enabled and the pointer is over it.
    const int hot = isEnabled() && isMouseOver() ? hover : -1;
    g.setFont (archivo (textHeight, false));
    float left = 0.0f;
    for (int i = 0; i < segmentCount(); ++i)
    {
        const auto width = static_cast<float> (widths[static_cast<size_t> (i)]);
        const juce::Rectangle<float> span (left, 0.0f, width, h);
        // The wash is inset 2 px on every side and clamped at zero, so very thin segments draw
        // nothing instead of an inverted rectangle.
        const juce::Rectangle<float> wash (left + 2.0f, 2.0f, std::max (width - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f));
        left += width;

        const bool isSelected = i == selected;
        if (isSelected)
        {
            g.setColour (p.accent.withAlpha (0.17f));
            g.fillRoundedRectangle (wash, 3.5f);
        }
        juce::Colour textColour = isSelected ? p.text : p.softText;
        // Hover shading applies only to unselected segments, so the selected wash is never
        // covered.
        if (i == hot && ! isSelected)
        {
            g.setColour (p.text.withAlpha (0.04f));
            g.fillRoundedRectangle (wash, 3.5f);
            textColour = p.text.withAlpha (0.85f);
        }
        g.setColour (textColour);
        g.drawText (items[i], span, juce::Justification::centred, true);
    }

    g.setColour (p.hairline);
    g.drawRoundedRectangle (b.reduced (0.5f), 5.0f, 1.0f);

    // The focus ring is drawn last so that it sits above the hairline border.
    if (showsFocusRing (*this))
    {
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f, 5.0f, 2.0f);
    }
}
} // namespace qv::room::ui
