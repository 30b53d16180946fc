# Parsing headers is most of what one of our translation units costs clang: JUCE's take several
# seconds a unit under the sanitizers, GoogleTest's a second or two. A target with many units
# compiles them once into a precompiled header of its own (a shared one would need every
# target's flags and definitions to match). GCC's precompiled JUCE headers are larger than
# what they save, so a GCC build goes without them.
#
#   qv_precompile_headers(target [JUCE] [TESTS] [MOCKS])
#     JUCE: JUCE's modules as our code uses them; TESTS: GoogleTest; MOCKS: GoogleMock
function(qv_precompile_headers target)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  cmake_parse_arguments(ARG "JUCE;TESTS;MOCKS" "" "" ${ARGN})
  set(headers)
  if(ARG_JUCE)
    list(APPEND headers <juce_audio_processors/juce_audio_processors.h> <juce_gui_basics/juce_gui_basics.h>)
  endif()
  if(ARG_TESTS)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  if(ARG_MOCKS)
    list(APPEND headers <gmock/gmock.h>)
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
  # Without the headers' time stamps in it, the precompiled header of a fresh checkout has the
  # same bytes as the last one, and ccache finds the units that use it (cmake/ccache-launch.sh).
  target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
endfunction()
