# Results must not depend on whether the compiler fuses a multiply and an add.
add_compile_options(-ffp-contract=off)

foreach(flag IN ITEMS -ffast-math -Ofast -ffinite-math-only)
  if(CMAKE_CXX_FLAGS MATCHES "${flag}" OR CMAKE_CXX_FLAGS_RELWITHDEBINFO MATCHES "${flag}")
    message(FATAL_ERROR "${flag} changes the numbers; build without it")
  endif()
endforeach()

# Warnings for the JUCE-free libraries and their tests.
add_library(qv_warnings INTERFACE)
target_compile_options(qv_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
