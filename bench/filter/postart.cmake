# Whole post-processing of a 12 MP painting: the adjust step, and every step.
pelor_add_benchmark(bench_filter_postart
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostArtBench.cpp
  LIBS pelor_filter Qt5::Gui)
# A change in the Decoration tab to the updated preview, beside the
# post-processing step alone on the same rectangle.
pelor_add_benchmark(bench_filter_decoration
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/DecorationBench.cpp
  LIBS pelor_filter Qt5::Widgets)
