# Parsing JUCE's headers is most of what one of our translation units costs clang, several
# seconds each under the sanitizers. A target with many of them compiles the headers once into
# a precompiled header of its own (a shared one would need every target's flags and
# definitions to match). GCC's precompiled JUCE headers are larger than what they save, so a
# GCC build goes without them.
#
#   qv_precompile_juce(target [TESTS] [MOCKS])   TESTS adds GoogleTest, MOCKS GoogleMock
function(qv_precompile_juce target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "TESTS;MOCKS" "" "" ${ARGN})
  set(headers <juce_audio_processors/juce_audio_processors.h> <juce_gui_basics/juce_gui_basics.h>)
  if(ARG_TESTS)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(ARG_MOCKS)
    list(APPEND headers <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
