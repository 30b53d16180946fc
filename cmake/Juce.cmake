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

# Our JUCE libraries (ui_kit, editor, room_view) compile against JUCE's headers and the
# plug-in's JUCE configuration, while JUCE's modules themselves compile once, in the
# plug-in's shared code (VEDezi), which links these libraries.
function(qv_use_plugin_juce target)
  target_include_directories(${target} PRIVATE $<TARGET_PROPERTY:VEDezi,INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:VEDezi,COMPILE_DEFINITIONS>)
  target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:VEDezi,COMPILE_OPTIONS>)
endfunction()
