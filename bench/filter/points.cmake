# The points style as dots per second, first and cached calls, beside
# G'MIC's halftone run in the same program.
pelor_add_benchmark(bench_filter_points
  SOURCES PointsBench.cpp
  LIBS pelor_filter gmic)
