# The gouache style as strokes per second beside G'MIC's fx_painting (in-process
# library, one thread), on the astronaut sample scaled.
pelor_add_benchmark(bench_filter_gouache
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GouacheBench.cpp
  LIBS pelor_filter Qt5::Gui gmic gomp)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/GouacheBench.cpp PROPERTIES
  COMPILE_DEFINITIONS PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
