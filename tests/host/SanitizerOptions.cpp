// Sanitizer settings of the host tests, read by the runtimes at start-up (no-ops without them).

extern "C" {

// The host unloads the plug-in's module before the process ends, and what the module's static
// objects held then looks leaked.
const char* __asan_default_options() { return "detect_leaks=0"; }

// Reports inside JUCE's own code, hosting and wrappers, which the stress tests reach because they
// call the plug-in from several threads as DAWs do: the VST3 wrapper does not guard its members
// against setupProcessing or setActive during process; the LV2 wrapper's message thread runs the
// parameter tree's timer while the host destroys the instance, and its parameter storage is
// written by state restores; JUCE's LV2 host reads ports for a state save while rendering; its
// message-manager lock is destroyed locked by design. race_top matches only where JUCE itself
// touches the memory, and the other entries name JUCE functions that the plug-in's code never
// runs below, so races in the plug-in's own code are still reported.
const char* __tsan_default_suppressions()
{
    return "race_top:juce::JuceVST3Component::setupProcessing\n"
           "race_top:juce::JuceVST3Component::process\n"
           "race_top:juce::JuceVST3Component::setActive\n"
           "race_top:juce::JuceVST3Component::preparePlugin\n"
           "race_top:juce::AudioProcessor::setProcessingPrecision\n"
           "race_top:juce::AudioProcessor::setRateAndBufferSizeDetails\n"
           "race:juce::ClientBufferMapper\n"
           "race:juce::MidiBuffer::clear\n"
           "race:juce::MidiBuffer::ensureSize\n"
           "race_top:juce::Timer::stopTimer\n"
           "race_top:juce::Timer::startTimer\n"
           "race_top:juce::lv2_client::ParameterStorage::audioProcessorParameterChanged\n"
           "race_top:juce::lv2_host::PortMap::restoreState\n"
           "race_top:juce::lv2_host::LV2AudioPluginInstance::preparePortsForRun\n"
           "mutex:juce::MessageManagerLock\n";
}
}
