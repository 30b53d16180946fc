/*
 * Turns captured audio into smoothed, peak-held spectra for display. The audio thread pushes
 * blocks into one capture queue per stream. processPending drains the queues into per-channel ring
 * histories, runs one windowed FFT per quarter-transform hop for each selected content (left/right
 * or mid/side), and smooths the result into slots. buildAndPublishFrame then maps the slots onto
 * the display frequencies in dB, with optional tilt, and copies the frame under its own lock for
 * getLatestFrame. Nothing is computed until prepare has set a positive rate.
 */
#include "qv/plugin/AnalysisEngine.h"

#include <cmath>

namespace qv::analysis
{
namespace
{
    // Transforms of 4096, 16384 and 32768 points; indexFor picks one from the settings.
    constexpr int kOrders[] = { 12, 14, 15 };
    constexpr int kMaxFftSize = 1 << 15;
    constexpr int kMaxBins = (1 << 14) + 1; // bins of the default 16384-point transform
    // Slots per stream, indexed by the Content value.
    constexpr int kContents = 4;
    // Auto-gain relies on this order matching kOrders[0], so it uses ffts[0] and windows[0].
    constexpr int kAutoGainOrder = 12;

    // A ring of the latest kHistoryLength samples. filled counts real samples up to the length;
    // pending counts samples that hops have not consumed yet, capped at kMaxPending.
    struct ChannelHistory
    {
        std::vector<float> ring = std::vector<float> (AnalysisEngine::kHistoryLength, 0.0f);
        int writePos = 0;
        int filled = 0;
        int pending = 0;

        void reset()
        {
            std::fill (ring.begin(), ring.end(), 0.0f);
            writePos = filled = pending = 0;
        }

        void append (const float* x, int n)
        {
            constexpr int length = AnalysisEngine::kHistoryLength;
            const int kept = std::min (n, length); // older samples would be overwritten anyway
            x += n - kept;
            // The copy is split: first up to the end of the ring, then the rest from the start.
            // For length 8, writePos 6 and kept 4, samples go to 6..7 and 0..1, and writePos
            // becomes 2.
            const int first = std::min (kept, length - writePos);
            std::copy (x, x + first, ring.begin() + writePos);
            std::copy (x + first, x + kept, ring.begin());
            writePos = (writePos + kept) % length;
            // filled and pending count all n samples, including those skipped above.
            filled = std::min (filled + n, length);
            pending = std::min (pending + n, AnalysisEngine::kMaxPending);
        }

        // The newest n samples in time order.
        void copyNewest (float* out, int n) const
        {
            constexpr int length = AnalysisEngine::kHistoryLength;
            // n must not exceed the ring length; adding length keeps the start non-negative before
            // the modulo.
            const int start = (writePos - n + length) % length;
            const int first = std::min (n, length - start);
            std::copy (ring.begin() + start, ring.begin() + start + first, out);
            std::copy (ring.begin(), ring.begin() + (n - first), out + first);
        }
    };

    // Smoothed and peak-held power of one stream and content, linear (a full-scale sine
    // reads about 1). Sized for the largest transform.
    struct SpectrumSlot
    {
        std::vector<float> level = std::vector<float> (kMaxFftSize / 2 + 1, 0.0f);
        std::vector<float> peak = std::vector<float> (kMaxFftSize / 2 + 1, 0.0f);
        int fftSize = 0;
        // Stays false until the first hop, which sets level and peak directly instead of smoothing
        // them.
        bool valid = false;

        void reset()
        {
            std::fill (level.begin(), level.end(), 0.0f);
            std::fill (peak.begin(), peak.end(), 0.0f);
            fftSize = 0;
            valid = false;
        }
    };

    // Tilt in dB per octave for settings 1 to 3; any other value gives none.
    float tiltSlope (int tilt)
    {
        switch (tilt)
        {
            case 1: return 3.0f;
            case 2: return 4.5f;
            case 3: return 6.0f;
            default: return 0.0f;
        }
    }
} // namespace

struct AnalysisEngine::Impl
{
    // A Hann window is computed once for each transform size.
    Impl()
    {
        for (int i = 0; i < kNumStreams; ++i)
            fifos.push_back (std::make_unique<CaptureFifo> (2, kQueueCapacity));
        for (size_t i = 0; i < 3; ++i)
        {
            ffts[i] = std::make_unique<juce::dsp::FFT> (kOrders[i]);
            const int n = 1 << kOrders[i];
            windows[i].resize (static_cast<size_t> (n));
            for (int k = 0; k < n; ++k)
                windows[i][static_cast<size_t> (k)] =
                    (1.0f - std::cos (2.0f * juce::MathConstants<float>::pi * static_cast<float> (k) / static_cast<float> (n - 1)))
                    * 0.5f;
        }
    }

