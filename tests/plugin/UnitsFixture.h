#pragma once

#include "qv/plugin/Locale.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// Sets the process-wide units setting (and optionally the region) for one test and puts
// both back afterwards, so tests do not leak their choice into each other.
class UnitsFixture : public testing::Test
{
protected:
    void TearDown() override
    {
        qv::room::locale::detail::unitsFlag().store (savedUnits);
        qv::room::locale::detail::regionOverride().store (savedRegion);
    }

    static void useUnits (qv::room::locale::Units u) { qv::room::locale::detail::unitsFlag().store (static_cast<int> (u)); }
    static void unsetUnits() { qv::room::locale::detail::unitsFlag().store (-1); }
    static void forceRegionUS (bool us) { qv::room::locale::detail::regionOverride().store (us ? 1 : 0); }

private:
    int savedUnits = qv::room::locale::detail::unitsFlag().load();
    int savedRegion = qv::room::locale::detail::regionOverride().load();
};

// A text written in UTF-8 (the feet and inch marks), as the value texts give it.
inline juce::String u (const char* utf8) { return juce::String::fromUTF8 (utf8); }
