# QV_SANITIZE=address builds with AddressSanitizer and UndefinedBehaviorSanitizer,
# QV_SANITIZE=thread with ThreadSanitizer. Both are meant for clang.
if(QV_SANITIZE STREQUAL "address")
  set(_qv_san -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # JUCE links plug-in modules with --no-undefined, so the runtime must be shared;
    # JUCE's bundled serd trips the function-pointer check.
    list(APPEND _qv_san -shared-libsan -fno-sanitize=function)
  endif()
  add_compile_options(${_qv_san})
  add_link_options(${_qv_san})
  if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # The shared runtime lives in clang's resource folder, which is not on the loader's path:
    # without this the test executables (and their discovery at build time) cannot start.
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-resource-dir
                    OUTPUT_VARIABLE _qv_clang_res OUTPUT_STRIP_TRAILING_WHITESPACE)
    add_link_options(-Wl,-rpath,${_qv_clang_res}/lib/linux)
  endif()
elseif(QV_SANITIZE STREQUAL "thread")
  # The static runtime: clang-14's shared TSan runtime crashes at start.
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(NOT QV_SANITIZE STREQUAL "none")
  message(FATAL_ERROR "QV_SANITIZE must be none, address or thread")
endif()

if(QV_BUILD_FUZZERS)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang" OR NOT QV_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "QV_BUILD_FUZZERS needs clang and QV_SANITIZE=address")
  endif()
endif()

# The fuzzer's coverage, for the code the fuzz targets run through: the design stage, the
# engine, the plug-in core and JUCE's modules under them (cmake/Juce.cmake). The tests, the
# editor and JUCE's graphics share the tree's one compile without it: coverage would only
# slow them (it counts every comparison in a painter's pixel loops).
#
#   qv_fuzz_coverage(target ...)
function(qv_fuzz_coverage)
  if(QV_BUILD_FUZZERS)
    foreach(target IN LISTS ARGN)
      target_compile_options(${target} PRIVATE -fsanitize=fuzzer-no-link)
    endforeach()
  endif()
endfunction()
