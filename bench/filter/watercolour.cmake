# The watercolour style beside OpenCV's stylization (its watercolour-like
# edge-preserving look), at full size and at the working size, and the
# recursive Gaussian beside OpenCV's GaussianBlur.
find_package(OpenCV REQUIRED COMPONENTS core imgproc photo)
pelor_add_benchmark(bench_filter_watercolour
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatercolourBench.cpp
  LIBS pelor_filter Qt5::Gui opencv_core opencv_imgproc opencv_photo)
target_include_directories(bench_filter_watercolour PRIVATE ${OpenCV_INCLUDE_DIRS})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/WatercolourBench.cpp PROPERTIES
  COMPILE_DEFINITIONS PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
