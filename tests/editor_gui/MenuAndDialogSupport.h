#pragma once
// Reading and operating the open popup menu and modal dialog of a real window, through the
// menu items' accessibility handlers and the alert window's own interface.

#include "GuiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace gui_test
{
// The open popup menu's window, or null.
inline juce::Component* openMenu()
{
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->isVisible())
            if (auto* h = c->getAccessibilityHandler(); h != nullptr && h->getRole() == juce::AccessibilityRole::popupMenu)
                return c;
    return nullptr;
}

// The open menu's items in order: "[Header]", "---" for a separator, "(Text)" for a disabled
// item, "Text *" for a ticked one, else the text.
inline std::vector<juce::String> menuLines()
{
    std::vector<juce::String> lines;
    if (auto* menu = openMenu())
        for (auto* item : menu->getChildren())
        {
            auto* h = item->getAccessibilityHandler();
            if (h == nullptr)
                continue;
            const auto title = h->getTitle();
            if (title.isEmpty())
                lines.push_back ("---");
            else if (h->getRole() == juce::AccessibilityRole::ignored)
                lines.push_back ("(" + title + ")");
            else if (! h->getActions().contains (juce::AccessibilityActionType::press))
                lines.push_back ("[" + title + "]");
            else
                lines.push_back (title + (h->getCurrentState().isChecked() ? " *" : ""));
        }
    return lines;
}

// Chooses the open menu's enabled item with this text; false when there is none.
inline bool chooseMenuItem (const juce::String& text)
{
    if (auto* menu = openMenu())
        for (auto* item : menu->getChildren())
            if (auto* h = item->getAccessibilityHandler(); h != nullptr && h->getTitle() == text)
                return h->getActions().invoke (juce::AccessibilityActionType::press);
    return false;
}

inline juce::AlertWindow* openDialog()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

inline bool waitForDialog (const juce::String& title)
{
    return waitUntil ([&] { return openDialog() != nullptr && openDialog()->getName() == title; });
}

// The dialog's message: the alert window keeps "<title>. <message>" in a label for screen
// readers.
inline juce::String dialogMessage (juce::AlertWindow& w)
{
    for (auto* c : w.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (c))
            return label->getText().fromFirstOccurrenceOf (w.getName() + ". ", false, false);
    return {};
}

// Clicks the open dialog's button and waits until that dialog is gone.
inline bool answerDialog (const juce::String& button)
{
    auto* w = openDialog();
    if (w == nullptr || w->getButton (button) == nullptr)
        return false;
    juce::Component::SafePointer<juce::Component> was (w);
    w->triggerButtonClick (button);
    return waitUntil ([&] { return was == nullptr || ! was->isVisible(); });
}
} // namespace gui_test
