// The four surface chips of the room view: names by region, layout along the bottom edge, picks
// as whole gestures, and the selection that follows the parameter at the view's refresh.

#include "RoomViewFixture.h"

#include "GestureCounter.h"
#include "qv/editor/RoomPrefs.h"

#include "qv/plugin/Locale.h"
#include "qv/ui_kit/Typefaces.h"

#include <cmath>

using namespace room_view_test;
using qv::room::ui::SurfaceChip;

namespace
{
// Forces the user's region for the life of the object.
struct Region
{
    explicit Region (bool us) : saved (qv::room::locale::detail::regionOverride().exchange (us ? 1 : 0)) {}
    ~Region() { qv::room::locale::detail::regionOverride().store (saved); }
    int saved;
};

struct ChipsRig : ViewRig
{
    ChipsRig()
    {
        s().sceneSource = {};
        view.refresh();
    }

    // An edit marks the first-use hint seen in the process-wide preferences; later views of
    // this test process start as a new user again.
    ~ChipsRig() { qv::room::ui::RoomPrefs::instance().setHintSeen (false); }
    SurfaceChip& chip (int i) { return *s().chips[(size_t) i]; }
    int selected()
    {
        int n = 0, which = -1;
        for (int i = 0; i < 4; ++i)
            if (chip (i).selected)
                ++n, which = i;
        return n == 1 ? which : -1;
    }
};

TEST (RoomViewChips, NamesTitlesAndTooltipsFollowTheRegion)
{
    const std::pair<bool, juce::StringArray> regions[] = {
        { true, { "Wood", "Drywall", "Brick", "Treated" } },
        { false, { "Timber", "Plaster", "Masonry", "Treated" } },
    };
    for (const auto& [us, names] : regions)
    {
        Region region (us);
        ChipsRig rig;
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_EQ (rig.chip (i).name(), names[i]);
            EXPECT_EQ (rig.chip (i).getTitle(), "Surfaces: " + names[i]);
            EXPECT_TRUE (rig.chip (i).getTooltip().startsWith ("Surfaces: " + names[i] + ". One averaged material"));
        }
    }
}

TEST (RoomViewChips, SitAlongTheBottomEdgeSizedToTheirNames)
{
    Region region (false);
    ChipsRig rig;
    int x = 14;
    for (int i = 0; i < 4; ++i)
    {
        const int tw = (int) std::ceil (
            juce::GlyphArrangement::getStringWidth (qv::ui::type::semiBoldAt (12.5f), rig.chip (i).name()));
        EXPECT_EQ (rig.chip (i).getBounds(), juce::Rectangle<int> (x, rig.view.getHeight() - 42, tw + 73, 30));
        x += tw + 81;
    }
    rig.view.setSize (900, 400);
    EXPECT_EQ (rig.chip (3).getY(), 358);

    rig.view.setDimmed (true);
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE (rig.chip (i).isVisible());
    rig.view.setDimmed (false);
    EXPECT_TRUE (rig.chip (0).isVisible());
}

TEST (RoomViewChips, APickIsAWholeGestureAndTheSelectionFollowsTheParameter)
{
    ChipsRig rig;
    const int current = (int) std::lround (rig.bridge.value ("surfaces"));
    EXPECT_EQ (rig.selected(), current);

    // Picking the chip already chosen changes nothing but is still one whole gesture.
    GestureCounter gestures (*rig.bridge.param ("surfaces"));
    rig.chip (current).pick();
    EXPECT_EQ (gestures.begins, 1);
    EXPECT_EQ (gestures.ends, 1);
    EXPECT_TRUE (rig.s().hintSeen);

    // A pick writes the parameter; the chips show it only at the next refresh.
    const int other = (current + 2) % 4;
    rig.chip (other).pick();
    EXPECT_EQ ((int) rig.bridge.value ("surfaces"), other);
    EXPECT_EQ (rig.selected(), current);
    rig.view.refresh();
    EXPECT_EQ (rig.selected(), other);
    EXPECT_TRUE (rig.bridge.undo());
    rig.view.refresh();
    EXPECT_EQ (rig.selected(), current);

    // Space and Return pick, other keys do not.
    const int third = (current + 1) % 4;
    EXPECT_FALSE (rig.chip (third).keyPressed (juce::KeyPress ('a')));
    EXPECT_EQ ((int) rig.bridge.value ("surfaces"), current);
    EXPECT_TRUE (rig.chip (third).keyPressed (juce::KeyPress (juce::KeyPress::spaceKey)));
    EXPECT_EQ ((int) rig.bridge.value ("surfaces"), third);
    EXPECT_TRUE (rig.chip (third).getProperties()[qv::room::ui::kKeyFocusProperty]);

    // Assistive technology presses it as a radio button.
    auto handler = rig.chip (other).createAccessibilityHandler();
    EXPECT_EQ (handler->getRole(), juce::AccessibilityRole::radioButton);
    EXPECT_TRUE (handler->getActions().invoke (juce::AccessibilityActionType::press));
    EXPECT_EQ ((int) rig.bridge.value ("surfaces"), other);
}
} // namespace
