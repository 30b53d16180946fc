# JUCE 8 from Debian's source package (scripts/fetch-juce.sh unpacks it into a
# cache folder). QV_JUCE_DIR may point at an unpacked tree instead.
set(QV_JUCE_DIR "" CACHE PATH "Unpacked JUCE source; fetched when empty")
if(NOT QV_JUCE_DIR)
  execute_process(
    COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/fetch-juce.sh"
    OUTPUT_VARIABLE _qv_juce_out
    RESULT_VARIABLE _qv_juce_rc)
  if(NOT _qv_juce_rc EQUAL 0)
    message(FATAL_ERROR "Fetching JUCE failed; see the messages above")
  endif()
  string(STRIP "${_qv_juce_out}" _qv_juce_out)
  string(REGEX REPLACE ".*\n" "" _qv_juce_out "${_qv_juce_out}")
  set(QV_JUCE_DIR "${_qv_juce_out}" CACHE PATH "Unpacked JUCE source; fetched when empty" FORCE)
endif()
message(STATUS "JUCE: ${QV_JUCE_DIR}")

add_subdirectory("${QV_JUCE_DIR}" "${CMAKE_BINARY_DIR}/juce" EXCLUDE_FROM_ALL)

# Debian strips JUCE's bundled codecs, so the system libraries are linked instead.
find_package(PkgConfig REQUIRED)
pkg_check_modules(QV_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)

# The plug-in's JUCE, compiled once. JUCE compiles its modules into every target that links
# them, so one target does it for all of ours: the shared-code library of the plug-in, which
# juce_add_plugin makes together with a target per format. It holds JUCE with the plug-in's
# identity (name, codes, formats) and configuration and none of our code; qv_juce hands its
# headers and configuration to every library of ours that uses JUCE. formats/ completes the
# format targets (VEDezi_VST3, VEDezi_LV2, VEDezi_Standalone) with our code.
option(QV_BUILD_STANDALONE "Build the Standalone format too (the sanitizer trees leave it out)" ON)
set(QV_PLUGIN_FORMATS VST3 LV2)
if(QV_BUILD_STANDALONE)
  list(APPEND QV_PLUGIN_FORMATS Standalone)
endif()
if(APPLE)
  list(APPEND QV_PLUGIN_FORMATS AU)
endif()

set(QV_LV2_URI "https://quorvane.com/plugins/ve-dezi")

juce_add_plugin(VEDezi
  PRODUCT_NAME "VE Dezi"
  COMPANY_NAME "Quorvane"
  COMPANY_WEBSITE "https://quorvane.com"
  COMPANY_EMAIL "support@quorvane.com"
  BUNDLE_ID "com.quorvane.vedezi"
  DESCRIPTION "Room reverb"
  VERSION ${PROJECT_VERSION}
  PLUGIN_MANUFACTURER_CODE Qvne
  PLUGIN_CODE QvRm
  FORMATS ${QV_PLUGIN_FORMATS}
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT FALSE
  NEEDS_MIDI_OUTPUT FALSE
  IS_MIDI_EFFECT FALSE
  EDITOR_WANTS_KEYBOARD_FOCUS TRUE
  COPY_PLUGIN_AFTER_BUILD FALSE
  VST3_CATEGORIES Fx Reverb
  AU_MAIN_TYPE kAudioUnitType_Effect
  LV2URI "${QV_LV2_URI}")

target_compile_definitions(VEDezi PUBLIC
  JUCE_WEB_BROWSER=0
  JUCE_USE_CURL=0
  JUCE_VST3_CAN_REPLACE_VST2=0
  # Debian's JUCE defines the LV2 URI as the product name before our generated header
  # unless it is already defined.
  JucePlugin_LV2URI="${QV_LV2_URI}")

target_link_libraries(VEDezi
  PRIVATE
    juce::juce_audio_utils
    juce::juce_dsp
    juce::juce_gui_extra
    juce::juce_audio_formats
    PkgConfig::QV_CODECS
  PUBLIC
    juce::juce_recommended_config_flags)

add_library(qv_juce INTERFACE)
target_link_libraries(qv_juce INTERFACE VEDezi)
target_include_directories(qv_juce INTERFACE $<TARGET_PROPERTY:VEDezi,INCLUDE_DIRECTORIES>)
target_compile_definitions(qv_juce INTERFACE $<TARGET_PROPERTY:VEDezi,COMPILE_DEFINITIONS>)
target_compile_options(qv_juce INTERFACE $<TARGET_PROPERTY:VEDezi,COMPILE_OPTIONS>)

# JUCE for the programs that host the built plug-in (the host tests and the host benchmark),
# compiled once for all of them: a host needs JUCE's VST3 and LV2 hosting, which the plug-in's
# own JUCE leaves out.
add_library(qv_juce_host STATIC)
target_link_libraries(qv_juce_host
  PRIVATE juce::juce_audio_processors
  PUBLIC juce::juce_recommended_config_flags juce::pkgconfig_JUCE_IMG_LINUX_DEPS ${CMAKE_DL_LIBS})
target_compile_definitions(qv_juce_host
  PUBLIC
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
  INTERFACE $<TARGET_PROPERTY:qv_juce_host,COMPILE_DEFINITIONS>)
target_include_directories(qv_juce_host INTERFACE $<TARGET_PROPERTY:qv_juce_host,INCLUDE_DIRECTORIES>)
# Under AddressSanitizer the hosts' JUCE is test scaffolding around the plug-in, which is
# what the sanitizers check: it is compiled plainly and without optimisation, in a sixth of
# the time. (ThreadSanitizer needs the host's code instrumented too: uninstrumented, its
# threads' hand-overs through atomics are invisible and show as races.)
if(QV_SANITIZE STREQUAL "address")
  target_compile_options(qv_juce_host PRIVATE -fno-sanitize=all -O0)
endif()

# The fuzz targets' coverage (cmake/Sanitizers.cmake) in the JUCE modules they run through:
# strings, XML and value trees, messages, audio buffers and the processor base.
if(QV_BUILD_FUZZERS)
  foreach(module juce_core juce_data_structures juce_events juce_audio_basics juce_audio_processors)
    set_source_files_properties("${QV_JUCE_DIR}/modules/${module}/${module}.cpp"
      TARGET_DIRECTORY VEDezi
      PROPERTIES COMPILE_OPTIONS -fsanitize=fuzzer-no-link)
  endforeach()
endif()

# HarfBuzz, the text shaper inside juce_graphics, is third-party C code that our tests only
# reach through JUCE's text layout; instrumenting it for a sanitizer takes longer than any
# other unit of the build, so the sanitizer trees compile it plainly.
if(NOT QV_SANITIZE STREQUAL "none")
  set_source_files_properties("${QV_JUCE_DIR}/modules/juce_graphics/juce_graphics_Harfbuzz.cpp"
    TARGET_DIRECTORY VEDezi qv_juce_host
    PROPERTIES COMPILE_OPTIONS "-fno-sanitize=all")
endif()
