// While the equaliser shows over the room view, the view is dimmed and paints through a held
// picture of itself: the overlay's 60 Hz repaints must not render the room again.

#include "RoomViewFixture.h"

#include "qv/editor/EqOverlay.h"
#include "qv/editor_shell/RoomPanel.h"

#include <memory>

using namespace room_view_test;

namespace
{
template <typename T>
T* child (juce::Component& c)
{
    for (auto* k : c.getChildren())
        if (auto* t = dynamic_cast<T*> (k))
            return t;
    return nullptr;
}

class RoomViewDimming : public testing::Test
{
protected:
    RoomViewDimming()
    {
        processor.setRateAndBufferSizeDetails (48000.0, 512);
        processor.prepareToPlay (48000.0, 512);
    }

    // The whole panel, as the host's window paints it: children through their held images.
    juce::Image paintPanel (float scale = 1.0f)
    {
        return panel->createComponentSnapshot (panel->getLocalBounds(), true, scale);
    }

    qv::room::RoomProcessor processor;
    std::unique_ptr<qv::room::ui::RoomPanel> panel = std::make_unique<qv::room::ui::RoomPanel> (processor, juce::File());
    RoomView& view = *child<RoomView> (*panel);
    qv::room::ui::EqOverlay& overlay = *child<qv::room::ui::EqOverlay> (*panel);
    int renders() { return view.internals().renders; }
};

TEST_F (RoomViewDimming, OverlayRepaintsAt60HzPaintTheHeldPictureNotTheRoom)
{
    // In the room mode every paint of the panel renders the room.
    int before = renders();
    paintPanel();
    paintPanel();
    EXPECT_EQ (renders(), before + 2);

    panel->setMode (qv::room::ui::RoomPanel::Mode::eq);
    ASSERT_TRUE (view.internals().dimmed);
    paintPanel(); // the first paint fills the picture
    before = renders();
    for (int frame = 0; frame < 60; ++frame) // one second of the spectrum's repaints
    {
        overlay.repaint();
        paintPanel();
    }
    EXPECT_EQ (renders(), before);

    // The view's own repaint (a scene change, a resize) renders once, then holds again.
    view.repaint();
    paintPanel();
    paintPanel();
    EXPECT_EQ (renders(), before + 1);

    // Back in the room mode the picture is gone and the room renders with every paint.
    panel->setMode (qv::room::ui::RoomPanel::Mode::room);
    before = renders();
    paintPanel();
    paintPanel();
    EXPECT_EQ (renders(), before + 2);
}

TEST_F (RoomViewDimming, TheHeldPictureIsMadeAtThePhysicalPixelSize)
{
    panel->setMode (qv::room::ui::RoomPanel::Mode::eq);
    // Compare the view alone: the overlay would draw its plot over it.
    overlay.setVisible (false);
    ASSERT_TRUE (view.internals().dimmed);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        view.repaint();
        const auto held = paintPanel (scale);
        // The view painted directly, without its picture.
        const auto direct = view.createComponentSnapshot (view.getLocalBounds(), true, scale);
        ASSERT_EQ (direct.getWidth(), juce::roundToInt (1076 * scale));

        // Inside the view's rounded frame and away from the view switch, the panel shows
        // exactly what the view paints: a picture made at scale 1 and stretched would blur
        // every line at scale 2.
        const auto origin = view.getPosition() * scale;
        int compared = 0, differing = 0;
        for (int y = juce::roundToInt (60 * scale); y < direct.getHeight() - 8 * scale; y += 1)
            for (int x = juce::roundToInt (8 * scale); x < direct.getWidth() - 8 * scale; x += 1)
            {
                const auto a = held.getPixelAt (origin.x + x, origin.y + y);
                const auto b = direct.getPixelAt (x, y);
                ++compared;
                if (std::abs (a.getRed() - b.getRed()) > 1 || std::abs (a.getGreen() - b.getGreen()) > 1
                    || std::abs (a.getBlue() - b.getBlue()) > 1)
                    ++differing;
            }
        EXPECT_GT (compared, 100000);
        EXPECT_EQ (differing, 0);
    }
}

