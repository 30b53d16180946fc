// room_view_render: a review tool, not a test. Writes the rendered room of each material (at
// scale 1 and 2, the room view's real size) and level 0 of each texture as PNGs, for a person to
// judge seams, shimmer, light and glow. room_view_render [--out DIR] [--size W D H]

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/ViewFit.h"
#include "qv/room_view/render/LightMap.h"
#include "qv/room_view/render/PanelLayer.h"
#include "qv/room_view/render/SurfaceRenderer.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
using namespace qv::room::ui;

// Copies row by row through getLinePointer so the image's own line stride is respected; each row
// is width * 4 bytes, one 32-bit ARGB pixel per texel.
juce::Image toImage (const render::Texels& t)
{
    // Left uncleared because every row is overwritten just below.
    juce::Image img (juce::Image::ARGB, t.width, t.height, false, juce::SoftwareImageType());
    juce::Image::BitmapData data (img, juce::Image::BitmapData::writeOnly);
    for (int y = 0; y < t.height; ++y)
        std::memcpy (data.getLinePointer (y), t.row (y), static_cast<size_t> (t.width) * 4);
    return img;
}

bool save (const juce::Image& img, const juce::File& file)
{
    // Deleted first because a JUCE FileOutputStream appends to an existing file, which would leave
    // old bytes behind the new PNG.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // False if the file could not be opened or the PNG write failed; the caller records this and
    // carries on.
    return stream.openedOk() && png.writeImageToStream (img, stream);
}

juce::Image renderRoom (const qv::rvb::room::design::a1::Dims& dims, int material, double scale)
{
    // The room view's logical size; at scale 2 the surface is 2152 by 904 pixels, as the surfaces
    // test checks.
    const float w = 1076.0f, h = 452.0f;
    const auto view = model::fitViewAnchored (dims, w, h, 1.0);
    const auto camera = model::cameraFor (view, w, h, 1.0);
    const auto& look = render::lookFor (material);
    render::LightMap light;
    render::buildLightMap (light, camera, dims, w, h, look);
    std::array<render::PanelRow, 2> panels { render::backPanelRow (dims.width), render::sidePanelRow (dims.depth) };
    render::SurfaceInputs in;
    in.camera = camera;
    in.dims = dims;
    in.w = w;
    in.h = h;
    in.scale = scale;
    in.look = &look;
    in.light = &light;
    // Panel rows reach the renderer only for a look that has panels.
    in.panels = look.panels ? &panels : nullptr;
    render::Texels out (render::surfaceWidth (w, scale), render::surfaceHeight (h, scale));
    render::renderSurfaces (render::viewOf (out), in);
    // Over the view's dark background, as the editor shows it.
    juce::Image img (juce::Image::ARGB, out.width, out.height, true);
    juce::Graphics g (img);
    g.fillAll (juce::Colour (0xff1c1a20));
    // Transparent texels outside the front opening let the background fill show through.
    g.drawImageAt (toImage (out), 0, 0);
    return img;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInit;
    juce::File dir = juce::File::getCurrentWorkingDirectory();
    // Width 6, depth 7, height 3, in the order --size assigns them; the last two fields stay zero.
    qv::rvb::room::design::a1::Dims dims { 6.0, 7.0, 3.0, 0.0, 0.0 };
    for (int i = 1; i < argc; ++i)
    {
        const juce::String arg (argv[i]);
        // A flag without enough values after it is skipped silently. Values that do not parse as
        // numbers become 0.
        if (arg == "--out" && i + 1 < argc)
            dir = juce::File::getCurrentWorkingDirectory().getChildFile (argv[++i]);
        else if (arg == "--size" && i + 3 < argc)
        {
            dims.width = juce::String (argv[++i]).getDoubleValue();
            dims.depth = juce::String (argv[++i]).getDoubleValue();
            dims.height = juce::String (argv[++i]).getDoubleValue();
        }
    }
    dir.createDirectory();
    const char* materials[] = { "wood", "drywall", "brick", "treated" };
    bool ok = true;
    // Four materials at scales 1 and 2 give eight room images. The index m picks both the look and
    // the name, so the names must stay in the order lookFor expects.
    for (int m = 0; m < 4; ++m)
        for (int s : { 1, 2 })
            ok = save (renderRoom (dims, m, s), dir.getChildFile (juce::String ("room_") + materials[m] + "_x" + juce::String (s) + ".png")) && ok;
    const struct { const char* name; const tex::Tile& (*make)(); } tiles[] = {
        { "woodFloor", tex::woodFloor }, { "woodWall", tex::woodWall }, { "concreteFloor", tex::concreteFloor },
        { "paintedWall", tex::paintedWall }, { "brickWall", tex::brickWall }, { "stoneFloor", tex::stoneFloor },
        { "carpetFloor", tex::carpetFloor }, { "darkWall", tex::darkWall }, { "panelFabric", tex::panelFabric },
    };
    for (const auto& t : tiles)
        ok = save (toImage (t.make().mips[0]), dir.getChildFile (juce::String ("texture_") + t.name + ".png")) && ok;
    std::cout << (ok ? "wrote " : "failed to write ") << dir.getFullPathName() << std::endl;
    // Exits with 1 if any one write failed.
    return ok ? 0 : 1;
}
