#pragma once
// The equaliser overlay's private state, shared by its component, editing and drawing files.

#include "qv/editor/EqChips.h"
#include "qv/editor/EqLevelRange.h"
#include "qv/editor/EqOverlay.h"
#include "qv/editor/EqPlotMap.h"
#include "qv/editor/EqResponse.h"
#include "qv/editor/EqAnalyserView.h"
#include "qv/editor/RoomBridge.h"

#include "EqAnalyserTrail.h"

#include <array>
#include <map>
#include <tuple>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace qv::room::ui
{
struct Palette;

namespace eq
{
    // What a point of the overlay is over.
    enum class HitKind : int { none = 0, plot, node, bypassIcon, deleteIcon, typeRow, slopeRow, pennant };

    struct HitInfo
    {
        HitKind kind = HitKind::none;
        int band = -1;
        bool operator== (const HitInfo&) const = default;
    };

    // The heads-up panel beside a node: body, pointer, icon rail and text rows.
    struct PennantGeom
    {
        enum class RowKind : int { frequency = 0, gain, q, slope, type };
        struct Row
        {
            RowKind kind;
            juce::String text;
            juce::Rectangle<float> area;
        };

        bool visible = false;
        bool flipped = false;
        juce::Rectangle<float> box;
        juce::Point<float> anchor;
        juce::Path outline;
        float railX = 0, textRight = 0, bypassIconY = 0, deleteIconY = 0;
        std::vector<Row> rows;

        const Row* row (RowKind k) const
        {
            for (const auto& r : rows)
                if (r.kind == k)
                    return &r;
            return nullptr;
        }
    };
} // namespace eq

struct EqOverlay::Impl
{
    enum Field : int { on = 0, type, freq, gain, q, slope, bypass };
    enum DragKind : int { noDrag = 0, nodeDrag = 1, createPending = 2, createCancelled = 3 };

    // The HUD's drop shadow, blurred once per outline and drawing scale rather than per frame.
    struct ShadowCache
    {
        static constexpr int kRadius = 14;
        static constexpr juce::Point<int> kOffset { 0, 5 };

        void draw (juce::Graphics& g, const juce::Path& outline);
        // What the outline and its shadow can cover.
        static juce::Rectangle<int> reach (const juce::Path& outline);

        juce::Path shape;
        float scale = 0.0f;
        juce::Image image;
        juce::Rectangle<int> area;
    };

    // What the curves' outlines were built from.
    struct CurveKey
    {
        int responseVersion = -1;
        juce::Rectangle<float> plot;
        float topDb = 0.0f;
        double sampleRate = 0.0;
        int selected = -2;
        bool eqOn = false;
        bool operator== (const CurveKey&) const = default;
    };

    // The curves as filled outlines, ready to paint.
    struct CurveShapes
    {
        CurveKey key;
        std::vector<juce::Path> restingBands; // one outline each: overlaps add up as separate strokes
        juce::Path selectedFill, sumGlowWide, sumGlow, sumLine;
        bool hasSelectedFill = false;
        float zeroY = 0.0f, extremeY = 0.0f;
    };

    struct SpectrumTimer final : juce::Timer
    {
        std::function<void()> onTick;
        void timerCallback() override
        {
            if (onTick)
                onTick();
        }
    };

    Impl (EqOverlay& owner, RoomBridge& bridge, Clock clock);

    double now() const { return clock ? clock() : juce::Time::getMillisecondCounterHiRes(); }

    // Model (band copies, curves, range).
    eq::Band readBand (int band) const;
    bool pull();
    bool stepRange (bool immediate);
    juce::Point<float> nodeOf (int band) const;
    bool isOn (int band) const { return band >= 0 && band < eq::kBands && bands[static_cast<size_t> (band)].on; }
    const eq::Band& band (int b) const { return bands[static_cast<size_t> (b)]; }
    double topHz() const { return map.topHz(); }

    // Component side.
    eq::PennantGeom pennant();
    eq::HitInfo hitAt (juce::Point<float> p);
    int nearestNode (juce::Point<float> p) const;
    void setHover (eq::HitInfo hit);
    void evaluateHud (bool markActivity);
    void tickSpectrum (double seconds);
    juce::String bandText (int band) const;
    void notifyA11y();
    void select (int band);
    void endDrag();

    // Editing.
    void write (int band, std::initializer_list<std::pair<Field, double>> values);
    void nudge (int band, Field field, double value);
    void afterWrite();
    void createAt (juce::Point<float> p);
    void resetGain (int band);
    void toggleBypass (int band);
    void deleteBand (int band);
    void chooseType (int band);
    void cycleSlope (int band);
    void cycleRange();
    void togglePower();
    void markActivity() { lastActivityMs = now(); }

    // Text widths in the overlay's fonts, measured once per text: shaping is costly and the
    // HUD's geometry is rebuilt for every hit test and paint.
    float textWidth (const juce::String& text, float height, bool extraBold);

    // Drawing.
    void paintGrid (juce::Graphics&, const Palette&);
    void buildCurveShapes();
    void paintCurves (juce::Graphics&, const Palette&);
    void paintNodes (juce::Graphics&, const Palette&);
    void paintPennantBody (juce::Graphics&, const Palette&, const eq::PennantGeom&);
    void paintFocus (juce::Graphics&);
    void paintHelpAndHint (juce::Graphics&, const Palette&, const eq::PennantGeom&);

    EqOverlay& owner;
    RoomBridge& bridge;
    Clock clock;
    juce::RangedAudioParameter* eqOnParam = nullptr;
    std::array<std::array<juce::String, 7>, eq::kBands> ids;
    std::array<std::array<juce::RangedAudioParameter*, 7>, eq::kBands> params {};

    eq::Bands bands {};
    bool eqOn = true;
    double sampleRate = 48000.0;
    eq::Response response;
    int responseVersion = 0; // advanced whenever the curves are recomputed
    CurveShapes curveShapes;
    int selected = -1;
    eq::HitInfo hover;
    qv::ui::model::CoordMap map;
    eq::LevelRange range;
    bool reducedMotion = false;
    bool pennantFlipped = false;

    EqSpectrum spectrum;
    SpectrumTimer spectrumTimer;
    float lastSpectrumTop = -1.0f;
    eq::SpectrumTrail spectrumTrail, spectrumNow; // as last repainted; scratch for the tick
    juce::RectangleList<int> lastSpectrumRepaint;
    ShadowCache hudShadow;

    struct Drag
    {
        DragKind kind = noDrag;
        int band = -1;
        juce::Point<float> press, grab;
        double startFreq = 1000.0, startGain = 0.0;
        std::unique_ptr<RoomBridge::Gesture> gesture;
    } drag;

    int createdBand = -1;
    double createdMs = -1e9;
    bool acted = false;
    bool keyboardUsed = false;
    juce::String hint;
    juce::Point<float> hintAt;
    double hintEndMs = 0.0;
    double lastActivityMs = 0.0;
    float hudAlpha = 1.0f;
    int hudBand = -1;
    int lastSelectionSeen = -2;
    juce::String spoken;
    bool bypassed = false;
    // Advanced whenever a pending type menu's answer must be dropped.
    int menuGeneration = 0;

    std::map<std::tuple<juce::String, float, bool>, float> textWidths;
    juce::GlyphArrangement helpLine; // shaped once
    float helpWidth = 0.0f;

    eq::PowerChip powerChip;
    eq::RangeChip rangeChip;
};
} // namespace qv::room::ui
