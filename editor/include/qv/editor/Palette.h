#pragma once
// The editor's painting colours, derived from the current theme, and the keyboard-focus
// protocol its own controls share. Message thread only.

#include "qv/ui_kit/Theme.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::room::ui
{
struct Palette
{
    qv::ui::Theme theme; // the theme it was made from, whole
    juce::Colour background, surface, raised, text;
    juce::Colour softText; // between the theme's dim and primary text
    juce::Colour accent, accentDark; // violet's are toned down; other themes' are copied
    juce::Colour accentLight, faint, panelTint;
    juce::Colour hairline, edge; // translucent whites
    juce::Colour track, accentMid, panel;
};

// Implemented by the root panel: every painted descendant finds its palette here.
class PaletteProvider
{
public:
    virtual ~PaletteProvider() = default;
    virtual const Palette& palette() const = 0;
};

Palette makePalette (const qv::ui::Theme& theme);

// a moved toward b by t, per channel; opaque whatever the alphas. The palette's mixes and the
// widgets' hover tints use it.
juce::Colour mix (juce::Colour a, juce::Colour b, float t);

// The palette of the nearest provider among c and its ancestors, else a violet fallback
// made once per process. Use it within one paint or call; do not store it.
const Palette& paletteFor (const juce::Component& c);

// Colours a text entry opened over the editor (value readouts, the room view's typed lengths):
// raised fill, edge outline, accent when focused, a translucent accent selection.
void colourTextEntry (juce::TextEditor& e, const Palette& p);

// Copies the provider's theme over `theme` when its accent, background, surface, text or
// muted flag differ; true when it did (the caller then re-applies its look-and-feel).
bool syncTheme (qv::ui::Theme& theme, const juce::Component& c);

// Focus rings show only for keyboard users: "keyFocus" is set when focus arrives by Tab
// or a key is used on the control, and removed when focus leaves.
inline const juce::Identifier kKeyFocusProperty { "keyFocus" };

// Call first when a key the control acts on arrives.
void noteKeyUsed (juce::Component& c);
// Call from focusGained and focusLost.
void noteFocusGained (juce::Component& c, juce::Component::FocusChangeType cause);
void noteFocusLost (juce::Component& c);
// True while c has keyboard focus that a keyboard user gave it.
bool showsFocusRing (const juce::Component& c);
} // namespace qv::room::ui
