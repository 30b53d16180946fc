// The built plug-ins' editors in a host: created, attached to a window, resized by the host,
// opened and closed while audio renders on another thread. Needs a display (Xvfb in CI).

#include "MessagePump.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <thread>

namespace
{
struct Format
{
    const char* name;
    const char* path;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = { { "VST3", QV_TEST_VST3 }, { "LV2", QV_TEST_LV2 } };

// Runs every message and X event the host's loop holds now; true when there was one.
bool dispatchPending()
{
    bool any = false;
    while (juce::detail::dispatchNextMessageOnSystemQueue (true))
        any = true;
    return any;
}

// JUCE's own hosts (this test program's side, not the plug-in's) embed the plug-in's window
// with an XEmbedComponent that answers a configure event of the embedded window with an
// asynchronous call holding a plain pointer to itself; deleting the host's editor while that
// call is queued crashes the host. Our host lets those calls run before it deletes an editor, as
// a host's plug-in window would over the frames it takes to close. It ends on an empty queue,
// and nothing runs between that and the deletion, so no such call can be left: it empties the
// queue, and again after each short wait until a wait brings nothing (the X server's answer to
// closing the window comes a moment later). A loop that the editor's timers keep busy still ends
// after a bounded number of rounds, on an empty queue all the same.
void settleHostEmbedding()
{
    dispatchPending();
    for (int round = 0; round < 400; ++round)
    {
        juce::Thread::sleep (5);
        if (! dispatchPending())
            return;
    }
}

// Audio on a thread of its own, as a host's render thread calls it.
class AudioThread
{
public:
    explicit AudioThread (juce::AudioPluginInstance& p) : plugin (p), thread ([this] { run(); }) {}

    ~AudioThread()
    {
        running = false;
        thread.join();
    }

    int blocks() const { return rendered.load(); }
    bool finite() const { return allFinite.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (running)
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, 0.2f * (random.nextFloat() - 0.5f));
            {
                const juce::ScopedLock lock (plugin.getCallbackLock());
                plugin.processBlock (buffer, midi);
            }
            for (int c = 0; c < 2; ++c)
                if (! std::isfinite (buffer.getMagnitude (c, 0, buffer.getNumSamples())))
                    allFinite = false;
            ++rendered;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    }

    juce::AudioPluginInstance& plugin;
    std::atomic<bool> running { true }, allFinite { true };
    std::atomic<int> rendered { 0 };
    std::thread thread;
};

// The real pointer, moved and pressed through the X server's test extension, so that the
// events reach the plug-in's own window as a user's would.
class XPointer
{
public:
    XPointer()
    {
        x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        xtst = dlopen ("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr || xtst == nullptr)
            return;
        const auto openDisplay = reinterpret_cast<void* (*) (const char*)> (dlsym (x11, "XOpenDisplay"));
        closeDisplay = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XCloseDisplay"));
        flush = reinterpret_cast<int (*) (void*)> (dlsym (x11, "XFlush"));
        motion = reinterpret_cast<int (*) (void*, int, int, int, unsigned long)> (dlsym (xtst, "XTestFakeMotionEvent"));
        button = reinterpret_cast<int (*) (void*, unsigned, int, unsigned long)> (dlsym (xtst, "XTestFakeButtonEvent"));
        defaultRoot = reinterpret_cast<unsigned long (*) (void*)> (dlsym (x11, "XDefaultRootWindow"));
        queryPointer = reinterpret_cast<QueryPointer> (dlsym (x11, "XQueryPointer"));
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr
            && defaultRoot != nullptr && queryPointer != nullptr)
            display = openDisplay (nullptr);
    }

    ~XPointer()
    {
        if (display != nullptr)
            closeDisplay (display);
        for (auto* lib : { xtst, x11 })
            if (lib != nullptr)
                dlclose (lib);
    }

    bool ok() const { return display != nullptr; }

    void moveTo (juce::Point<int> screen)
    {
        motion (display, -1, screen.x, screen.y, 0);
        flush (display);
    }

    void press (bool down)
    {
        button (display, 1, down ? 1 : 0, 0);
        flush (display);
    }

    // The innermost window under the pointer, asked of the server (a round trip).
    unsigned long windowUnder()
    {
        unsigned long window = defaultRoot (display), root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned mask = 0;
        while (queryPointer (display, window, &root, &child, &rootX, &rootY, &x, &y, &mask) != 0 && child != 0)
            window = child;
        return window;
    }

private:
    using QueryPointer = int (*) (void*, unsigned long, unsigned long*, unsigned long*, int*, int*, int*, int*, unsigned*);

    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*flush) (void*) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned, int, unsigned long) = nullptr;
    unsigned long (*defaultRoot) (void*) = nullptr;
    QueryPointer queryPointer = nullptr;
};

// Every X window this host made: those of its components on the desktop, and those its
// embedding components made to hold a plug-in's window. Any other window on the display is
// the plug-in's.
std::set<unsigned long> hostWindows()
{
    std::set<unsigned long> out;
    const std::function<void (juce::Component&)> visit = [&] (juce::Component& c)
    {
        if (auto* embedding = dynamic_cast<juce::XEmbedComponent*> (&c))
            out.insert (embedding->getHostWindowID());
        for (auto* child : c.getChildren())
            visit (*child);
    };
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        auto* c = desktop.getComponent (i);
        if (auto* peer = c->getPeer())
            out.insert (reinterpret_cast<unsigned long> (peer->getNativeHandle()));
        visit (*c);
    }
    return out;
}

