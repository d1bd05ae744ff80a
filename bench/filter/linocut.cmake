# The linocut style beside G'MIC's two-tone stencil, split into segmentation
# and labelling, and the Gaussian pyramid beside OpenCV's pyrDown.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
pelor_add_benchmark(bench_filter_linocut
  SOURCES LinocutBench.cpp
  LIBS pelor_filter opencv_core opencv_imgproc gmic gomp Qt5::Gui)
target_include_directories(bench_filter_linocut PRIVATE ${OpenCV_INCLUDE_DIRS})
target_compile_definitions(bench_filter_linocut PRIVATE PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
