# Whole post-processing of a 12 MP painting: the adjust step, and every step.
pelor_add_benchmark(bench_filter_postart
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostArtBench.cpp
  LIBS pelor_filter Qt5::Gui)
