// Sanitizer settings of the host tests, read by the runtimes at start-up (no-ops without them).

extern "C" {

// The host unloads the plug-in's module before the process ends, and what the module's static
// objects held then looks leaked.
const char* __asan_default_options() { return "detect_leaks=0"; }

// Races inside JUCE's VST3 wrapper, which does not guard its own members against a host that
// calls setupProcessing or setActive while another thread processes (the stress tests do, as
// DAWs do). Each entry names a JUCE function that the plug-in's code never runs below, or
// (race_top) matches only where JUCE itself touches the memory, so races in the plug-in's own
// code are still reported.
const char* __tsan_default_suppressions()
{
    return "race_top:juce::JuceVST3Component::setupProcessing\n"
           "race_top:juce::JuceVST3Component::setActive\n"
           "race_top:juce::JuceVST3Component::preparePlugin\n"
           "race_top:juce::AudioProcessor::setProcessingPrecision\n"
           "race_top:juce::AudioProcessor::setRateAndBufferSizeDetails\n"
           "race:juce::ClientBufferMapper\n"
           "race:juce::MidiBuffer::clear\n"
           "race:juce::MidiBuffer::ensureSize\n";
}
}
