# The build trees of scripts/test.sh, configured in one place (scripts/fuzz.sh fuzzes in the
# ASan tree), and the test programs each runs (scripts/soak.sh runs them too). Sourced; run
# from the checkout's root.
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

# The test programs each tree runs, as program:shards: the program's path under TREE/tests and
# how many processes scripts/test.sh shares its tests out to, so that the shards take about
# equal times and end together.
#
# Both sanitizer trees: the JUCE-free libraries and the plug-in core; then the plug-in under the
# host stress tests (HostStress* in host/host_tests, which ctest runs side by side).
sanitizer_programs=(design/design_tests:3 engine/engine_tests:2 engine/engine_thread_tests:1
                    room_view/room_model_tests:1 plugin_core/plugin_core_tests:1)
# The ASan tree also: the headless editor suites (the room view's takes two thirds of the whole).
editor_suites=(room_view/room_view_tests:6 editor/editor_tests:3 editor/editor_shell_tests:1 ui_kit/ui_kit_tests:1)
# The optimised tree: every test program, longest first; then ctest runs the tests that are not
# GoogleTest programs: the layering checks, the gallery and the window tests under xvfb-run.
optimised_programs=(design/design_slow_tests:4 host/host_tests:4 design/design_tests:2 engine/engine_slow_tests:2
                    plugin/plugin_tests:2 room_view/room_view_tests:2 editor/editor_tests:1 engine/engine_tests:1
                    engine/engine_thread_tests:1 rt/engine_rt_tests:1 plugin/plugin_rt_tests:1
                    plugin_core/plugin_core_tests:1 room_view/room_model_tests:1
                    editor/editor_shell_tests:1 ui_kit/ui_kit_tests:1)
optimised_scripted_tests='^(layering_check.*|ui_gallery_writes_pngs|editor_shell_gui_tests|editor_gui_tests|host_editor_tests)$'
