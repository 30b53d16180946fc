// The room's software renderer at the room view's real size (1076 x 452 points) for each
// material at pixel scales 1, 2 and 3: a frame of a width drag (light map, surface image and
// composite), a warm repaint, the treated material during its panel cross-fade, and the cold
// first paint of a material (its textures built, once per process: measured on one iteration).

#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/ViewFit.h"
#include "qv/room_view/render/LightMap.h"
#include "qv/room_view/render/PanelLayer.h"
#include "qv/room_view/render/SurfaceRenderer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <chrono>

namespace
{
using namespace qv::room::ui;
constexpr float kW = 1076.0f, kH = 452.0f;

struct Scene
{
    qv::rvb::room::design::a1::Dims dims { 6.0, 7.0, 3.0, 0.0, 0.0 };
    model::Camera camera;
    render::LightMap light;
    std::array<render::PanelRow, 2> panels;
    render::PanelRow fadingBack, fadingSide;
    render::SurfaceInputs in;
    render::Texels out;

    int threads = 1;

    Scene (int material, double scale, int threadCount = 1) : threads (threadCount)
    {
        in.look = &render::lookFor (material);
        in.scale = scale;
        out = render::Texels (render::surfaceWidth (kW, scale), render::surfaceHeight (kH, scale));
        update();
    }
    // Camera, light map and panel layout for the current room, as the room view's paint does.
    void update()
    {
        camera = model::cameraFor (model::fitViewAnchored (dims, kW, kH, 1.0), kW, kH, 1.0);
        render::buildLightMap (light, camera, dims, kW, kH, *in.look, threads);
        panels = { render::backPanelRow (dims.width), render::sidePanelRow (dims.depth) };
        in.camera = camera;
        in.dims = dims;
        in.w = kW;
        in.h = kH;
        in.light = &light;
        in.panels = in.look->panels ? &panels : nullptr;
    }
    void render() { render::renderSurfaces (render::viewOf (out), in, threads); }
};

// Width grows by 1 cm per frame, as in a drag of the side wall.
void sizeDragFrame (benchmark::State& state)
{
    Scene s (static_cast<int> (state.range (0)), static_cast<double> (state.range (1)), static_cast<int> (state.range (2)));
    s.render();
    for (auto _ : state)
    {
        s.dims.width += 0.01;
        if (s.dims.width > 9.0)
            s.dims.width = 6.0;
        s.update();
        s.render();
        benchmark::DoNotOptimize (s.out.argb.data());
    }
}

// Caches valid: the room view only draws the finished image; here, the cost of reading it once
// as drawing it would (the render itself does not run).
void warmRepaint (benchmark::State& state)
{
    Scene s (static_cast<int> (state.range (0)), static_cast<double> (state.range (1)));
    s.render();
    render::Texels target (s.out.width, s.out.height);
    for (auto _ : state)
    {
        std::copy (s.out.argb.begin(), s.out.argb.end(), target.argb.begin());
        benchmark::DoNotOptimize (target.argb.data());
    }
}

// The treated room while its panel count changes: both layouts are sampled and blended.
void panelCrossFade (benchmark::State& state)
{
    Scene s (3, static_cast<double> (state.range (0)), static_cast<int> (state.range (1)));
    s.fadingBack = render::backPanelRow (s.dims.width, render::backPanelRow (s.dims.width).count - 1);
    s.fadingSide = render::sidePanelRow (s.dims.depth, render::sidePanelRow (s.dims.depth).count + 1);
    s.panels[0].previous = &s.fadingBack;
    s.panels[1].previous = &s.fadingSide;
    double fade = 0.0;
    for (auto _ : state)
    {
        fade = fade >= 1.0 ? 0.0 : fade + 0.1;
        s.in.fades = { std::min (fade, 0.99), std::min (fade, 0.99) };
        s.render();
        benchmark::DoNotOptimize (s.out.argb.data());
    }
}

// The first paint of a material in a fresh process: its textures, the light map and the image.
void coldFirstPaint (benchmark::State& state)
{
    const int material = static_cast<int> (state.range (0));
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        Scene s (material, 2.0);
        s.render();
        benchmark::DoNotOptimize (s.out.argb.data());
        state.SetIterationTime (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count());
    }
}

// The light map alone, rebuilt for a changed room, by one core or in four bands of rows.
void lightMapBuild (benchmark::State& state)
{
    Scene s (static_cast<int> (state.range (0)), 1.0);
    const int threads = static_cast<int> (state.range (1));
    for (auto _ : state)
    {
        s.dims.width = s.dims.width > 9.0 ? 6.0 : s.dims.width + 0.01;
        render::buildLightMap (s.light, s.camera, s.dims, kW, kH, *s.in.look, threads);
        benchmark::DoNotOptimize (s.light.map.argb.data());
    }
}

// Registered first: textures are built once per process, so only the first paint is cold.
BENCHMARK (coldFirstPaint)->DenseRange (0, 3)->ArgName ("material")->Iterations (1)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (lightMapBuild)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 4 } })->ArgNames ({ "material", "threads" })->Unit (benchmark::kMillisecond);
// threads: rows rendered by one core, or in four bands at once (pixels identical).
BENCHMARK (sizeDragFrame)->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 2, 3 }, { 1, 4 } })->ArgNames ({ "material", "scale", "threads" })->Unit (benchmark::kMillisecond);
BENCHMARK (warmRepaint)->ArgsProduct ({ { 0, 3 }, { 2 } })->ArgNames ({ "material", "scale" })->Unit (benchmark::kMillisecond);
BENCHMARK (panelCrossFade)->ArgsProduct ({ { 1, 2, 3 }, { 1, 4 } })->ArgNames ({ "scale", "threads" })->Unit (benchmark::kMillisecond);
} // namespace
