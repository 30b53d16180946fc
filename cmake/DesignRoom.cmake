# Whether the design library defines the full design (designRoom). The engine host's default
# designs and the design-latency benchmark need it; until then the host runs only with the
# design functions its users pass in.
set(QV_HAVE_DESIGN_ROOM OFF)
file(GLOB_RECURSE _qv_design_sources "${PROJECT_SOURCE_DIR}/design/src/*.cpp")
foreach(_qv_source IN LISTS _qv_design_sources)
  file(STRINGS "${_qv_source}" _qv_hits REGEX "^[ \t]*bool[ \t]+designRoom[ \t]*\\(")
  if(_qv_hits)
    set(QV_HAVE_DESIGN_ROOM ON)
    break()
  endif()
endforeach()
message(STATUS "Full room design available: ${QV_HAVE_DESIGN_ROOM}")
