# One place for the compile flags every target of ours shares.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion
  # Results must not depend on whether the compiler fuses a multiply and an add.
  -ffp-contract=off)

# The JUCE glue compiles JUCE's own headers, which are not -Wconversion clean.
add_library(qv_warnings_juce INTERFACE)
target_compile_options(qv_warnings_juce INTERFACE -Wall -Wextra -ffp-contract=off)

foreach(flag IN ITEMS -ffast-math -Ofast)
  if(CMAKE_CXX_FLAGS MATCHES "${flag}" OR CMAKE_CXX_FLAGS_RELWITHDEBINFO MATCHES "${flag}")
    message(FATAL_ERROR "${flag} changes the numbers; build without it")
  endif()
endforeach()
