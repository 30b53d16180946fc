#pragma once
// The live spectrum of the wet signal behind the equaliser curves: pulls the analyser's
// published frames through two function objects, smooths each trace to 1/12 octave and
// animates the drawn curves with separate rise and fall times. Not a component: the overlay
// holds one, switches it with its visibility, ticks it and paints it into its plot.
// Message thread only; fixed buffers.

#include "qv/plugin/AnalysisEngine.h"
#include "qv/editor/EqPlotMap.h"
#include "qv/ui_kit/Theme.h"

#include <array>
#include <functional>

namespace qv::room::ui
{
class EqSpectrum
{
public:
    struct Feed
    {
        std::function<void (bool)> capture;                      // analyser capture on or off
        std::function<bool (qv::analysis::DisplayFrame&)> fetch; // latest frame; false before one
    };

    static constexpr int kPoints = qv::analysis::kDisplayPoints;
    static constexpr int kTraces = qv::analysis::kMaxTraces;

    struct TraceDisplay
    {
        std::array<float, kPoints> curve {};
        double attackSeconds = 0.015;
        double releaseSeconds = 0.18;
        bool valid = false;
    };

    explicit EqSpectrum (Feed feed);
    ~EqSpectrum();

    // Switches the capture with the owner's visibility; each change restarts the step timing.
    void setShowing (bool show);
    bool isShowing() const { return showing; }

    // One animation step at `nowSeconds`; true when the drawn curves moved enough to repaint.
    bool tick (double nowSeconds, bool reducedMotion);
    // The highest y paint would reach, or the plot's bottom when nothing is drawn.
    float drawnTop (const qv::ui::model::CoordMap& map) const;
    void paint (juce::Graphics& g, const qv::ui::model::CoordMap& map, const qv::ui::Theme& theme) const;

    // Whether paint draws trace `trace`, and where it puts the trace's bin `bin`.
    bool drawsTrace (int trace) const { return hasFrame && trace >= 0 && trace < traceCount() && displays[static_cast<size_t> (trace)].valid; }
    juce::Point<float> pointAt (const qv::ui::model::CoordMap& map, int trace, int bin) const
    {
        return pointOf (map, bin, displays[static_cast<size_t> (trace)].curve[static_cast<size_t> (bin)]);
    }

    const TraceDisplay& display (int trace) const { return displays[static_cast<size_t> (trace)]; }
    const std::array<float, kPoints>& target (int trace) const { return targets[static_cast<size_t> (trace)]; }

private:
    void smoothFrame();
    int traceCount() const;
    juce::Point<float> pointOf (const qv::ui::model::CoordMap& map, int bin, float levelDb) const;

    Feed feed;
    bool showing = false;
    qv::analysis::DisplayFrame frame {};
    qv::analysis::DisplayFrame incoming {};
    bool hasFrame = false;
    std::array<std::array<float, kPoints>, kTraces> targets {};
    std::array<TraceDisplay, kTraces> displays {};
    double lastTickSeconds = 0.0;

    JUCE_DECLARE_NON_COPYABLE (EqSpectrum)
};
} // namespace qv::room::ui
