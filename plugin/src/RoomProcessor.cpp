#include "qv/plugin/RoomProcessor.h"

#include "qv/plugin/AnalysisEngine.h"
#include "qv/plugin/AnalyserTap.h"
#include "qv/plugin/PeakMagnitude.h"
#include "qv/engine/CaseFor.h"
#include "qv/plugin/RoomParameters.h"
#include "qv/design/DesignTail.h"

#include <cmath>
#include <system_error>

namespace qv::room
{
namespace
{
    // Raises a meter to a block's peak; the editor takes and zeroes it by exchange.
    void raisePeak (std::atomic<float>& peak, float value) noexcept
    {
        float stored = peak.load (std::memory_order_relaxed);
        while (value > stored && ! peak.compare_exchange_weak (stored, value, std::memory_order_relaxed))
        {
        }
    }

    float blockPeak (const juce::AudioBuffer<float>& buffer, int channels, int n) noexcept
    {
        if (buffer.hasBeenCleared())
            return 0.0f;
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, largestMagnitude (buffer.getReadPointer (ch), n));
        return peak;
    }

    const char* const kBandFieldIds[] = { "on", "type", "freq_hz", "gain_db", "q", "slope_db", "bypass" };
} // namespace

RoomProcessor::RoomProcessor (EditorFactory editorFactory)
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      makeEditor (std::move (editorFactory)),
      parameterTree (*this, "PARAMETERS", createParameterLayout()),
      parameters (parameterTree.tree())
{
    bypassParameter = parameters.getParameter ("bypass");
    size_t next = 0;
    const auto take = [&] (const juce::String& id)
    {
        auto* p = parameters.getParameter (id);
        defaults[next] = p->convertFrom0to1 (p->getDefaultValue());
        values[next++] = parameters.getRawParameterValue (id);
        parameters.addParameterListener (id, &parameterStores);
        // The tree's first call of a parameter's listeners sizes its list of running calls: made
        // here, with the value unchanged, so that a host's first automation of it on the audio
        // thread allocates nothing.
        p->sendValueChangedMessageToListeners (p->getValue());
    };
    // The enum Value lists them in this order.
    static_assert (static_cast<size_t> (firstBand) == kScalarParameterIds.size());
    for (const auto* id : kScalarParameterIds)
        take (id);
    for (int band = 1; band <= 8; ++band)
        for (const auto* field : kBandFieldIds)
            take (postEqBandId (band, field));
    jassert (next == values.size());

    history = std::make_unique<EditHistory> (
        *this, EditHistory::Hooks { [this] { return captureEdit(); },
                                    [this] (const EditSnapshot& target, const EditSnapshot& reference) { applyEdit (target, reference); },
                                    [] { return juce::Time::getMillisecondCounterHiRes(); } });

    analyser = std::make_unique<analysis::AnalysisEngine>();
    analyserTap = std::make_unique<AnalyserTap> (*analyser);
    engineHost.setWetTap (analyserTap.get());
    engineHost.setRoomTone ({ roomToneBandState (1), roomToneBandState (2), roomToneBandState (3) });
}

RoomProcessor::~RoomProcessor()
{
    const std::lock_guard lock (lifecycle);
    gate.close(); // for good: a block still inside finishes first
    engineHost.release();
    history.reset(); // stops listening to the parameters before they go
    for (const auto* id : kScalarParameterIds)
        parameters.removeParameterListener (id, &parameterStores);
    for (int band = 1; band <= 8; ++band)
        for (const auto* field : kBandFieldIds)
            parameters.removeParameterListener (postEqBandId (band, field), &parameterStores);
}

const juce::String RoomProcessor::getName() const { return "VE Dezi"; }

juce::AudioProcessorEditor* RoomProcessor::createEditor()
{
    return makeEditor != nullptr ? makeEditor (*this) : nullptr;
}

void RoomProcessor::prepareToPlay (double rate, int block)
{
    // Hosts call this from threads of their choosing, also while another thread renders: blocks
    // stay silent until everything below is sized for this rate.
    const std::lock_guard lock (lifecycle);
    const qv::detail::RenderGate::Closed closed (gate);
    sampleRate = 0.0;
    uiSampleRate.store (rate);
    maxBlock = std::max (1, block);

    const auto* in = getBus (true, 0);
    const auto* out = getBus (false, 0);
    inputMono.store (in != nullptr && in->getNumberOfChannels() == 1);
    outputMono.store (out != nullptr && out->getNumberOfChannels() == 1);

    const bool offline = isNonRealtime();
    if (! (std::isfinite (rate) && rate > 0.0))
    {
        engineHost.release(); // nothing plays at such a rate; the workers need not wait for it
        return;
    }

    try
    {
        scratch.setSize (2, maxBlock, false, true, true); // reallocates only to grow
        scratch.clear();
        analyser->prepare (rate, std::max (maxBlock, 128));
        try
        {
            // Stops the design workers, sizes the engine, designs once and starts the workers.
            engineHost.prepare (rate, currentControls(), postEqBands(), offline);
        }
        catch (const std::system_error&)
        {
            // The workers could not start; the host designs inside its blocks instead.
        }
        sampleRate = rate;
    }
    catch (...)
    {
        // Out of memory: stay silent until a later prepare succeeds. No exception may reach
        // the host's wrapper.
        engineHost.release();
    }
}

