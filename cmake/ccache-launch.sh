#!/bin/sh
# The compiler launcher: ccache, told that a precompiled header's macros and time stamps may be
# taken as they are, without which it compiles every unit that uses one (cmake/
# PrecompiledHeaders.cmake) without caching it.
CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime exec ccache "$@"