// A plain top-level window holding the plug-in's editor, as a host's plug-in window does.
struct HostWindow final : juce::Component
{
    explicit HostWindow (juce::AudioProcessorEditor& e) : editor (e)
    {
        addAndMakeVisible (editor);
        setSize (editor.getWidth(), editor.getHeight());
        addToDesktop (0);
        setVisible (true);
    }

    void childBoundsChanged (juce::Component*) override { setSize (editor.getWidth(), editor.getHeight()); }

    juce::AudioProcessorEditor& editor;
};

class PluginEditorHost : public testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        std::unique_ptr<juce::AudioPluginFormat> format;
        if (juce::String (GetParam().name) == "VST3")
            format = std::make_unique<juce::VST3PluginFormat>();
        else
            format = std::make_unique<juce::LV2PluginFormat>();
        juce::OwnedArray<juce::PluginDescription> found;
        format->findAllTypesForFile (found, GetParam().path);
        ASSERT_EQ (found.size(), 1) << GetParam().path;
        juce::String error;
        plugin = format->createInstanceFromDescription (*found[0], 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->enableAllBuses();
        plugin->setPlayConfigDetails (2, 2, 48000.0, 512);
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
        plugin.reset();
        settleHostEmbedding();
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), 0);
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
};

TEST_P (PluginEditorHost, OpensItsOwnEditorAndTakesTheHostsSizesAtAFixedAspect)
{
    ASSERT_TRUE (plugin->hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        HostWindow window (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }));
        // It opens at the remembered width (the design size for a new user) and the fixed
        // aspect; JUCE's generic editor would not.
        EXPECT_TRUE (pumpMessagesUntil ([&]
        {
            const int w = editor->getWidth();
            return w >= 825 && w <= 1650 && std::abs (editor->getHeight() - juce::roundToInt (w * 632.0 / 1100.0)) <= 1;
        })) << editor->getWidth() << " x " << editor->getHeight();
        for (const int width : { 825, 1650, 1100 })
        {
            SCOPED_TRACE (width);
            const int height = juce::roundToInt (width * 632.0 / 1100.0);
            editor->setSize (width, height);
            EXPECT_TRUE (pumpMessagesUntil ([&] { return std::abs (editor->getWidth() - width) <= 1 && std::abs (editor->getHeight() - height) <= 1; }))
                << editor->getWidth() << " x " << editor->getHeight();
        }
        pumpMessages (100);
    }
    settleHostEmbedding();
    editor.reset();
}

TEST_P (PluginEditorHost, OpensAndClosesTwentyTimesWhileAudioRenders)
{
    AudioThread audio (*plugin);
    for (int round = 0; round < 20; ++round)
    {
        SCOPED_TRACE (round);
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        {
            HostWindow window (*editor);
            // Some rounds close at once, others after the editor's refresh ran a while;
            // every third round resizes just before closing, inside the width-save delay.
            pumpMessages (round % 2 == 0 ? 0 : 60);
            if (round % 3 == 0)
                editor->setSize (990, juce::roundToInt (990 * 632.0 / 1100.0));
        }
        settleHostEmbedding();
        editor.reset();
    }
    pumpMessages (400); // nothing of a closed editor may still be called
    EXPECT_GT (audio.blocks(), 0);
    EXPECT_TRUE (audio.finite());
}

// The user drags the editor's corner with the real pointer and the host closes the window
// while the button is still down: the drag reaches the plug-in and resizes its editor, and
// closing mid-drag leaves nothing behind.
TEST_P (PluginEditorHost, ClosesMidDragOfTheResizeCorner)
{
    XPointer pointer;
    ASSERT_TRUE (pointer.ok()) << "needs libXtst and an X display";
    AudioThread audio (*plugin);
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        HostWindow window (*editor);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isShowing(); }));
        // From the design width, whatever an earlier test left remembered, so that the drag
        // has room to grow.
        editor->setSize (1100, 632);
        ASSERT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() == 1100; })) << editor->getWidth();
        const int before = editor->getWidth();
        const auto corner = editor->getScreenBounds().getBottomRight() - juce::Point<int> (6, 6);
        pointer.moveTo (corner);
        // The press must land on the plug-in's window, which its embedding maps a moment
        // after the host's window shows.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return hostWindows().count (pointer.windowUnder()) == 0; }))
            << "the pointer is not over the plug-in's window";
        pointer.press (true);
        pumpMessages (100);
        for (int step = 1; step <= 4; ++step)
        {
            pointer.moveTo (corner + juce::Point<int> (30 * step, 17 * step));
            pumpMessages (60);
        }
        EXPECT_TRUE (pumpMessagesUntil ([&] { return editor->getWidth() > before + 50; })) << before << " to " << editor->getWidth();
    }
    settleHostEmbedding();
    editor.reset(); // the button is still down
    pumpMessages (200);
    pointer.press (false);
    pumpMessages (400);
    EXPECT_TRUE (audio.finite());
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginEditorHost, testing::ValuesIn (kFormats),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
} // namespace
