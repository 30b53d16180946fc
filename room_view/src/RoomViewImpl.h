#pragma once
// The room view's private state, shared by the files that make up the view (component,
// painting, rigs, surfaces, editing) and by its tests. Not part of the editor's interface:
// only the room view's own sources and tests include it.

#include "HandleTarget.h"
#include "SurfaceChip.h"

#include "qv/plugin/Locale.h"
#include "qv/editor/RoomBridge.h"
#include "qv/editor/Palette.h"
#include "qv/room_view/RoomView.h"
#include "qv/room_view/model/Camera.h"
#include "qv/room_view/model/Picking.h"
#include "qv/room_view/model/SceneFrame.h"
#include "qv/room_view/render/LightMap.h"
#include "qv/room_view/render/PanelLayer.h"
#include "qv/room_view/render/RowPool.h"
#include "qv/design/a1/Params.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <array>
#include <thread>
#include <functional>
#include <optional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qv::room::ui
{
class RoomBridge;
struct Finish;
namespace rig
{
struct SolidShading;
struct ListenerLayout;
} // namespace rig

// What the pointer or a keyboard target edits. The values are fixed: picking, the keyboard
// targets and the painter's hover fades all index by them.
enum class Kind : int
{
    none = 0,
    listener = 1,     // the listener rig (stand or head)
    listenerZ = 2,    // the listener's height handle
    source = 3,       // the source disc
    sourceZ = 4,      // the source's height handle
    sourceLocked = 5, // the source disc while the source lock is on
    wallL = 6,        // the left wall (width)
    wallR = 7,        // the right wall (width)
    ceil = 8,         // the ceiling (height)
    depth = 9,        // the far wall (depth)
    floor = 10,       // the floor (places the listener)
};

struct RoomView::Impl
{
    using Params = qv::rvb::room::design::a1::Params;

    Impl (RoomView& owner, RoomBridge& bridge);

    RoomView& owner;
    RoomBridge& bridge;

    // ---- scene ----------------------------------------------------------------------
    model::SceneFrame frame;   // the current solved scene
    Params lastParams;         // the scene parameters last solved
    bool hasParams = false;
    int lastLoadCount = 0;     // the bridge's load counter as last seen

    // A preset load or A/B flip eases the drawn room from the old scene to the new one.
    static constexpr double kMorphMs = 150.0;
    struct Morph
    {
        bool active = false;
        double startMs = 0.0;
        Params from, to;
    } morph;
    model::SceneFrame morphFrame; // the interpolated scene of the running morph
    bool morphEnded = false;      // set when a morph finishes, so the camera snaps once
    bool paintingMorph = false;   // frame and morphFrame are swapped for the paint

    // ---- camera ---------------------------------------------------------------------
    model::View view { 10.0, 2.1, 0.0 };
    bool viewFitted = false;      // cleared by a resize; the next paint fits the camera
    model::Camera camera { 0.0, 0.0, 0.0, 0.0, 0.0, 600.0 };
    std::array<model::Quad, 6> faces {};
    // A changed fit (a resized room, an edit) eases the camera over kCameraEaseMs.
    static constexpr double kCameraEaseMs = 150.0;
    bool cameraEasing = false;
    double cameraEaseStartMs = 0.0;
    model::View cameraFrom { 10.0, 2.1, 0.0 }, cameraTo { 10.0, 2.1, 0.0 };

    // ---- hover fades ----------------------------------------------------------------
    // Highlights of wallL, wallR, ceil, depth, listener and source, in that order; each rises in
    // 80 ms and falls in 150 ms. lastFadeMs is negative before the first step.
    enum FadeSlot : int { fadeWallL, fadeWallR, fadeCeil, fadeDepth, fadeListener, fadeSource };
    static constexpr double kFadeUpMs = 80.0, kFadeDownMs = 150.0;
    std::array<float, 6> hoverFade {};
    double lastFadeMs = -1.0;

    // ---- lens overlay (vignette and grain), at physical pixel size ----------------------
    juce::Image lensImage;
    float lensWidth = 0.0f, lensHeight = 0.0f, lensScale = 0.0f;

    // ---- rendered surfaces -------------------------------------------------------------
    // The lit, textured room behind the drawing, at physical pixel size; it and the light map are
    // rebuilt only when their keys change (room, camera, size, material, scale, panel fades).
    render::LightMap lightMap;
    juce::Image surfaceImage;
    std::array<double, 11> lightMapKey {};
    std::array<double, 14> surfaceKey {};
    bool lightMapValid = false;
    // Panels of the treated room: back wall (0) and side walls (1), the layouts fading out while
    // a count change cross-fades (150 ms), and per group the current and previous counts and when
    // the count last changed.
    static constexpr double kPanelFadeMs = 150.0;
    std::array<render::PanelRow, 2> panelRows, fadingPanelRows;
    struct PanelCounts
    {
        int current = -1, previous = -1;
        double changedMs = 0.0;
    };
    std::array<PanelCounts, 2> panelCounts;
    // How far a group has faded from its previous layout to its current one: 1 once settled,
    // and at once under reduced motion.
    double panelFade (const PanelCounts& counts) const;
    // Rows rendered at once; the pixels are the same for any count.
    int renderThreads = static_cast<int> (std::clamp (std::thread::hardware_concurrency(), 1u, 4u));
    // Their threads, kept for the view's life (a frame of an animation renders anew and starting
    // threads per frame costs more than a band of rows); made for renderThreads on first use.
    std::unique_ptr<render::RowPool> rowPool;
    int rowPoolThreads = 0;
    render::RowPool& rows();
    int lightMapBuilds = 0;  // test seams: rebuilds of the two caches
    int surfaceRenders = 0;
    // The surfaces with the lens overlay over the background, composed once per change as an
    // opaque picture of the front opening, so a frame draws one opaque image instead of blending
    // two: used where it gives the very pixels of the two draws (see drawComposedRoom).
    juce::Image composedRoom;
    std::array<std::int64_t, 8> composedKey {};
    bool composeRoom = true;  // test seams: off draws the two images as they are
    int roomCompositions = 0;

    // ---- display flags --------------------------------------------------------------
    bool dimmed = false;
    bool showReflections = false;
    bool reducedMotion = false;
    bool sourceLocked = false;
    qv::room::locale::Units units = qv::room::locale::Units::metric;

    // ---- pointer --------------------------------------------------------------------
    Kind hovered = Kind::none;
    Kind dragged = Kind::none;
    juce::Point<float> lastMouse, pressAt;

    // ---- screen records of the last paint, read by picking ----------------------------
    struct Hit
    {
        Kind kind = Kind::none;
        juce::Point<float> centre;
        float radius = 0.0f;
    };
    std::vector<Hit> hitItems;
    juce::Point<float> listenerBase, listenerHead, listenerZHandle, sourceZHandle, sourcePoint;
    float listenerRadius = 12.0f;

    // ---- rigs -----------------------------------------------------------------------
    // Lights the listener's floor ring fully: true while the listener's keyboard target has focus
    // with its focus ring armed. Set before the rigs are drawn by whoever owns that target.
    bool listenerRingLit = false;
    // The listener's hover fade x 0.12 while its rig is drawn (its finishes lean towards white),
    // else 0.
    float listenerGlow = 0.0f;
    // Height handles the rigs asked for, drawn over the room after its clip ends, so a handle
    // above a tall rig near the open front is never cut off.
    std::vector<juce::Point<float>> heightHandles;

    // ---- first-use hint -------------------------------------------------------------
    bool hintSeen = false;
    float hintAlpha = 0.0f;

    // ---- keyboard targets and surface chips ----------------------------------------------
    // Seven invisible focus stand-ins on the drawn handles, in focus order (listener, listenerZ,
    // source, sourceZ, wallR, ceil, depth), and the four material chips along the bottom edge.
    std::array<std::unique_ptr<HandleTarget>, 7> handles;
    std::array<std::unique_ptr<SurfaceChip>, 4> chips;
    void buildKeyboardTargets();
    void buildSurfaceChips();
    void layoutChips();
    // Each chip shows whether it is the "surfaces" value; run at every refresh.
    void refreshChipSelection();
    void pickSurface (int index);
    // A target's key function: arrows step its part (one gesture inside a nudge burst), Return
    // opens the typed entry of a size. False for keys it does not use and during a mouse drag.
    bool keyStep (Kind kind, const juce::KeyPress& key);
    // The value a target offers assistive technology, bound to its kind.
    HandleTarget::Scalar scalarFor (Kind kind);
    std::pair<double, double> scalarRange (Kind kind) const;
    void setScalar (Kind kind, double v);
    // Places the listener (or the source) nearest to `wanted` by the placement rule, writes it
    // and re-solves.
    void placeObject (bool listener, const model::Vec3& wanted, std::initializer_list<int> heldAxes);
    HandleTarget* handleFor (Kind kind) const; // wallL counting as wallR
    // Moves each target onto its drawn handle and refreshes its spoken value; hidden while dimmed.
    // The listener's target keeps listenerRingLit up to date.
    void positionHandles();

    // ---- time -----------------------------------------------------------------------
    // Milliseconds; empty means JUCE's high-resolution counter. Every animation of the view
    // reads the time through it, so tests can step it.
    std::function<double()> clock;
    double now() const;

    double rigScale = 1.6; // size of the listener rig relative to its real size

    // ---- test seams -----------------------------------------------------------------
    // Where the scene parameters come from; empty means the bridge's sceneParams(). Lets a
    // test change fields no parameter reaches (the bus layout's inputs and outputs).
    std::function<Params()> sceneSource;
    int solves = 0;  // scenes solved by resolve and stepMorph
    int renders = 0; // scenes painted (paintScene runs)

    // ---- operations -----------------------------------------------------------------
    // Re-solves when the scene parameters changed, starting a morph when the change came
    // with a preset load or A/B flip; with force it solves and never morphs.
    void resolve (bool force);
    void stepMorph();
    Params morphNow() const;
    // The hover or drag tip for a kind, from the scene being painted.
    juce::String tipFor (Kind kind, bool dragging) const;
    juce::String lengthText (double metres) const;
    // morphFrame while a morph is painted, else frame: what labels and tips describe.
    const model::SceneFrame& settledFrame() const { return paintingMorph ? morphFrame : frame; }

    // Painting: one frame of the scene, through the camera fitted to the component.
    void paintScene (juce::Graphics& g);
    void updateCamera();
    // A scene point (across, depth from the far wall, height) in view coordinates.
    model::Vec3 toView (const qv::rvb::room::design::a1::Point& scenePoint) const;
    juce::Point<float> screenOf (const model::Vec3& viewPoint) const;
    void drawEdges (juce::Graphics& g, juce::Colour colour) const;
    // Brings the panel state up to date, rebuilds the light map and the surface image when their
    // keys changed, and draws the image (clipped by the caller to the front opening).
    void drawSurfaces (juce::Graphics& g, const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale,
                       int material);
    // Returns whether the surface image was rendered anew; rowDone as in render::SurfaceInputs.
    bool updateSurfaces (const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale, int material,
                         const std::function<void (int, const std::uint32_t*)>& rowDone = {});
    // The surfaces and the lens overlay drawn at once, inside the integer clip rectangle `opening`
    // over the opaque `background`; false (nothing drawn) where that could change a pixel.
    bool drawComposedRoom (juce::Graphics& g, juce::Rectangle<int> opening, juce::Colour background,
                           const qv::rvb::room::design::a1::Dims& dims, float w, float h, double scale, int material);
    void drawObjects (juce::Graphics& g, const Palette& palette);
    // The rigs, drawn in depth order by drawObjects; each appends its hit record.
    void drawListener (juce::Graphics& g, const Palette& palette, const model::Vec3& position);
    void drawSource (juce::Graphics& g, const Palette& palette, const model::Vec3& position, int side, bool single);
    void drawHeightHandle (juce::Graphics& g, const Palette& palette, juce::Point<float> at) const;
    // Where every part of the listener rig goes for the current scene and camera.
    rig::ListenerLayout listenerLayout (const model::Vec3& position) const;

    // The rig drawing kit, in view coordinates through the camera.
    juce::Colour litRig (const Finish& finish, const model::Vec3& normal, const model::Vec3& toViewer) const;
    // A lit cylinder from a to b; caps bit 0 closes the end at a, bit 1 the end at b.
    void solid (juce::Graphics& g, const model::Vec3& a, const model::Vec3& b, double radius, const Finish& finish,
                int caps, const juce::Image* texture) const;
    rig::SolidShading solidShading (const model::Vec3& a, const model::Vec3& b, double radius, const Finish& finish,
                                    int caps) const;
    // A soft disc on the floor centred on (x, 0, z).
    void shadow (juce::Graphics& g, double x, double z, double radius, float opacity) const;
    // Where that disc lands on the screen; none when it would be under 1 point wide.
    std::optional<juce::Rectangle<float>> shadowBounds (double x, double z, double radius) const;
    // A tapered soft shadow on the floor from a to b, half widths wA and wB, strengths alphaA and alphaB.
    void shadowStrip (juce::Graphics& g, const model::Vec3& a, const model::Vec3& b, double wA, double wB,
                      float alphaA, float alphaB) const;
    void quad3 (juce::Path& path, const model::Vec3& p1, const model::Vec3& p2, const model::Vec3& p3,
                const model::Vec3& p4) const;
    // A cable along view points, as thick as pixelsPerMetre makes it at the rig.
    void drawCable (juce::Graphics& g, const std::vector<model::Vec3>& route, double pixelsPerMetre) const;
    void stepFades();
    const juce::Image& lensOverlay (float w, float h, float scale);
    void drawRays (juce::Graphics& g, const Palette& palette) const;
    void drawDimensionLabels (juce::Graphics& g, const Palette& palette) const;
    void label (juce::Graphics& g, const Palette& palette, const juce::String& text, float x, float y,
                bool highlighted) const;
    // The dimension labels the pointer shows now, centred on their points.
    struct DimensionLabel
    {
        juce::String text;
        juce::Point<float> at;
        bool highlighted = false;
    };
    std::vector<DimensionLabel> dimensionLabels() const;
    // The plate of a label centred on (x, y).
    static juce::Rectangle<float> labelBox (const juce::String& text, float x, float y);
    // Where the first-use hint's text is drawn; empty while it is hidden or yields to a
    // dimension label or the typed entry that it would run into.
    juce::Rectangle<float> hintBox() const;
    void drawCaptions (juce::Graphics& g, const Palette& palette, float w, float h) const;
    // "W × D × H" of the settled room, in the view's units.
    juce::String sizeReadout() const;
    void drawTip (juce::Graphics& g, const Palette& palette, float w, float h) const;

    // ---- editing ----------------------------------------------------------------------
    // The parameters a kind edits: a position's three axes, or one size; none for none and the
    // locked source.
    static std::vector<juce::String> idsFor (Kind kind);
    // Room size limits in metres; the least height is the parameter's single-precision 2.1.
    static constexpr double kMinWidth = 2.0, kMaxWidth = 20.0, kMinHeight = 2.0999999046325684, kMaxHeight = 10.0,
                            kMinDepth = 2.0, kMaxDepth = 25.0;
    // Below lo gives lo, else at most hi; NaN gives lo, so it never reaches a parameter.
    static double limitSize (double v, double lo, double hi);
    // Writes a listener or source scene point as parameters, only the axes whose normalised
    // value moved, so a move along one axis leaves the others untouched. No gesture of its own.
    void setNorm (bool listener, const std::array<double, 3>& scenePoint);
    void markHintSeen();

    // Picking and dragging. The anchors hold one value, or view x and z for the listener and
    // the source: dragLast the last measured value, dragTarget the accumulated target, which is
    // unclamped for the width, height and positions, so pulling past a limit and back first
    // makes up the excess.
    Kind hitTest (juce::Point<float> p) const;
    void dragTo (juce::Point<float> p, bool fine);
    void placeOnFloor (juce::Point<float> p);
    double dragPlane = 0.0; // the view z plane the pointer's ray is cut with
    std::array<double, 2> dragLast {}, dragTarget {};
    bool floorPress = false, dragMoved = false;
    std::unique_ptr<RoomBridge::Gesture> gesture; // open from press to release

    // The typed size entry, a child of the view.
    void openEntry (Kind kind, juce::Point<float> at);
    void closeEntry();
    bool commitEntry();
    std::unique_ptr<juce::TextEditor> entry;
    Kind entryKind = Kind::none;
    // Closed entries waiting for their deletion, which runs once the callback that closed them
    // has returned; the view's destruction deletes them at once.
    std::vector<std::unique_ptr<juce::TextEditor>> closedEntries;

    // The seven keyboard targets in focus order: listener, listenerZ, source, sourceZ, wallR,
    // ceil, depth. Null until the targets are built.
    std::array<juce::Component*, 7> keyTargets {};
    // The target of a kind (wallL counting as wallR) takes the keyboard focus when it is showing.
    void focusKeyboardTarget (Kind kind);
};
} // namespace qv::room::ui
