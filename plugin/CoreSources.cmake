# Plug-in files that need only juce_core, juce_data_structures and juce_dsp: the preset
# format and files, the state chunk's reader and the analyser. The sanitizer builds
# compile them on their own (tests/plugin_core) without the rest of the plug-in.
set(QV_PLUGIN_CORE_SOURCES
  analysis/AnalysisEngine.cpp
  analysis/CaptureFifo.cpp
  analysis/DisplayGrid.cpp
  presets/PresetCodec.cpp
  presets/PresetFolder.cpp
  presets/PresetName.cpp
  presets/PresetReader.cpp
  presets/PresetWriter.cpp
  state/StateChunk.cpp
  text/NumberText.cpp
  xml/XmlAttributes.cpp
  xml/XmlNesting.cpp
)
list(TRANSFORM QV_PLUGIN_CORE_SOURCES PREPEND "${CMAKE_CURRENT_LIST_DIR}/src/")
