#pragma once
// The interactive three-dimensional view of the model room in the editor's main area. For now
// only the surface the root panel drives: it draws nothing, so its rectangle stays empty.

#include "qv/room/Locale.h"
#include "qv/room/ui/model/SceneFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace qv::room::ui
{
class RoomBridge;

class RoomView final : public juce::Component
{
public:
    explicit RoomView (RoomBridge& bridge);
    ~RoomView() override;

    // Driven by the root panel's 30 Hz timer; the view has no timer of its own.
    void refresh();
    void setDimmed (bool dimmed);
    void setShowReflections (bool show);
    void setReducedMotion (bool reduced);
    void setBypassed (bool bypassed);
    void setUnits (qv::room::locale::Units units);
    // The current solved scene; its natural decay goes to the Decay knob.
    const model::SceneFrame& frame() const noexcept { return sceneFrame; }

private:
    model::SceneFrame sceneFrame;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomView)
};
} // namespace qv::room::ui
