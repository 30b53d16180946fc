#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
// JUCE's LV2 host scans ~/.lv2 when it starts, and an installed copy of the plug-in there
// would stand in for the one just built; the plug-in also reads its per-user files. Both
// look under HOME, so the tests run with an empty home of their own.
class PrivateHome
{
public:
    PrivateHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vedezi-host-XXXXXX").string();
        if (mkdtemp (pattern.data()) != nullptr)
        {
            path = pattern;
            setenv ("HOME", path.c_str(), 1);
        }
    }

    ~PrivateHome()
    {
        std::error_code ignored;
        if (! path.empty())
            std::filesystem::remove_all (path, ignored);
    }

    bool ok() const { return ! path.empty(); }

private:
    std::string path;
};
} // namespace

// JUCE's parameter tree and timers need the framework initialised and a message thread.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    PrivateHome home;
    if (! home.ok())
        return 2;
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    return result;
}
