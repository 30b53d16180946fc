# A test program's units compiled eight to one unit: each unit of ours is small next to what it
# includes and instantiates (GoogleTest's and JUCE's templates), which a batch then compiles
# once. A third less compile time for the test programs, which are a third of each tree's. The
# units of a batch share one scope, so helpers local to a test file need names of their own.
#
#   qv_unity_tests(target)
function(qv_unity_tests target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  # The shared main() sets JUCE up for the whole program: compiled on its own, as it was
  # written, so that no test's file-scope objects are ordered around it.
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(source MATCHES "Main\\.cpp$")
      set_source_files_properties(${source} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()
