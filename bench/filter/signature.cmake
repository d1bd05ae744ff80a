# The signature: rendering a text with its halo, and blending it into a
# 12-megapixel painting, beside QPainter with OpenCV.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
pelor_add_benchmark(bench_filter_signature
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/SignatureBench.cpp
  LIBS pelor_filter opencv_core opencv_imgproc)
target_include_directories(bench_filter_signature PRIVATE ${OpenCV_INCLUDE_DIRS})
