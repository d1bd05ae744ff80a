# Every painting style at 1 MP and 12 MP with one and more workers beside its
# nearest peer: G'MIC (cartoon, stencilbw), OpenCV (pencilSketch,
# stylization) and ImageMagick (-paint, -charcoal) in-process.
find_package(OpenCV REQUIRED COMPONENTS core imgproc photo)
find_package(PkgConfig REQUIRED)
pkg_check_modules(MAGICKWAND REQUIRED IMPORTED_TARGET MagickWand)
pelor_add_benchmark(bench_filter_styles
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/StylesBench.cpp
  LIBS pelor_filter Qt5::Gui opencv_core opencv_imgproc opencv_photo gmic gomp PkgConfig::MAGICKWAND
  NO_LIBRARY_PCH)
target_include_directories(bench_filter_styles PRIVATE ${OpenCV_INCLUDE_DIRS})
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/StylesBench.cpp PROPERTIES
  COMPILE_DEFINITIONS PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