    // Guards everything below except the queues' producer side, the settings and the
    // published frame. Taken by prepare and processPending, never by the audio thread.
    std::mutex workMutex;
    std::vector<std::unique_ptr<CaptureFifo>> fifos;
    std::array<std::array<ChannelHistory, 2>, kNumStreams> histories;
    std::array<std::array<SpectrumSlot, kContents>, kNumStreams> slots;
    std::array<std::unique_ptr<juce::dsp::FFT>, 3> ffts;
    std::array<std::vector<float>, 3> windows;
    std::vector<float> fftBuffer = std::vector<float> (2 * kMaxFftSize, 0.0f);
    std::vector<float> scratchLeft = std::vector<float> (kHistoryLength, 0.0f);
    std::vector<float> scratchRight = std::vector<float> (kHistoryLength, 0.0f);
    std::vector<float> mixLevel = std::vector<float> (kMaxFftSize / 2 + 1, 0.0f);
    std::vector<float> mixPeak = std::vector<float> (kMaxFftSize / 2 + 1, 0.0f);
    DisplayFrame building;
    double sampleRate = 0.0;
    std::array<float, kDisplayPoints> frequencies {};

    mutable std::mutex settingsMutex;
    AnalyzerSettings currentSettings;

    mutable std::mutex frameMutex;
    DisplayFrame latestFrame;
    bool hasFrame = false;
    uint64_t frameCounter = 0;

    AnalyzerSettings copySettings() const
    {
        const std::scoped_lock lock (settingsMutex);
        return currentSettings;
    }

    // 0 selects the 4096-point transform, 2 the 32768-point one, and any other value the
    // 16384-point one.
    static size_t indexFor (int fftSize) { return fftSize == 0 ? 0 : fftSize == 2 ? 2 : 1; }

    // Each read takes at most kHistoryLength frames and appends them to both channels, so left and
    // right stay in step.
    void drain()
    {
        for (size_t s = 0; s < kNumStreams; ++s)
            while (fifos[s]->ready() > 0)
            {
                const int n = fifos[s]->read (scratchLeft.data(), scratchRight.data(), kHistoryLength);
                histories[s][0].append (scratchLeft.data(), n);
                histories[s][1].append (scratchRight.data(), n);
            }
    }

