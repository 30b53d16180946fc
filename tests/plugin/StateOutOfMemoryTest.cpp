#include "../plugin_core/TempFolder.h"
#include "ProcessorFixture.h"
#include "RtInterposer.h"
#include "qv/plugin/RoomPresets.h"

#include <cmath>

// Running out of memory while the host loads or saves a session, or while the user loads
// or saves a preset: no exception may reach the host (it would terminate it), and the
// plug-in is left whole, as loaded, as it was, or at its defaults, with a line in the log.
// Each case fails every allocation of the call in turn, one per run.
namespace
{
using namespace qv::room;

struct LogCapture final : juce::Logger
{
    LogCapture() { juce::Logger::setCurrentLogger (this); }
    ~LogCapture() override { juce::Logger::setCurrentLogger (nullptr); }
    void logMessage (const juce::String& message) override { lines.add (message); }
    juce::StringArray lines;
};

class StateOutOfMemory : public ProcessorFixture
{
protected:
    // Runs call once with allocation n failing; false when the call let an exception out.
    template <class Call>
    static bool failingAt (int64_t n, Call&& call)
    {
        bool threw = false;
        qv::rt::resetCounts();
        qv::rt::failAllocation (n);
        {
            const qv::rt::Armed armed;
            try
            {
                call();
            }
            catch (...)
            {
                threw = true;
            }
        }
        qv::rt::failAllocation (-1);
        return ! threw;
    }

    // How many allocations the call makes when none fails.
    template <class Call>
    static int64_t allocationsOf (Call&& call)
    {
        qv::rt::resetCounts();
        {
            const qv::rt::Armed armed;
            call();
        }
        return qv::rt::counts().allocations;
    }

    std::vector<float> values()
    {
        std::vector<float> out;
        for (auto* p : processor.juce::AudioProcessor::getParameters())
            out.push_back (p->getValue());
        return out;
    }

    // Equal but for the last bits that a reset's round trip through the normalised value
    // may change.
    static bool near (const std::vector<float>& a, const std::vector<float>& b)
    {
        for (size_t i = 0; i < a.size(); ++i)
            if (! (std::abs (a[i] - b[i]) <= 1e-6f))
                return false;
        return a.size() == b.size();
    }

    void expectWhole()
    {
        for (auto* p : processor.juce::AudioProcessor::getParameters())
            ASSERT_TRUE (std::isfinite (p->getValue()) && p->getValue() >= 0.0f && p->getValue() <= 1.0f);
    }
};

TEST_F (StateOutOfMemory, SessionLoadsAndSaves)
{
    LogCapture log;
    processor.loadFactoryPreset (4);
    processor.setUiState ({ true, false, -1, 20.0f, std::make_shared<const UserPreset> (UserPreset { "P", {} }) });
    juce::MemoryBlock chunk;
    processor.getStateInformation (chunk);
    const auto loaded = values();

    RoomProcessor fresh;
    const auto defaults = [&]
    {
        std::vector<float> out;
        for (auto* p : fresh.juce::AudioProcessor::getParameters())
            out.push_back (p->getValue());
        return out;
    }();

    const auto load = [&] { processor.setStateInformation (chunk.getData(), static_cast<int> (chunk.getSize())); };
    const int64_t loadAllocations = allocationsOf (load);
    ASSERT_GT (loadAllocations, 10);
    for (int64_t n = 0; n < loadAllocations; ++n)
    {
        SCOPED_TRACE (n);
        processor.loadFactoryPreset (9); // as it was: neither the chunk nor the defaults
        log.lines.clear();
        ASSERT_TRUE (failingAt (n, load));
        expectWhole();
        const auto now = values();
        ASSERT_TRUE (near (now, loaded) || near (now, defaults));
        if (! near (now, loaded))
            EXPECT_FALSE (log.lines.isEmpty());
    }

    load();
    const auto save = [&]
    {
        juce::MemoryBlock out;
        processor.getStateInformation (out);
        return out;
    };
    const auto whole = save();
    const int64_t saveAllocations = allocationsOf (save);
    for (int64_t n = 0; n < saveAllocations; ++n)
    {
        SCOPED_TRACE (n);
        juce::MemoryBlock out;
        log.lines.clear();
        ASSERT_TRUE (failingAt (n, [&] { processor.getStateInformation (out); }));
        ASSERT_TRUE (out.isEmpty() || out == whole); // nothing rather than part of a chunk
        if (out.isEmpty())
            EXPECT_FALSE (log.lines.isEmpty());
        ASSERT_TRUE (near (values(), loaded)); // saving changes nothing
    }
}

TEST_F (StateOutOfMemory, PresetLoadsAndSaves)
{
    LogCapture log;
    TempFolder folder;
    processor.loadFactoryPreset (2);
    ASSERT_TRUE (processor.saveUserPresetTo (folder.get(), "Kept", false, nullptr).wasOk());
    const auto file = folder / "Kept.qvroompreset";

    const auto load = [&] { (void) processor.loadUserPresetFrom (file); };
    const int64_t loadAllocations = allocationsOf (load);
    for (int64_t n = 0; n < loadAllocations; ++n)
    {
        SCOPED_TRACE (n);
        processor.loadFactoryPreset (0);
        ASSERT_TRUE (failingAt (n, load));
        expectWhole();
    }

    juce::StringArray names; // made before, so that the test's own strings never fail
    for (int i = 0; i < 20000; ++i)
        names.add ("New " + juce::String (i));
    int counter = 0;
    const auto save = [&] { (void) processor.saveUserPresetTo (folder.get(), names[counter++], false, nullptr); };
    const int64_t saveAllocations = allocationsOf (save);
    for (int64_t n = 0; n < saveAllocations; ++n)
    {
        SCOPED_TRACE (n);
        ASSERT_TRUE (failingAt (n, save));
        expectWhole();
    }
    // Every file there is whole.
    for (const auto& f : userPresetFiles (folder.get()))
    {
        UserPreset p;
        EXPECT_TRUE (readUserPreset (f, processor.getParameters(), p).wasOk()) << f.getFileName();
    }
}
} // namespace
