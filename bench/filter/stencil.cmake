# The stencil style beside G'MIC's stencilbw (in-process library) and the
# stencil's median beside OpenCV's medianBlur.
find_package(OpenCV REQUIRED COMPONENTS core imgproc)
pelor_add_benchmark(bench_filter_stencil
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StencilBench.cpp
  LIBS pelor_filter opencv_core opencv_imgproc gmic gomp)
target_include_directories(bench_filter_stencil PRIVATE ${OpenCV_INCLUDE_DIRS})
