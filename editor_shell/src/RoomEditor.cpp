#include "qv/editor_shell/RoomEditor.h"

#include "qv/plugin/PresetFiles.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomPrefs.h"

#include <algorithm>
#include <cmath>

namespace qv::room
{
namespace
{
constexpr int kCornerSize = 16;

// Rounds halves to the even neighbour (586.5 gives 586), as the size limits are specified.
int roundEven (double v) noexcept
{
    return static_cast<int> (std::nearbyint (v));
}

// Measures the drag from screen positions: the corner moves while the editor it sits on
// grows, so positions relative to the corner would make the size drift or oscillate.
class StableResizeCorner final : public juce::ResizableCornerComponent
{
public:
    using juce::ResizableCornerComponent::ResizableCornerComponent;

    void mouseDown (const juce::MouseEvent& e) override
    {
        downScreen = localPointToGlobal (e.position);
        juce::ResizableCornerComponent::mouseDown (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        const auto now = getLocalPoint (nullptr, localPointToGlobal (e.position));
        const auto down = getLocalPoint (nullptr, downScreen);
        juce::ResizableCornerComponent::mouseDrag (e.withNewPosition (e.mouseDownPosition + (now - down)));
    }

private:
    juce::Point<float> downScreen;
};
} // namespace

RoomEditor::RoomEditor (RoomProcessor& p)
    : juce::AudioProcessorEditor (p),
      panel (p, userPresetDirectory())
{
    adjusting = true;
    setOpaque (true);
    addAndMakeVisible (panel);
    panel.onMoreChanged = [this] (bool open) { moreChanged (open); };
    setResizable (true, false);
    updateLimits();
    corner = std::make_unique<StableResizeCorner> (this, getConstrainer());
    addAndMakeVisible (*corner);
    const int width = widthFromPreference (ui::RoomPrefs::instance().editorWidth());
    setSize (width, roundEven (width * static_cast<double> (ui::RoomPanel::kHeight) / ui::RoomPanel::kWidth));
    adjusting = false;
}

RoomEditor::~RoomEditor()
{
    stopTimer();
    // A resize less than the save delay before closing is stored all the same.
    if (widthDirty)
        ui::RoomPrefs::instance().setEditorWidth (getWidth());
    corner.reset();
}

int RoomEditor::widthFromPreference (int stored) noexcept
{
    return stored >= kMinWidth && stored <= kMaxWidth ? stored : ui::RoomPanel::kWidth;
}

int RoomEditor::designHeight() const noexcept
{
    return panel.isMoreOpen() ? ui::RoomPanel::kHeight + ui::RoomPanel::kMoreHeight : ui::RoomPanel::kHeight;
}

void RoomEditor::updateLimits()
{
    const int h = designHeight();
    getConstrainer()->setFixedAspectRatio (static_cast<double> (ui::RoomPanel::kWidth) / h);
    setResizeLimits (kMinWidth, roundEven (0.75 * h), kMaxWidth, roundEven (1.5 * h));
}

void RoomEditor::moreChanged (bool)
{
    const bool wasAdjusting = adjusting;
    adjusting = true;
    const int w = getWidth();
    updateLimits();
    setSize (w, roundEven (designHeight() * static_cast<double> (w) / ui::RoomPanel::kWidth));
    resized();
    adjusting = wasAdjusting;
}

void RoomEditor::paint (juce::Graphics& g)
{
    g.fillAll (panel.palette().background);
}

void RoomEditor::resized()
{
    scale = static_cast<float> (getWidth()) / static_cast<float> (ui::RoomPanel::kWidth);
    panel.setBounds (0, 0, ui::RoomPanel::kWidth, designHeight());
    panel.setTransform (juce::AffineTransform::scale (scale));
    if (corner != nullptr)
    {
        corner->setBounds (getWidth() - kCornerSize, getHeight() - kCornerSize, kCornerSize, kCornerSize);
        corner->toFront (false);
    }
    if (! adjusting)
    {
        widthDirty = true;
        lastResizeMs = clock();
        startTimer (kWidthSaveDelayMs);
    }
}

void RoomEditor::timerCallback()
{
    // A timer can come early (JUCE counts a period from its timer thread's last round, which a
    // busy message thread holds back): the width waits until the resize has been quiet for the
    // whole delay.
    const double quiet = clock() - lastResizeMs;
    if (quiet < kWidthSaveDelayMs)
    {
        startTimer (std::max (1, static_cast<int> (std::ceil (kWidthSaveDelayMs - quiet))));
        return;
    }
    stopTimer();
    widthDirty = false;
    ui::RoomPrefs::instance().setEditorWidth (getWidth());
}
} // namespace qv::room
