#pragma once
// Shared pieces of the widget tests: a palette provider to hang widgets in, a processor
// holding a few parameters to bind them to, a gesture counter, synthetic mouse events and
// painting a component over a known ground.

#include "qv/editor/Palette.h"

#include "../support/StubProcessor.h"
#include "../ui_kit/SyntheticMouse.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::test
{
struct ProviderPanel : juce::Component, qv::room::ui::PaletteProvider
{
    explicit ProviderPanel (qv::ui::ThemeId id = qv::ui::ThemeId::aqua, bool muted = false)
        : current (qv::room::ui::makePalette (qv::ui::Theme::forId (id, muted)))
    {
        setSize (400, 200);
    }
    const qv::room::ui::Palette& palette() const override { return current; }
    qv::room::ui::Palette current;
};

// A processor with one parameter of each kind the widgets bind to.
class ParameterHost : public qv::test::StubProcessor
{
public:
    ParameterHost()
    {
        addParameter (level = new juce::AudioParameterFloat (juce::ParameterID { "level", 1 }, "Level", 0.0f, 1.0f, 0.0f));
        addParameter (onOff = new juce::AudioParameterBool (juce::ParameterID { "switch", 1 }, "Switch", false));
        addParameter (law = new juce::AudioParameterChoice (juce::ParameterID { "law", 1 }, "Law",
                                                            juce::StringArray { "Physical", "Gentle", "Constant" }, 1));
    }

    juce::AudioParameterFloat* level;
    juce::AudioParameterBool* onOff;
    juce::AudioParameterChoice* law;

    const juce::String getName() const override { return "host"; }
};

// What a host sees of one parameter: value changes and gesture begins and ends.
struct GestureCount final : juce::AudioProcessorParameter::Listener
{
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
    juce::AudioProcessorParameter& parameter;
    int values = 0, begins = 0, ends = 0;
};

// c painted, children included, over an opaque ground.
inline juce::Image paintOver (juce::Component& c, juce::Colour ground)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    g.fillAll (ground);
    c.paintEntireComponent (g, false);
    return image;
}
} // namespace qv::test
