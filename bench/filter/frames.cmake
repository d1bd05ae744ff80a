# The frame engines at 12 MP, and the vignette laid on beside G'MIC's
# vignette (in-process library).
pelor_add_benchmark(bench_filter_frames
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/FramesBench.cpp
  LIBS pelor_filter gmic gomp)
target_compile_definitions(bench_filter_frames PRIVATE PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
