#pragma once
// The plug-in's editor: holds the root panel, laid out once at 1100 x 632 design points
// (782 with the More panel open), and shows it scaled as a whole, so every control keeps its
// design coordinates. The user resizes it by the corner or the host's frame at a fixed aspect
// ratio between 825 and 1650 points wide; the last width is remembered per user.
// Message thread only.

#include "qv/editor_shell/RoomPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>

namespace qv::room
{
class RoomProcessor;

class RoomEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    static constexpr int kMinWidth = 825;
    static constexpr int kMaxWidth = 1650;
    // A user resize is stored this long after its last step, so a drag writes the file once.
    static constexpr int kWidthSaveDelayMs = 300;

    explicit RoomEditor (RoomProcessor& processor);
    ~RoomEditor() override;

    // Fixed aspect ratio and size limits for the More panel's current state.
    void updateLimits();
    // The More panel opened or closed: the height follows, the width stays and is not stored.
    void moreChanged (bool open);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The editor's width in points as a stored preference means: outside the range, the
    // design width.
    static int widthFromPreference (int stored) noexcept;

    // The millisecond clock that times the width-save delay; tests step it.
    std::function<double()> clock = [] { return juce::Time::getMillisecondCounterHiRes(); };

private:
    void timerCallback() override;
    int designHeight() const noexcept;

    ui::RoomPanel panel;
    std::unique_ptr<juce::ResizableCornerComponent> corner;
    float scale = 1.0f;
    bool adjusting = false; // the editor is changing its own size: not the user's resize
    bool widthDirty = false;
    double lastResizeMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomEditor)
};

// The processor's editor factory: the room editor on the given processor.
juce::AudioProcessorEditor* createRoomEditor (RoomProcessor& processor);
} // namespace qv::room
