#include "qv/ui_kit/KnobLookAndFeel.h"
#include "qv/ui_kit/ParameterSliderAttachment.h"
#include "qv/ui_kit/SuiteSlider.h"

#include "Pixels.h"
#include "SyntheticMouse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using qv::test::near;
using qv::ui::Theme;
using qv::ui::ThemeId;

constexpr float kStart = 3.926991f, kEnd = 8.6393805f; // the editor's 270-degree arc
using qv::test::kGround;

struct Knob
{
    explicit Knob (int d, float pos = 0.0f) : d (d), pos (pos) { slider.setBounds (0, 0, d, d); }

    juce::Image draw()
    {
        juce::Image image = qv::test::canvas (d, d, kGround);
        juce::Graphics g (image);
        lnf.drawRotarySlider (g, 0, 0, d, d, pos, kStart, kEnd, slider);
        return image;
    }

    // The pixel at fraction t of the arc's travel, at radius r (in diameters) from the centre.
    static juce::Colour at (const juce::Image& image, float t, float r)
    {
        const float d = static_cast<float> (image.getWidth());
        const float a = kStart + t * (kEnd - kStart);
        return image.getPixelAt (juce::roundToInt (d / 2.0f + r * d * std::sin (a) - 0.5f),
                                 juce::roundToInt (d / 2.0f - r * d * std::cos (a) - 0.5f));
    }

    int d;
    float pos;
    Theme theme = Theme::forId (ThemeId::violet);
    qv::ui::KnobLookAndFeel lnf { theme };
    juce::Slider slider { juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox };
};

// Ink in the ring between the body and the arc's outer edge: the track and the scale marks.
int ringInk (const juce::Image& image)
{
    const float d = static_cast<float> (image.getWidth()), c = d / 2.0f;
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const float r = std::hypot (x + 0.5f - c, y + 0.5f - c) / d;
            if (r > 0.36f && r < 0.44f && ! near (image.getPixelAt (x, y), kGround, 2))
                ++n;
        }
    return n;
}

TEST (KnobLook, BelowFortyPointsTheKnobDropsItsTrackScaleAndWell)
{
    // At value 0 no value arc is drawn: whatever shows in the ring is the track and scale.
    Knob small (39), large (40);
    EXPECT_EQ (ringInk (small.draw()), 0);
    EXPECT_GT (ringInk (large.draw()), 40);

    // The large form sits its body in a dark well wider than the body; the small one has none.
    const auto wellAt = [] (Knob& k) { return Knob::at (k.draw(), 0.5f, 0.33f); };
    EXPECT_TRUE (near (wellAt (large), juce::Colour (6, 8, 9), 6));
    EXPECT_TRUE (near (wellAt (small), kGround, 2));

    // Both draw the value arc once there is a value, on whole points in the small form.
    Knob smallFull (39, 1.0f), largeFull (40, 1.0f);
    EXPECT_TRUE (near (Knob::at (smallFull.draw(), 0.5f, 16.0f / 39.0f), smallFull.theme.accent, 10));
    EXPECT_GT (ringInk (largeFull.draw()), ringInk (large.draw()) + 40);
}

TEST (KnobLook, ColoursFollowEnablementAndTheDetectionLevel)
{
    struct Case
    {
        const char* name;
        bool enabled;
        bool hasLevel;
        float level;
        float arcEnd;      // where the value ring reaches
        bool pointerAccent; // else text (enabled) or dim text (disabled)
    };
    const Case cases[] = {
        { "plain", true, false, 0.0f, 0.5f, false },
        { "level above the value", true, true, 0.8f, 0.8f, true },
        { "level below the value", true, true, 0.3f, 0.3f, false },
        { "disabled", false, false, 0.0f, 0.5f, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Knob k (100, 0.5f);
        k.slider.setEnabled (c.enabled);
        if (c.hasLevel)
            k.slider.getProperties().set ("detectionLevelNorm", c.level);
        const juce::Image image = k.draw();

        const juce::Colour arc = c.enabled ? k.theme.accent : kGround.overlaidWith (k.theme.dimText.withMultipliedAlpha (0.55f));
        EXPECT_TRUE (near (Knob::at (image, c.arcEnd - 0.05f, 0.42f), arc, 12));
        EXPECT_FALSE (near (Knob::at (image, c.arcEnd + 0.05f, 0.42f), arc, 12));

        // The pointer always shows the value: its middle at half its length.
        const juce::Colour pointer = c.pointerAccent ? k.theme.accent
                                     : c.enabled     ? k.theme.text
                                                     : juce::Colour (0xff1a2025).overlaidWith (k.theme.dimText.withMultipliedAlpha (0.5f));
        EXPECT_TRUE (near (Knob::at (image, 0.5f, 0.49f * 0.3f), pointer, c.enabled ? 12 : 30));
    }
}

// A parameter alone, with a listener counting its gestures.
struct CountedParameter : juce::AudioProcessorParameter::Listener
{
    CountedParameter() { parameter.addListener (this); }
    ~CountedParameter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }

    juce::AudioParameterFloat parameter { juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 10.0f, 5.0f };
    int begins = 0, ends = 0;
};

TEST (ParameterSliderAttachment, EndsAnOpenDragExactlyOnce)
{
    CountedParameter counted;
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setBounds (0, 0, 20, 200);
    auto attachment = std::make_unique<qv::ui::ParameterSliderAttachment> (counted.parameter, slider);

    qv::test::pressAndDragUp (slider, 50.0f);
    ASSERT_TRUE (attachment->isDragging());
    ASSERT_EQ (counted.begins, 1);
    EXPECT_GT (counted.parameter.get(), 5.0f);

    attachment->interruptGesture();
    EXPECT_FALSE (attachment->isDragging());
    EXPECT_EQ (counted.ends, 1);
    attachment->interruptGesture(); // nothing open: nothing more
    EXPECT_EQ (counted.ends, 1);

    // Destroyed mid-drag: the slider's own drag ends with it, once.
    qv::test::pressAndDragUp (slider, 20.0f);
    ASSERT_EQ (counted.begins, 2);
    attachment.reset();
    EXPECT_EQ (counted.ends, 2);
    slider.mouseUp (qv::test::mouseAt (slider, { 10.0f, 100.0f }));
    EXPECT_EQ (counted.ends, 2);
}

TEST (SuiteSlider, AnEditableTextBoxOpensOnDoubleClickOnlyAndAReadOnlyOneStaysReadOnly)
{
    qv::ui::SuiteSlider slider (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    const auto label = [&] { return dynamic_cast<juce::Label*> (slider.getChildComponent (0)); };
    ASSERT_NE (label(), nullptr);
    EXPECT_FALSE (label()->isEditableOnSingleClick());
    EXPECT_TRUE (label()->isEditableOnDoubleClick());
    EXPECT_FALSE (label()->doesLossOfFocusDiscardChanges());

    // A new text box (here: a new style) gets the rule again; a read-only one keeps its state.
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, 60, 20);
    EXPECT_FALSE (label()->isEditableOnSingleClick());
    EXPECT_TRUE (label()->isEditableOnDoubleClick());
    slider.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 60, 20);
    EXPECT_FALSE (label()->isEditableOnSingleClick());
    EXPECT_FALSE (label()->isEditableOnDoubleClick());

    // JUCE makes the box editable on single click again when the slider is re-enabled.
    slider.setTextBoxIsEditable (true);
    slider.setEnabled (false);
    slider.setEnabled (true);
    EXPECT_FALSE (label()->isEditableOnSingleClick());
    EXPECT_TRUE (label()->isEditableOnDoubleClick());
}
} // namespace
