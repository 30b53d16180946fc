# The build trees of scripts/test.sh, configured in one place (scripts/fuzz.sh fuzzes in the
# ASan tree). Sourced; run from the checkout's root.
#
#   configure_tree build-asan | build-tsan | build
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true # ccache hits across checkouts

# Every tree is compiled by clang, which compiles our JUCE code in a third of GCC's time,
# with a precompiled header per target (cmake/PrecompiledHeaders.cmake). Debug information is
# line tables only (-g1): enough for a sanitizer's or debugger's stack trace, the same machine
# code as -g, and far less for the compiler and linker to write. The sanitizer trees optimise
# at -O1, as the sanitizers' authors advise (the design and engine libraries keep their own
# -O3).
configure_tree() {
  local dir=$1 options=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  local sanitizer_flags=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG")
  case $dir in
    build-asan) options+=("${sanitizer_flags[@]}" -DQV_SANITIZE=address -DQV_BUILD_FUZZERS=ON -DQV_BUILD_STANDALONE=OFF) ;;
    build-tsan) options+=("${sanitizer_flags[@]}" -DQV_SANITIZE=thread -DQV_BUILD_STANDALONE=OFF) ;;
    build) options+=(-DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
                     -DQV_BUILD_BENCHMARKS=ON) ;;
    *) echo "configure_tree: no tree called $dir" >&2; return 1 ;;
  esac
  cmake -S . -B "$dir" -G Ninja "${options[@]}" >/dev/null
}