    void doHop (size_t stream, Content content, size_t fftIndex, double smoothingSeconds, double hopSeconds,
                double rangeDb)
    {
        const int n = 1 << kOrders[fftIndex];
        auto& h = histories[stream];
        float* x = fftBuffer.data();
        switch (content)
        {
            case Content::left: h[0].copyNewest (x, n); break;
            case Content::right: h[1].copyNewest (x, n); break;
            case Content::mid:
            case Content::side:
            {
                h[0].copyNewest (scratchLeft.data(), n);
                h[1].copyNewest (scratchRight.data(), n);
                // Mid is (L+R)/2 and side is (L-R)/2.
                const float sign = content == Content::mid ? 1.0f : -1.0f;
                for (int i = 0; i < n; ++i)
                    x[i] = (scratchLeft[static_cast<size_t> (i)] + sign * scratchRight[static_cast<size_t> (i)]) * 0.5f;
                break;
            }
        }
        const auto& w = windows[fftIndex];
        for (int i = 0; i < n; ++i)
            x[i] *= w[static_cast<size_t> (i)];
        // The transform works in place on 2n floats, so the upper half is zeroed first.
        std::fill (x + n, x + 2 * n, 0.0f);
        ffts[fftIndex]->performRealOnlyForwardTransform (x, true);

        const double smoothing = std::max (smoothingSeconds, 1e-3);
        // Rises follow a time constant of the smoothing time capped at 10 ms, so level follows a
        // rising signal quickly.
        const auto a = static_cast<float> (std::exp (-hopSeconds / std::min (smoothing, 0.01)));
        // The largest fall in dB per hop. At 16384 points and 48 kHz a hop is 4096 samples, about
        // 0.0853 s. With rangeDb 90 and smoothing 1 s: 0.0853*90/3.6 ≈ 2.13 dB per hop.
        const double fall = hopSeconds * rangeDb / (smoothing * 4.0 * 0.9);
        // The factor 2/n gives a one-sided magnitude and the factor 2 undoes the Hann window's
        // mean of one half.
        const float scale = 4.0f / static_cast<float> (n);
        // The fall in dB as one gain: the same result without a logarithm per bin.
        const auto fallGain = static_cast<float> (std::pow (10.0, -fall / 10.0));

        auto& slot = slots[stream][static_cast<size_t> (content)];
        float* level = slot.level.data();
        float* peak = slot.peak.data();
        for (int i = 0; i <= n / 2; ++i)
        {
            const float re = x[2 * i];
            const float im = x[2 * i + 1];
            // The floor keeps later logarithms finite: the power never drops below 1e-18.
            const float m = std::max (std::sqrt (re * re + im * im) * scale, 1e-9f);
            const float p = m * m;
            if (! slot.valid)
                level[i] = p;
            else if (p > level[i])
                level[i] += (p - level[i]) * (1.0f - a);
            else // falls by at most `fall` dB, but not below the new power
                level[i] = std::max (std::max (level[i], 1e-18f) * fallGain, p);
            // The peak holds the largest power seen until resetPeaks or prepare.
            peak[i] = slot.valid ? std::max (peak[i], p) : p;
        }
        slot.fftSize = n;
        slot.valid = true;
    }

