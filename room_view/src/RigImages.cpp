// The kit's two procedural images, made once: the soft disc every floor shadow is stretched
// from, and the checkerboard that reads as a microphone's grille mesh.

#include "RigKit.h"

#include <algorithm>
#include <cmath>

namespace qv::room::ui::rig
{
const juce::Image& softDisc()
{
    static const juce::Image disc = []
    {
        constexpr int size = 96;
        juce::Image image (juce::Image::ARGB, size, size, true);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const double u = 2.0 * (x + 0.5) / size - 1.0, v = 2.0 * (y + 0.5) / size - 1.0;
                const double d = std::sqrt (u * u + v * v);
                if (d >= 1.0)
                    continue;
                const double t = 1.0 - d;
                // Dense in the middle, a long soft fall-off to the rim.
                const double alpha = std::clamp (std::pow (t, 1.6) * (0.6 + 0.4 * t), 0.0, 1.0);
                image.setPixelAt (x, y, juce::Colours::black.withAlpha ((float) alpha));
            }
        return image;
    }();
    return disc;
}

const juce::Image& meshTile()
{
    static const juce::Image tile = []
    {
        juce::Image image (juce::Image::ARGB, 4, 4, true);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                image.setPixelAt (x, y, (x + y) % 2 == 0 ? juce::Colours::black.withAlpha (0.42f)
                                                         : juce::Colours::white.withAlpha (0.06f));
        return image;
    }();
    return tile;
}
} // namespace qv::room::ui::rig
