#pragma once
// Helpers for tests that need a real window: a top-level window on the desktop, waiting on
// the message loop, and input delivered through the window's peer as the platform would.

#include "../editor/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace gui_test
{
// Runs the message loop (windows, timers, posted messages) until `done` or the timeout.
inline bool waitUntil (const std::function<bool()>& done, int timeoutMs = kPatienceMs)
{
    return pumpMessagesUntil (done, timeoutMs);
}

// The top-most modal component (an open popup menu or dialog), or none.
inline juce::Component* topModal()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    return modal.getNumModalComponents() > 0 ? modal.getModalComponent (0) : nullptr;
}

// A key pressed in whatever window holds the keyboard focus, as the platform delivers it.
inline bool keyToFocusedWindow (const juce::KeyPress& k)
{
    auto* focused = juce::Component::getCurrentlyFocusedComponent();
    auto* peer = focused != nullptr ? focused->getPeer() : nullptr;
    return peer != nullptr && peer->handleKeyPress (k);
}

// A desktop window holding `content`, shown and given the keyboard focus.
class TestWindow
{
public:
    explicit TestWindow (juce::Component& c, juce::Rectangle<int> bounds = { 40, 40, 400, 300 }) : content (c)
    {
        content.setBounds (bounds);
        content.setOpaque (true);
        content.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        content.setVisible (true);
        content.toFront (true);
    }
    ~TestWindow() { content.removeFromDesktop(); }

    // Showing, mapped and focused by the X server.
    bool ready()
    {
        return waitUntil ([this]
                          {
                              auto* peer = content.getPeer();
                              if (peer == nullptr || ! content.isShowing())
                                  return false;
                              if (! peer->isFocused())
                                  peer->grabFocus();
                              return peer->isFocused();
                          });
    }

    juce::ComponentPeer& peer() { return *content.getPeer(); }

    void key (const juce::KeyPress& k) { peer().handleKeyPress (k); }

    // A left click at a point of `target`, through the window as a real click arrives.
    void click (juce::Component& target, juce::Point<int> local)
    {
        const auto at = content.getLocalPoint (&target, local).toFloat();
        const auto time = juce::Time::currentTimeMillis();
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at,
                                 juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, time);
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(), 0.0f, 0.0f,
                                 time + 20);
    }

private:
    juce::Component& content;
};
} // namespace gui_test
