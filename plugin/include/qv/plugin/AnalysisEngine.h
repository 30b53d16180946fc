#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The spectrum analyser of the wet signal. The audio thread only copies blocks into
// lock-free queues; the message thread drains them, runs the transforms and publishes one
// plain frame for the display.
namespace qv::analysis
{
enum class Source : int32_t
{
    preEq = 0, // wet signal after the room tone, before the user equaliser
    postEq = 1, // after the user equaliser
    spare = 2, // a third stream that nothing feeds
};

enum class SourceSelect : int32_t
{
    preEq = 0,
    postEq = 1,
    both = 2,
    spare = 3,
};

enum class ChannelMode : int32_t
{
    combined = 0, // one trace per stream: the mean of the left and right power spectra
    leftRight = 1,
    midSide = 2,
};

struct AnalyzerSettings
{
    int32_t fftSize = 1; // 0: 4096, 1: 16384, 2: 32768 points
    SourceSelect source = SourceSelect::both;
    ChannelMode channels = ChannelMode::combined;
    int32_t tilt = 0; // 1: 3, 2: 4.5, 3: 6 dB per octave, else none
    double smoothingSeconds = 0.25;
    bool frozen = false;
    double rangeDb = 90.0; // sets the fall rate of the level
};

inline constexpr int kDisplayPoints = 512;
inline constexpr int kMaxTraces = 4;

struct DisplayFrame
{
    struct Trace
    {
        int32_t source = 1;
        int32_t channel = 0; // 0: combined, left or mid; 1: right or side
    };

    uint64_t sequence = 0; // 1 for the first frame after a prepare
    double sampleRate = 0.0;
    AnalyzerSettings settings;
    int32_t traceCount = 0;
    std::array<Trace, kMaxTraces> traces {};
    std::array<float, kDisplayPoints> frequencies {};
    std::array<std::array<float, kDisplayPoints>, kMaxTraces> levelDb {};
    std::array<std::array<float, kDisplayPoints>, kMaxTraces> peakDb {};
};

// One stream's single-producer, single-consumer queue of stereo samples. A block that does
// not fit is dropped whole and counted, never split.
class CaptureFifo
{
public:
    CaptureFifo (int numChannels, int capacity);

    // Empties the queue and the drop count. Not concurrent with push or read.
    void reset();

    // Producer side (audio thread): copies n samples of each channel or drops the block.
    bool push (const float* const* channels, int numChannels, int numSamples) noexcept;

    // Consumer side: moves up to n queued samples of both channels out.
    int read (float* left, float* right, int maxSamples) noexcept;
    int ready() const noexcept { return fifo.getNumReady(); }

    uint64_t dropped() const noexcept { return droppedBlocks.load (std::memory_order_relaxed); }
    int capacity() const noexcept { return capacitySamples; }

private:
    juce::AbstractFifo fifo;
    std::vector<std::vector<float>> buffers;
    std::atomic<uint64_t> droppedBlocks { 0 };
    int capacitySamples;
};

class AnalysisEngine
{
public:
    enum class Content : int32_t
    {
        left = 0,
        right = 1,
        mid = 2,
        side = 3,
    };

    static constexpr int kNumStreams = 3;
    static constexpr int kQueueCapacity = 131072;
    static constexpr int kHistoryLength = 32768;
    static constexpr int kMaxPending = 40000000;

    // Allocates every buffer; sizes never change afterwards.
    AnalysisEngine();
    ~AnalysisEngine();

    // Empties queues, histories and spectra and withdraws the published frame. Runs on the
    // thread that prepares the processor and may overlap processPending (which it waits
    // for), but not pushBlock.
    void prepare (double sampleRate, int maxBlockSize);

    // Audio thread: queues the block while capturing; never locks or allocates.
    void pushBlock (Source source, const float* const* channels, int numChannels, int numSamples) noexcept;

    // Message thread: drains the queues, runs at most maxHops hops and publishes a frame
    // when any hop ran.
    void processPending (int maxHops);

    // The last published frame; false (out untouched) until one exists after a prepare.
    bool getLatestFrame (DisplayFrame& out) const;

    void setSettings (const AnalyzerSettings& s);
    AnalyzerSettings settings() const;

    void resetPeaks();
    uint64_t droppedBlocks() const noexcept;

    // A 4096-point power spectrum of stream 0 (left and right averaged): 2049 bins, or
    // count 0 while stream 0 holds fewer than 4096 samples.
    void computeAutoGainSpectrum (float* frequencies, float* powers, int& count);

    static int sourcesFor (SourceSelect select, Source* out);
    static void contentsFor (ChannelMode mode, Content* out);

    void setCapturing (bool on) noexcept { capturing.store (on, std::memory_order_relaxed); }
    bool isCapturing() const noexcept { return capturing.load (std::memory_order_relaxed); }

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
    std::atomic<bool> capturing { false };
};

// The largest bin power inside the band [lo, hi] around a display point, or, when the band
// falls between two bins, the power interpolated in dB at f. bins = number of bins.
float aggregateBinPower (const float* power, int bins, double binWidth, double lo, double hi, double f);

// The 512 display frequencies: logarithmic from 10 Hz to min(0.475 rate, 30 kHz).
std::array<float, kDisplayPoints> displayFrequencies (double sampleRate);
} // namespace qv::analysis
