# The painting window over a host in memory, on the X server of DISPLAY,
# beside the styles alone.
pelor_add_benchmark(bench_filter_window
  SOURCES WindowBench.cpp
  LIBS pelor_filter pelor_resources Qt5::Widgets Qt5::Test)
set_source_files_properties(WindowBench.cpp PROPERTIES
  COMPILE_DEFINITIONS "PELOR_BENCH_DATA_DIR=\"${PROJECT_SOURCE_DIR}/tests/data\";PELOR_BENCH_RESOURCES_DIR=\"${PROJECT_BINARY_DIR}/share/canvora\"")
# The window opens the texture library the build draws there.
if(TARGET texture_library)
  add_dependencies(bench_filter_window texture_library)
endif()

# The preset thumbnails of each style on a 12-megapixel photo, batched on
# the thread pool beside one by one.
pelor_add_benchmark(bench_filter_thumbnails
  SOURCES ThumbnailsBench.cpp
  LIBS pelor_filter pelor_resources Qt5::Concurrent)
set_source_files_properties(ThumbnailsBench.cpp PROPERTIES
  COMPILE_DEFINITIONS "PELOR_BENCH_DATA_DIR=\"${PROJECT_SOURCE_DIR}/tests/data\";PELOR_BENCH_RESOURCES_DIR=\"${PROJECT_BINARY_DIR}/share/canvora\"")
if(TARGET texture_library)
  add_dependencies(bench_filter_thumbnails texture_library)
endif()
