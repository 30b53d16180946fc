#include "qv/design/DesignRoom.h"
#include "qv/design/EarlyDesign.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

// A host that quits without deleting the plug-in (or a crash handler that calls exit) runs
// the process's exit handlers while a design worker is still designing. Whatever tables the
// design stage built on first use must survive that. The sanitizer builds see a table read
// after it was destroyed as a use after free.
namespace qv::rvb::room {
namespace {

bool designBoth() {
    const design::cp::CaseDef c;
    auto full = std::make_unique<RoomDesignRT>();
    auto early = std::make_unique<EarlyDesignRT>();
    // 44.1 kHz: the full design also resamples to and from its 48 kHz plan.
    return designRoom(c, 44100.0, *full, nullptr) && designEarly(c, 44100.0, {}, *early, nullptr);
}

TEST(DesignAtExit, TablesOutliveTheExitHandlers) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process: no table built yet
    EXPECT_EXIT(
        {
            // Registered before any table exists, so it runs after every table's own exit
            // handler: as a worker would that was still running while exit proceeds.
            std::atexit([] {
                if (! designBoth()) std::_Exit(3);
            });
            if (! designBoth()) std::_Exit(2);
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace qv::rvb::room
