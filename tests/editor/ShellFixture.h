#pragma once

#include "MessagePump.h"
#include "qv/plugin/RoomProcessor.h"
#include "qv/editor/RoomPrefs.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace shell_test
{
// Runs the message loop (timers, asynchronous updates) until done() or the time is up;
// returns whether done() became true.
inline bool pumpUntil (const std::function<bool()>& done, int timeoutMs = kPatienceMs)
{
    return pumpMessagesUntil (done, timeoutMs);
}

inline void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// The first direct child of c of type T.
template <typename T>
T* child (juce::Component& c)
{
    for (auto* k : c.getChildren())
        if (auto* t = dynamic_cast<T*> (k))
            return t;
    return nullptr;
}

// The editor width as the preferences file on disk holds it (not the process's copy).
inline int storedWidthOnDisk()
{
    return qv::room::ui::RoomPrefs (qv::room::ui::RoomPrefs::defaultFile()).editorWidth();
}

// A prepared processor that has rendered a second of silence, with helpers for parameters.
class ShellFixture : public testing::Test
{
protected:
    ShellFixture()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    void set (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->setValueNotifyingHost (p->convertTo0to1 (v));
    }

    // A complete user edit, as a control makes it, so the edit history records it.
    void edit (const juce::String& id, float v)
    {
        auto* p = processor.getParameters().getParameter (id);
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 (v));
        p->endChangeGesture();
    }

    float value (const juce::String& id) { return processor.getParameters().getRawParameterValue (id)->load(); }

    qv::room::RoomProcessor processor;
};
} // namespace shell_test