void RoomProcessor::releaseResources()
{
    const std::lock_guard lock (lifecycle);
    engineHost.release();
}

void RoomProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int nIn = getTotalNumInputChannels();
    const int nOut = getTotalNumOutputChannels();
    const int n = buffer.getNumSamples();
    const qv::detail::RenderGate::Entry inside (gate);
    if (! inside || nIn < 1 || nIn > 2 || nOut < 1 || nOut > 2 || nOut < nIn || ! (sampleRate > 0.0) || buffer.getNumChannels() < nOut)
    {
        if (! buffer.hasBeenCleared())
            buffer.clear();
        return;
    }

    bool reported = false;
    if (auto* head = getPlayHead())
        if (const auto position = head->getPosition())
            if (const auto bpm = position->getBpm(); bpm && std::isfinite (*bpm) && *bpm > 0.0)
            {
                lastHostBpm = *bpm;
                reported = true;
            }
    bpmInUse.store (lastHostBpm, std::memory_order_relaxed);
    tempoReported.store (reported, std::memory_order_relaxed);

    // The controls and bands are made again only when something they come from moved. Without
    // a store into a parameter since the last block's read the values are the ones it read;
    // otherwise the stored bits are compared: the same bits give the same values once made finite.
    const auto stores = parameterStores.stores.load (std::memory_order_acquire);
    if (! blockControlsValid || stores != blockStores || contextMoved())
    {
        blockStores = stores;
        const ControlValues stored = readStoredValues();
        if (! blockControlsValid || ! stored.sameAs (blockValues))
        {
            ControlValues now = stored;
            replaceNonFinite (now);
            blockControls = controlsFrom (now);
            blockBands = bandsFrom (now);
            ++blockRevision;
            blockValues = stored;
            blockControlsValid = true;
        }
    }
    const Controls& controls = blockControls;
    const auto& bands = blockBands;

    raisePeak (inputPeak, blockPeak (buffer, nIn, n));

    for (int offset = 0; offset < n;)
    {
        const int len = std::min (n - offset, maxBlock);
        float* left = buffer.getWritePointer (0, offset);
        float* right = nOut == 2 ? buffer.getWritePointer (1, offset) : scratch.getWritePointer (1);
        if (nIn == 1)
            std::copy (left, left + len, right);
        engineHost.process (left, right, left, right, len, controls, bands, blockRevision);
        offset += len;
    }

    raisePeak (outputPeak, blockPeak (buffer, nOut, n));
}

double RoomProcessor::getTailLengthSeconds() const
{
    if (uiSampleRate.load() > 0.0)
        return engineHost.tailSeconds();
    // Before the first prepare no design has run: the tail the current room's design will have
    // at the reference rate, predicted from its scene in well under a millisecond. A room the
    // design cannot handle has no tail to report.
    try
    {
        return rvb::room::predictTailSeconds (caseFor (currentControls().design), 48000.0);
    }
    catch (...)
    {
        return 0.0;
    }
}

juce::AudioProcessorParameter* RoomProcessor::getBypassParameter() const
{
    // JUCE's LV2 wrapper writes the bypass parameter from the host's "enabled" port before
    // every block, which would undo the user's own bypass; there the host's port bypasses
    // through processBlockBypassed instead and our parameter stays the user's.
    if (wrapperType == wrapperType_LV2)
        return nullptr;
    return bypassParameter;
}

void RoomProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // Wrappers call this before every block on the audio thread, VST3's also from the host's
    // thread: the engine host only records it, and its next block follows.
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    engineHost.setOffline (isNonRealtime);
}

bool RoomProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    const auto monoOrStereo = [] (const juce::AudioChannelSet& set)
    { return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo(); };
    return monoOrStereo (in) && monoOrStereo (out) && out.size() >= in.size();
}

int RoomProcessor::acquireAnalyzerCapture()
{
    if (++captureCount == 1)
        analyser->setCapturing (true);
    return captureCount;
}

void RoomProcessor::releaseAnalyzerCapture()
{
    if (captureCount <= 0)
        return;
    if (--captureCount == 0)
        analyser->setCapturing (false);
}

bool RoomProcessor::analyzerCapturing() const { return analyser->isCapturing(); }
} // namespace qv::room
