# The pastel style as strokes per second on one thread, beside G'MIC's
# painting filter run in the same program on one thread.
pelor_add_benchmark(bench_filter_pastel
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PastelBench.cpp
  LIBS pelor_filter gmic gomp Qt5::Gui)
target_compile_definitions(bench_filter_pastel PRIVATE PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
