// Reference pictures of the rigs in their room, each cropped to the part around the listener and
// the source. The same build draws the same pixels; another compiler or processor may round
// differently, so each channel may differ by 1.
//
// After a deliberate change of the drawing, look at the new pictures and re-bless them:
//   QV_BLESS_GOLDEN=1 room_view_tests --gtest_filter='*RoomViewGolden*'
// which rewrites tests/room_view/golden/*.png. A failing comparison writes what was drawn into
// the test's working directory as golden-actual-<name>.png.

#include "RoomViewFixture.h"

#include <cstdlib>

using namespace room_view_test;

namespace
{
constexpr int kTolerance = 1; // per channel

struct Picture
{
    const char* name;
    const char* material; // the "surfaces" choice
    int materialIndex;
    bool feet;
    const char* mic;
    const char* outputs;
    double listenerY, sourceWidth;
    Kind hovered, dragged;
    bool locked, bypassed, rays;
    float scale;
    bool listenerOnly; // crop to the listener alone
};

// Test listings name a case by its picture, not by its bytes.
void PrintTo (const Picture& p, std::ostream* os) { *os << p.name; }

// The region around the rigs and their handles, in points.
juce::Rectangle<int> rigRegion (RoomView::Impl& s, juce::Rectangle<int> bounds, bool listenerOnly)
{
    std::vector<juce::Point<float>> points { s.listenerBase, s.listenerZHandle, s.listenerHead };
    if (! listenerOnly)
    {
        points.insert (points.end(), { s.sourcePoint, s.sourceZHandle });
        for (const auto& hit : s.hitItems)
            points.push_back (hit.centre);
    }
    const auto area = juce::Rectangle<float>::findAreaContainingPoints (points.data(), (int) points.size());
    return area.expanded (70.0f, 40.0f).getSmallestIntegerContainer().getIntersection (bounds);
}

juce::Image crop (const juce::Image& image, juce::Rectangle<int> points, float scale)
{
    const auto pixels = (points.toFloat() * scale).getSmallestIntegerContainer().getIntersection (image.getBounds());
    return image.getClippedImage (pixels).createCopy();
}

int worstChannel (const juce::Image& a, const juce::Image& b)
{
    int worst = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            worst = std::max ({ worst, std::abs (p.getRed() - q.getRed()), std::abs (p.getGreen() - q.getGreen()),
                                std::abs (p.getBlue() - q.getBlue()), std::abs (p.getAlpha() - q.getAlpha()) });
        }
    return worst;
}

bool writePng (const juce::Image& image, const juce::File& file)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat png;
    return out.openedOk() && png.writeImageToStream (image, out);
}

class RoomViewGolden : public testing::TestWithParam<Picture>
{
};

TEST_P (RoomViewGolden, MatchesItsReferencePicture)
{
    const auto& c = GetParam();
    ViewRig rig;
    auto& s = rig.s();
    Params p = rig.scene;
    p.mic = c.mic;
    p.outputs = c.outputs;
    p.listenerY = c.listenerY;
    p.sourceWidth = c.sourceWidth;
    rig.editParameter ("surfaces", (float) c.materialIndex);
    rig.edit (p);
    rig.view.setUnits (c.feet ? qv::room::locale::Units::imperial : qv::room::locale::Units::metric);
    rig.view.setShowReflections (c.rays);
    rig.view.setReducedMotion (true); // fades at their targets on the first paint
    rig.view.setBypassed (c.bypassed);
    s.sourceLocked = c.locked;
    s.hintSeen = true;
    s.hintAlpha = 0.0f;
    s.hovered = c.hovered;
    s.dragged = c.dragged;
    const auto full = rig.paint (c.scale);
    const auto image = crop (full, rigRegion (s, rig.view.getLocalBounds(), c.listenerOnly), c.scale);

    const auto reference = juce::File (QV_GOLDEN_DIR).getChildFile (juce::String (c.name) + ".png");
    if (std::getenv ("QV_BLESS_GOLDEN") != nullptr)
    {
        ASSERT_TRUE (writePng (image, reference)) << reference.getFullPathName();
        std::cout << "blessed " << reference.getFullPathName() << "\n";
        return;
    }
    ASSERT_TRUE (reference.existsAsFile()) << reference.getFullPathName() << " is missing; see this file's header";
    const auto expected = juce::ImageFileFormat::loadFrom (reference);
    const auto actualFile = juce::File::getCurrentWorkingDirectory().getChildFile ("golden-actual-" + juce::String (c.name) + ".png");
    ASSERT_EQ (expected.getBounds(), image.getBounds()) << (writePng (image, actualFile), actualFile.getFullPathName());
    const int worst = worstChannel (expected, image);
    EXPECT_LE (worst, kTolerance) << (writePng (image, actualFile), actualFile.getFullPathName());
}

// Materials: timber 0, plaster 1, masonry 2, treated 3.
const Picture kPictures[] = {
    { "listener-close-plaster-hover-x2", "plaster", 1, false, "near", "stereo", 0.9, 1.0, Kind::listener, Kind::none,
      false, false, false, 2.0f, true },
    { "coincident-timber", "timber", 0, false, "coincident", "stereo", 0.66, 1.0, Kind::none, Kind::none, false, false,
      false, 1.0f, false },
    { "mono-treated-locked-source", "treated", 3, false, "near", "mono", 0.66, 0.0, Kind::source, Kind::none, true, false,
      false, 1.0f, false },
    { "pair-masonry-rays-height", "masonry", 2, false, "near", "stereo", 0.5, 2.0, Kind::listenerZ, Kind::none, false,
      false, true, 1.0f, false },
};

INSTANTIATE_TEST_SUITE_P (Rigs, RoomViewGolden, testing::ValuesIn (kPictures),
                          [] (const testing::TestParamInfo<Picture>& info)
                          {
                              auto name = juce::String (info.param.name).replaceCharacter ('-', '_');
                              return name.toStdString();
                          });
} // namespace
