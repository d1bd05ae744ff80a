# The canvas step: the texture sample's rescale beside OpenCV's cubic and
# area resize, the texture synthesis, and the result on a 12 MP painting
# with its maps built (cold) and reused (warm).
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
pelor_add_benchmark(bench_filter_canvas
  SOURCES CanvasBench.cpp
  LIBS pelor_filter opencv_core opencv_imgproc Qt5::Gui)
target_include_directories(bench_filter_canvas PRIVATE ${OpenCV_INCLUDE_DIRS})
target_compile_definitions(bench_filter_canvas PRIVATE PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
