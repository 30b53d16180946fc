// The built plug-ins' editors in a host: created, attached to a window, resized by the host,
// opened and closed while audio renders on another thread. Needs a display (Xvfb in CI).

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <dlfcn.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace juce::detail
{
// JUCE's own step of the message loop (the plug-in configuration permits no modal loops).
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
struct Format
{
    const char* name;
    const char* path;
};

void PrintTo (const Format& f, std::ostream* os) { *os << f.name; }

const Format kFormats[] = { { "VST3", QV_TEST_VST3 }, { "LV2", QV_TEST_LV2 } };

bool pumpUntil (const std::function<bool()>& done, int timeoutMs)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;
        if (! juce::detail::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

void pumpFor (int ms)
{
    pumpUntil ([] { return false; }, ms);
}

// JUCE's own LV2 host (this test program's side, not the plug-in's) embeds the plug-in's window
// with an XEmbedComponent that answers a resize of the embedded window with an asynchronous
// call holding a plain pointer to itself; deleting the host's editor while that call is queued
// crashes the host. Our host lets those calls run after closing its window, before it deletes
// the editor, as a host's plug-in window would over the frames it takes to close.
void settleHostEmbedding()
{
    pumpFor (50);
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
        if (openDisplay != nullptr && closeDisplay != nullptr && flush != nullptr && motion != nullptr && button != nullptr)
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

private:
    void* x11 = nullptr;
    void* xtst = nullptr;
    void* display = nullptr;
    int (*closeDisplay) (void*) = nullptr;
    int (*flush) (void*) = nullptr;
    int (*motion) (void*, int, int, int, unsigned long) = nullptr;
    int (*button) (void*, unsigned, int, unsigned long) = nullptr;
};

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
        pumpFor (50);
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
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 2000));
        // It opens at the remembered width (the design size for a new user) and the fixed
        // aspect; JUCE's generic editor would not.
        EXPECT_TRUE (pumpUntil ([&]
        {
            const int w = editor->getWidth();
            return w >= 825 && w <= 1650 && std::abs (editor->getHeight() - juce::roundToInt (w * 632.0 / 1100.0)) <= 1;
        }, 2000)) << editor->getWidth() << " x " << editor->getHeight();
        for (const int width : { 825, 1650, 1100 })
        {
            SCOPED_TRACE (width);
            const int height = juce::roundToInt (width * 632.0 / 1100.0);
            editor->setSize (width, height);
            EXPECT_TRUE (pumpUntil ([&] { return std::abs (editor->getWidth() - width) <= 1 && std::abs (editor->getHeight() - height) <= 1; }, 2000))
                << editor->getWidth() << " x " << editor->getHeight();
        }
        pumpFor (100);
    }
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
            pumpFor (round % 2 == 0 ? 0 : 60);
            if (round % 3 == 0)
                editor->setSize (990, juce::roundToInt (990 * 632.0 / 1100.0));
        }
        settleHostEmbedding();
        editor.reset();
    }
    pumpFor (400); // nothing of a closed editor may still be called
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
        ASSERT_TRUE (pumpUntil ([&] { return window.isShowing(); }, 2000));
        pumpFor (200);
        const int before = editor->getWidth();
        const auto corner = editor->getScreenBounds().getBottomRight() - juce::Point<int> (6, 6);
        pointer.moveTo (corner);
        pumpFor (100);
        pointer.press (true);
        pumpFor (100);
        for (int step = 1; step <= 4; ++step)
        {
            pointer.moveTo (corner + juce::Point<int> (30 * step, 17 * step));
            pumpFor (60);
        }
        EXPECT_TRUE (pumpUntil ([&] { return editor->getWidth() > before + 50; }, 2000)) << before << " to " << editor->getWidth();
    }
    settleHostEmbedding();
    editor.reset(); // the button is still down
    pumpFor (200);
    pointer.press (false);
    pumpFor (400);
    EXPECT_TRUE (audio.finite());
}

INSTANTIATE_TEST_SUITE_P (Formats, PluginEditorHost, testing::ValuesIn (kFormats),
                          [] (const testing::TestParamInfo<Format>& info) { return std::string (info.param.name); });
} // namespace