    void buildAndPublishFrame()
    {
        const auto s = copySettings();
        struct Planned
        {
            size_t stream;
            int channel;
            const SpectrumSlot* first;
            const SpectrumSlot* second; // combined traces only
        };
        // Combined mode plans one trace per source from slots 0 and 1; the other modes plan two
        // traces per source, one for each content.
        std::array<Planned, kMaxTraces> plan {};
        int planned = 0;
        Source sources[2];
        const int numSources = sourcesFor (s.source, sources);
        Content contents[2];
        contentsFor (s.channels, contents);
        for (int i = 0; i < numSources; ++i)
        {
            const auto stream = static_cast<size_t> (sources[i]);
            if (s.channels == ChannelMode::combined)
                plan[static_cast<size_t> (planned++)] = { stream, 0, &slots[stream][0], &slots[stream][1] };
            else
                for (int c = 0; c < 2; ++c)
                    plan[static_cast<size_t> (planned++)] = { stream, c, &slots[stream][static_cast<size_t> (contents[c])], nullptr };
        }

        bool any = false;
        for (int i = 0; i < planned; ++i)
            any = any || plan[static_cast<size_t> (i)].first->valid;
        // With no valid slot planned, the previously published frame stays.
        if (! any)
            return;

        auto& f = building;
        f = DisplayFrame {};
        f.sampleRate = sampleRate;
        f.settings = s;
        f.frequencies = frequencies;
        const float slope = tiltSlope (s.tilt);

        for (int i = 0; i < planned; ++i)
        {
            const auto& t = plan[static_cast<size_t> (i)];
            if (! t.first->valid)
                continue;
            const int n = t.first->fftSize;
            const int bins = n / 2 + 1;
            const double binWidth = sampleRate / n;
            const float* level = t.first->level.data();
            const float* peak = t.first->peak.data();
            // Combined traces average the powers of both slots bin by bin when the second slot is
            // valid; otherwise the first slot is used alone.
            if (t.second != nullptr && t.second->valid)
            {
                for (int b = 0; b < bins; ++b)
                {
                    mixLevel[static_cast<size_t> (b)] = (t.first->level[static_cast<size_t> (b)] + t.second->level[static_cast<size_t> (b)]) * 0.5f;
                    mixPeak[static_cast<size_t> (b)] = (t.first->peak[static_cast<size_t> (b)] + t.second->peak[static_cast<size_t> (b)]) * 0.5f;
                }
                level = mixLevel.data();
                peak = mixPeak.data();
            }

            const auto slot = static_cast<size_t> (f.traceCount);
            for (size_t k = 0; k < kDisplayPoints; ++k)
            {
                const double fk = frequencies[k];
                // Each display point gathers the bins between the geometric midpoints to its
                // neighbours; the end points use their own frequency as the outer edge.
                const double lo = k == 0 ? fk : std::sqrt (static_cast<double> (frequencies[k - 1]) * fk);
                const double hi = k == kDisplayPoints - 1 ? fk : std::sqrt (fk * frequencies[k + 1]);
                // The tilt is zero at 1 kHz. With slope 3, a point at 4 kHz gains 6 dB and one at
                // 250 Hz loses 6 dB.
                const float tilt = slope * (std::log2 (std::max (static_cast<float> (fk), 1.0f)) - std::log2 (1000.0f));
                f.levelDb[slot][k] = 10.0f * std::log10 (std::max (aggregateBinPower (level, bins, binWidth, lo, hi, fk), 1e-18f)) + tilt;
                f.peakDb[slot][k] = 10.0f * std::log10 (std::max (aggregateBinPower (peak, bins, binWidth, lo, hi, fk), 1e-18f)) + tilt;
            }
            f.traces[slot] = { static_cast<int32_t> (t.stream), t.channel };
            ++f.traceCount;
        }
        if (f.traceCount == 0)
            return;

        // Only the copy into latestFrame happens under frameMutex, so readers wait just for that
        // copy.
        const std::scoped_lock lock (frameMutex);
        f.sequence = ++frameCounter;
        latestFrame = f;
        hasFrame = true;
    }
};

AnalysisEngine::AnalysisEngine() : impl (std::make_unique<Impl>()) {}

AnalysisEngine::~AnalysisEngine() = default;

// Resets every queue, history and slot, then clears the published frame; the block size argument
// is unused.
void AnalysisEngine::prepare (double sampleRate, int)
{
    auto& d = *impl;
    const std::scoped_lock work (d.workMutex);
    d.sampleRate = sampleRate;
    d.frequencies = displayFrequencies (sampleRate);
    for (size_t s = 0; s < kNumStreams; ++s)
    {
        d.fifos[s]->reset();
        for (auto& h : d.histories[s])
            h.reset();
        for (auto& slot : d.slots[s])
            slot.reset();
    }
    // frameMutex is taken while workMutex is held, the same order as in processPending.
    const std::scoped_lock frame (d.frameMutex);
    d.hasFrame = false;
    d.frameCounter = 0;
    d.latestFrame = DisplayFrame {};
}

void AnalysisEngine::pushBlock (Source source, const float* const* channels, int numChannels, int numSamples) noexcept
{
    const auto s = static_cast<size_t> (source);
    // Returns without pushing when capture is off or the stream is out of range; the engine takes
    // no lock on this path.
    if (! capturing.load (std::memory_order_relaxed) || s >= kNumStreams)
        return;
    impl->fifos[s]->push (channels, numChannels, numSamples);
}

void AnalysisEngine::processPending (int maxHops)
{
    auto& d = *impl;
    const std::scoped_lock work (d.workMutex);
    if (d.sampleRate <= 0.0)
        return;
    const auto s = d.copySettings();
    d.drain();
    // While frozen the queues are still drained so the histories stay current, but no hop runs and
    // the last frame remains.
    if (s.frozen)
        return;

    const size_t fftIndex = Impl::indexFor (s.fftSize);
    const int n = 1 << kOrders[fftIndex];
    // A hop is a quarter of the transform, so successive transforms overlap by 75%.
    const int hop = n / 4;
    const double hopSeconds = hop / d.sampleRate;
    Source sources[2];
    const int numSources = sourcesFor (s.source, sources);
    Content contents[2];
    contentsFor (s.channels, contents);

    int hops = 0;
    bool ran = false;
    for (int i = 0; i < numSources; ++i)
    {
        const auto stream = static_cast<size_t> (sources[i]);
        auto& left = d.histories[stream][0];
        auto& right = d.histories[stream][1];
        // maxHops is a total across all sources, so a busy first source can leave the second one
        // for the next call.
        if (left.pending < hop || hops >= maxHops)
            continue;
        while (left.pending >= hop && hops < maxHops)
        {
            // Until the history holds a full transform, hops are counted off but no spectrum is
            // made.
            if (left.filled >= n)
            {
                for (const auto c : contents)
                    d.doHop (stream, c, fftIndex, s.smoothingSeconds, hopSeconds, s.rangeDb);
                ran = true;
            }
            left.pending -= hop;
            // drain appends equal counts to both channels, so right copies left's pending count.
            right.pending = left.pending;
            ++hops;
        }
        // Falling behind: whole hops beyond the limit are dropped, so the next frame
        // shows the newest samples instead of catching up.
        if (left.pending >= hop)
        {
            // For example, with hop 4096 and 9000 samples still pending after the limit, 8192 are
            // dropped and 808 are kept.
            left.pending %= hop;
            right.pending = left.pending;
        }
    }
    // A frame is built only when some hop ran in this call.
    if (ran)
        d.buildAndPublishFrame();
}

bool AnalysisEngine::getLatestFrame (DisplayFrame& out) const
{
    const std::scoped_lock lock (impl->frameMutex);
    // out is left untouched when no frame exists yet.
    if (impl->hasFrame)
        out = impl->latestFrame;
    return impl->hasFrame;
}

void AnalysisEngine::setSettings (const AnalyzerSettings& s)
{
    const std::scoped_lock lock (impl->settingsMutex);
    impl->currentSettings = s;
}

AnalyzerSettings AnalysisEngine::settings() const { return impl->copySettings(); }

void AnalysisEngine::resetPeaks()
{
    const std::scoped_lock work (impl->workMutex);
    // Peaks restart from the current smoothed level; slots that are not valid keep their zeros.
    for (auto& stream : impl->slots)
        for (auto& slot : stream)
            if (slot.valid)
                slot.peak = slot.level;
}

// Adds up the queues' drop counts without taking any of the engine's locks.
uint64_t AnalysisEngine::droppedBlocks() const noexcept
{
    uint64_t total = 0;
    for (const auto& f : impl->fifos)
        total += f->dropped();
    return total;
}

// Always uses stream 0, mixed to mid, with a 4096-point transform and no smoothing. The caller's
// arrays need 2049 entries. count stays 0 until the engine is prepared and both channels hold 4096
// samples.
void AnalysisEngine::computeAutoGainSpectrum (float* frequencies, float* powers, int& count)
{
    auto& d = *impl;
    const std::scoped_lock work (d.workMutex);
    constexpr int n = 1 << kAutoGainOrder;
    count = 0;
    if (d.sampleRate <= 0.0 || d.histories[0][0].filled < n || d.histories[0][1].filled < n)
        return;
    d.histories[0][0].copyNewest (d.scratchLeft.data(), n);
    d.histories[0][1].copyNewest (d.scratchRight.data(), n);
    float* x = d.fftBuffer.data();
    for (size_t i = 0; i < n; ++i)
        x[i] = (d.scratchLeft[i] + d.scratchRight[i]) * 0.5f * d.windows[0][i];
    std::fill (x + n, x + 2 * n, 0.0f);
    d.ffts[0]->performRealOnlyForwardTransform (x, true);
    for (int i = 0; i <= n / 2; ++i)
    {
        const float m = std::max (std::hypot (x[2 * i], x[2 * i + 1]) * 4.0f / n, 1e-9f);
        powers[i] = m * m;
        // Bin i lies at i * rate / n; at 48 kHz, bin 1 is about 11.7 Hz.
        frequencies[i] = static_cast<float> (i * d.sampleRate / n);
    }
    count = n / 2 + 1;
}

// Writes one or two streams into out and returns how many. Any selection not listed here falls to
// postEq.
int AnalysisEngine::sourcesFor (SourceSelect select, Source* out)
{
    switch (select)
    {
        case SourceSelect::preEq: out[0] = Source::preEq; return 1;
        case SourceSelect::both:
            out[0] = Source::preEq;
            out[1] = Source::postEq;
            return 2;
        case SourceSelect::spare: out[0] = Source::spare; return 1;
        case SourceSelect::postEq:
        default: out[0] = Source::postEq; return 1;
    }
}

void AnalysisEngine::contentsFor (ChannelMode mode, Content* out)
{
    // Mid/side mode yields mid and side; every other mode yields left and right.
    const bool midSide = mode == ChannelMode::midSide;
    out[0] = midSide ? Content::mid : Content::left;
    out[1] = midSide ? Content::side : Content::right;
}
} // namespace qv::analysis
