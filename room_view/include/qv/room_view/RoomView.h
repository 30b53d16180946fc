#pragma once
// The interactive three-dimensional view of the model room in the editor's main area. It reads
// the scene through the editor's bridge, solves it with the scene model and draws it; a preset
// load or A/B flip eases the room from the old scene to the new one. The root panel drives it
// from its 30 Hz timer; the view has no timer of its own. Message thread only.

#include "qv/plugin/Locale.h"
#include "qv/room_view/model/SceneFrame.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace qv::room::ui
{
class RoomBridge;

class RoomView final : public juce::Component, public juce::SettableTooltipClient
{
public:
    explicit RoomView (RoomBridge& bridge);
    ~RoomView() override;

    // Driven by the root panel's 30 Hz timer.
    void refresh();
    // While dimmed (the equaliser shows over the view) the view ignores the mouse, shows no
    // tooltip and paints through a held picture of itself, so repaints of the overlay above
    // do not redraw the room.
    void setDimmed (bool dimmed);
    // The part of the view, in its own points, that its next paint at this physical pixel scale
    // is sure to cover with opaque pixels (so far only the held picture while dimmed), so that
    // what lies below need not paint there. Empty when unknown.
    juce::RectangleList<int> coveredArea (float physicalScale) const;
    void setShowReflections (bool show);
    void setReducedMotion (bool reduced);
    void setBypassed (bool bypassed);
    void setUnits (qv::room::locale::Units units);
    // The current solved scene (the destination while a morph runs); its natural decay goes
    // to the Decay knob.
    const model::SceneFrame& frame() const noexcept;

    void paint (juce::Graphics& g) override;
    void resized() override;
    juce::String getTooltip() override;

    // Pointer editing: picking, dragging, placing the listener, the typed size entry.
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    // The private state, for the room view's own sources and its tests (RoomViewImpl.h).
    struct Impl;
    Impl& internals() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
    bool bypassed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RoomView)
};
} // namespace qv::room::ui