TEST_F (RoomViewDimming, ThePanelThroughTheHeldPictureMatchesThePanelRenderingTheView)
{
    // The picture is drawn from an opaque copy inside the rounded corners and from itself at
    // the corners, where the panel's frame shows through; a bypassed view is translucent all
    // over. Either way the panel must look as it does when the dimmed view paints itself
    // (within a few levels: a corner's antialiased pixels are blended twice through a
    // picture; a corner drawn from the opaque copy would be black).
    panel->setMode (qv::room::ui::RoomPanel::Mode::eq);
    overlay.setVisible (false);
    const auto apart = [] (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) > 3 || std::abs (a.getGreen() - b.getGreen()) > 3 || std::abs (a.getBlue() - b.getBlue()) > 3
            || std::abs (a.getAlpha() - b.getAlpha()) > 3;
    };
    for (const bool bypassed : { false, true })
        for (const float scale : { 1.0f, 2.0f })
        {
            SCOPED_TRACE (juce::String (scale) + (bypassed ? " bypassed" : ""));
            view.setBypassed (bypassed);
            view.repaint();
            paintPanel (scale); // fills the picture
            const auto held = paintPanel (scale);
            // A repaint away from the corners, as the overlay's are, takes a shorter way.
            const auto inner = view.getBounds().reduced (20, 30);
            const auto heldInner = panel->createComponentSnapshot (inner, true, scale);
            view.setCachedComponentImage (nullptr);
            const auto direct = paintPanel (scale);
            const auto directInner = panel->createComponentSnapshot (inner, true, scale);
            for (int y = 0; y < directInner.getHeight(); y += 3)
                for (int x = 0; x < directInner.getWidth(); x += 3)
                    ASSERT_FALSE (apart (heldInner.getPixelAt (x, y), directInner.getPixelAt (x, y))) << x << ", " << y;
            view.setDimmed (false);
            view.setDimmed (true); // a new picture
            const auto area = (view.getBounds().expanded (2).toFloat() * scale).getSmallestIntegerContainer();
            int differing = 0;
            for (int y = area.getY(); y < area.getBottom(); ++y)
                for (int x = area.getX(); x < area.getRight(); ++x)
                    differing += apart (held.getPixelAt (x, y), direct.getPixelAt (x, y)) ? 1 : 0;
            EXPECT_EQ (differing, 0);
        }
}

TEST_F (RoomViewDimming, DimmingTwiceHoldsOnePictureAndUndimmingRestoresTheMouse)
{
    view.setDimmed (true);
    auto* held = view.getCachedComponentImage();
    ASSERT_NE (held, nullptr);
    bool self = true, children = true;
    view.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
    view.setDimmed (true);
    EXPECT_EQ (view.getCachedComponentImage(), held);

    view.setDimmed (false);
    EXPECT_EQ (view.getCachedComponentImage(), nullptr);
    view.getInterceptsMouseClicks (self, children);
    EXPECT_TRUE (self);
    EXPECT_TRUE (children);
}

TEST_F (RoomViewDimming, DimmedRoomIsVeiledAndItsHoverIsForgotten)
{
    view.internals().hovered = Kind::source;
    const auto bright = [&]
    {
        const auto image = view.createComponentSnapshot (view.getLocalBounds(), true, 1.0f);
        int brightest = 0;
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                brightest = std::max (brightest, (int) (image.getPixelAt (x, y).getBrightness() * 255.0f));
        return brightest;
    };
    const int lit = bright();
    view.setDimmed (true);
    EXPECT_EQ (view.internals().hovered, Kind::none);
    EXPECT_LT (bright(), lit / 4);
}
} // namespace
