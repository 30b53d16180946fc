#include "ShellFixture.h"

#include "qv/editor_shell/RoomEditor.h"

#include <memory>

using namespace shell_test;
using qv::room::RoomEditor;
using qv::room::ui::RoomPanel;
using qv::room::ui::RoomPrefs;

namespace
{
class RoomEditorTest : public ShellFixture
{
protected:
    std::unique_ptr<RoomEditor> open (int storedWidth)
    {
        RoomPrefs::instance().setEditorWidth (storedWidth);
        return std::make_unique<RoomEditor> (processor);
    }

    static RoomPanel& panelOf (RoomEditor& e) { return *child<RoomPanel> (e); }
};

TEST (RoomEditorFactory, AProcessorMadeWithItOpensTheRoomEditor)
{
    qv::room::RoomProcessor withEditor (qv::room::createRoomEditor);
    ASSERT_TRUE (withEditor.hasEditor());
    std::unique_ptr<juce::AudioProcessorEditor> editor (withEditor.createEditor());
    EXPECT_NE (dynamic_cast<RoomEditor*> (editor.get()), nullptr);
}

TEST_F (RoomEditorTest, OpensAtTheStoredWidthWhenItIsInRangeElseAtTheDesignSize)
{
    struct Case
    {
        int stored, width, height;
        float scale;
    };
    const Case cases[] = {
        { 0, 1100, 632, 1.0f },   { 700, 1100, 632, 1.0f },   { 2000, 1100, 632, 1.0f },
        { 825, 825, 474, 0.75f }, { 1650, 1650, 948, 1.5f }, { 1000, 1000, 575, 1000.0f / 1100.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.stored);
        auto editor = open (c.stored);
        EXPECT_EQ (editor->getWidth(), c.width);
        EXPECT_EQ (editor->getHeight(), c.height);
        auto& panel = panelOf (*editor);
        // The panel keeps its design size and is shown scaled as a whole.
        EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1100, 632));
        EXPECT_EQ (panel.getTransform(), juce::AffineTransform::scale (c.scale));
        EXPECT_EQ (editor->getLocalArea (&panel, panel.getLocalBounds()).getWidth(), c.width);
    }
}

TEST_F (RoomEditorTest, TheMorePanelChangesTheHeightAndLimitsButNeitherTheWidthNorThePreferences)
{
    auto editor = open (1000);
    auto& panel = panelOf (*editor);
    const auto* limits = editor->getConstrainer();
    EXPECT_EQ (limits->getMinimumWidth(), 825);
    EXPECT_EQ (limits->getMaximumWidth(), 1650);
    EXPECT_EQ (limits->getMinimumHeight(), 474);
    EXPECT_EQ (limits->getMaximumHeight(), 948);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1100.0 / 632.0);

    panel.setMoreOpen (true);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 711);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1100, 782));
    EXPECT_EQ (limits->getMinimumHeight(), 586); // 586.5 to the even neighbour
    EXPECT_EQ (limits->getMaximumHeight(), 1173);
    EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1100.0 / 782.0);

    panel.setMoreOpen (false);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 575);
    EXPECT_EQ (panel.getBounds(), juce::Rectangle<int> (0, 0, 1100, 632));

    // Neither change is the user's: nothing is stored, now or when the editor closes.
    RoomPrefs::instance().setEditorWidth (0);
    panel.setMoreOpen (true);
    pumpFor (400);
    editor.reset();
    EXPECT_EQ (storedWidthOnDisk(), 0);
}

TEST_F (RoomEditorTest, AUserResizeIsStoredOnceAfterItsLastStepOrWhenTheEditorCloses)
{
    // Building the editor sizes it without marking the width for saving.
    {
        auto editor = open (0);
        pumpFor (400);
        EXPECT_EQ (storedWidthOnDisk(), 0);
    }
    EXPECT_EQ (storedWidthOnDisk(), 0);

    // A drag in steps is stored once, the delay after its last step by the editor's clock,
    // however early or late its timer comes.
    {
        double nowMs = 1000.0, lastStep = 0.0;
        auto editor = open (0);
        editor->clock = [&] { return nowMs; };
        for (int w = 1110; w <= 1200; w += 30)
        {
            nowMs += 20.0;
            editor->setSize (w, w * 632 / 1100);
            lastStep = nowMs;
        }
        EXPECT_EQ (storedWidthOnDisk(), 0);
        nowMs = lastStep + RoomEditor::kWidthSaveDelayMs - 1.0;
        pumpFor (RoomEditor::kWidthSaveDelayMs + 100); // the timer comes; the resize is not quiet long enough
        EXPECT_EQ (storedWidthOnDisk(), 0);
        nowMs = lastStep + RoomEditor::kWidthSaveDelayMs;
        EXPECT_TRUE (pumpUntil ([] { return storedWidthOnDisk() == 1200; }));
    }

    // Closing the editor with an unsaved resize stores it at once; its timer is gone.
    {
        auto editor = open (1200);
        editor->setSize (900, 517);
        editor.reset();
        EXPECT_EQ (storedWidthOnDisk(), 900);
        RoomPrefs::instance().setEditorWidth (1000);
        pumpFor (400);
        EXPECT_EQ (storedWidthOnDisk(), 1000);
    }
}
} // namespace

namespace
{
juce::MouseEvent cornerEvent (juce::Component& corner, juce::Point<float> local, juce::Point<float> downAt, bool dragged)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local,
                             juce::ModifierKeys::leftButtonModifier, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &corner, &corner,
                             now, downAt, now, 1, dragged);
}

// The corner sits on the editor it resizes, so it moves under the pointer during the drag;
// the size must follow the pointer's travel, not its position relative to the moved corner.
TEST_F (RoomEditorTest, TheCornerDragFollowsThePointerWhileTheCornerMoves)
{
    auto editor = open (1100);
    juce::Component* corner = nullptr;
    for (auto* c : editor->getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (c) != nullptr)
            corner = c;
    ASSERT_NE (corner, nullptr);
    EXPECT_EQ (corner->getBounds(), juce::Rectangle<int> (1084, 616, 16, 16));

    const juce::Point<float> grab { 8.0f, 8.0f };
    const auto pressAt = corner->getPosition().toFloat() + grab; // in the editor
    corner->mouseDown (cornerEvent (*corner, grab, grab, false));
    for (const int travel : { 55, 110, 165, 220 })
    {
        SCOPED_TRACE (travel);
        const auto pointer = pressAt + juce::Point<float> (static_cast<float> (travel), travel * 632.0f / 1100.0f);
        corner->mouseDrag (cornerEvent (*corner, pointer - corner->getPosition().toFloat(), grab, true));
        EXPECT_NEAR (editor->getWidth(), 1100 + travel, 2);
        EXPECT_EQ (corner->getBounds().getBottomRight(), editor->getLocalBounds().getBottomRight());
    }
    corner->mouseUp (cornerEvent (*corner, corner->getMouseXYRelative().toFloat(), grab, true));
    editor.reset();
    EXPECT_NEAR (storedWidthOnDisk(), 1320, 2);
}
} // namespace
