#include "../editor/SandboxedHome.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The GUI tests run inside a real JUCE application with windows on an X display (scripts/test.sh
// provides one with xvfb-run). They run from the application's initialise(), before its message
// loop starts, and drive the loop themselves (gui_test::waitUntil): JUCE's Linux loop does not
// take nested dispatching from inside one of its callbacks well.
namespace
{
class GuiTestApp final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "VE Dezi GUI tests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        setApplicationReturnValue (RUN_ALL_TESTS());
        quit();
    }
    void shutdown() override {}
    void systemRequestedQuit() override { quit(); }
    void anotherInstanceStarted (const juce::String&) override {}
};

juce::JUCEApplicationBase* createGuiTestApp() { return new GuiTestApp(); }
} // namespace

int main (int argc, char* argv[])
{
    const SandboxedHome home; // nothing here may write the real user's preferences
    testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &createGuiTestApp;
    return juce::JUCEApplicationBase::main (argc, const_cast<const char**> (argv));
}
