#include "qv/editor/Segmented.h"

#include "qv/ui_kit/Archivo.h"
#include "qv/editor/Palette.h"

#include <algorithm>

namespace qv::room::ui
{
Segmented::Segmented (juce::StringArray texts, std::vector<int> segmentWidths, float height)
    : items (std::move (texts)), widths (std::move (segmentWidths)), textHeight (height)
{
    setRepaintsOnMouseActivity (true);
    setWantsKeyboardFocus (true);
}

Segmented::~Segmented()
{
    attachment.reset();
}

void Segmented::bind (juce::RangedAudioParameter& p)
{
    parameter = &p;
    attachment = std::make_unique<juce::ParameterAttachment> (
        p,
        [this] (float value)
        {
            selected = juce::roundToInt (value);
            repaint();
        },
        nullptr);
    attachment->sendInitialUpdate();
}

int Segmented::segmentCount() const { return std::min (items.size(), static_cast<int> (widths.size())); }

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

void Segmented::pick (int index)
{
    // A bound control takes `selected` back from its parameter through the attachment.
    if (attachment != nullptr)
        attachment->setValueAsCompleteGesture (static_cast<float> (index));
    else
    {
        selected = index;
        repaint();
    }
    if (onChange)
        onChange (index);
}

void Segmented::mouseMove (const juce::MouseEvent& e)
{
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
    const int last = segmentCount() - 1;
    if (last < 0)
        return false;
    // Clamped at both ends, also for a selection a parameter put out of range.
    const auto clampToSegments = [last] (int i) { return std::clamp (i, 0, last); };

    int target;
    if (key == juce::KeyPress (juce::KeyPress::leftKey))
        target = clampToSegments (selected - 1);
    else if (key == juce::KeyPress (juce::KeyPress::rightKey))
        target = clampToSegments (selected + 1);
    else if (key == juce::KeyPress (juce::KeyPress::spaceKey) || key == juce::KeyPress (juce::KeyPress::returnKey))
        target = clampToSegments (selected);
    else
        return false;

    noteKeyUsed (*this);
    pick (target);
    return true;
}

void Segmented::focusGained (FocusChangeType cause) { noteFocusGained (*this, cause); }

void Segmented::focusLost (FocusChangeType) { noteFocusLost (*this); }

std::unique_ptr<juce::AccessibilityHandler> Segmented::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

void Segmented::paint (juce::Graphics& g)
{
    const Palette& p = paletteFor (*this);
    const auto b = getLocalBounds().toFloat();
    const float h = b.getHeight();

    g.setColour (p.panelTint);
    g.fillRoundedRectangle (b, 5.0f);

    const int hot = isEnabled() && isMouseOver() ? hover : -1;
    g.setFont (archivo (textHeight, false));
    float left = 0.0f;
    for (int i = 0; i < segmentCount(); ++i)
    {
        const auto width = static_cast<float> (widths[static_cast<size_t> (i)]);
        const juce::Rectangle<float> span (left, 0.0f, width, h);
        const juce::Rectangle<float> wash (left + 2.0f, 2.0f, std::max (width - 4.0f, 0.0f), std::max (h - 4.0f, 0.0f));
        left += width;

        const bool isSelected = i == selected;
        if (isSelected)
        {
            g.setColour (p.accent.withAlpha (0.17f));
            g.fillRoundedRectangle (wash, 3.5f);
        }
        juce::Colour textColour = isSelected ? p.text : p.softText;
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

    if (showsFocusRing (*this))
    {
        g.setColour (juce::Colours::white.withAlpha (0.9f));
        g.drawRoundedRectangle (b.getX() + 1.0f, b.getY() + 1.0f, b.getWidth() - 2.0f, b.getHeight() - 2.0f, 5.0f, 2.0f);
    }
}
} // namespace qv::room::ui
