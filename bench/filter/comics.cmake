# Comics and pen-and-ink styles and their colour-similarity smoothing beside
# OpenCV (and G'MIC for pen and ink), on pictures made from tests/data.
find_package(OpenCV REQUIRED COMPONENTS core imgproc photo)

pelor_add_benchmark(bench_filter_comics
  SOURCES ComicsBench.cpp
  LIBS pelor_filter Qt5::Gui opencv_core opencv_imgproc opencv_photo)
set_target_properties(bench_filter_comics PROPERTIES AUTOMOC ON)
target_include_directories(bench_filter_comics PRIVATE ${OpenCV_INCLUDE_DIRS})

pelor_add_benchmark(bench_filter_pen
  SOURCES PenBench.cpp
  LIBS pelor_filter Qt5::Gui opencv_core opencv_imgproc opencv_photo gmic gomp)
target_include_directories(bench_filter_pen PRIVATE ${OpenCV_INCLUDE_DIRS})

set_source_files_properties(ComicsBench.cpp PenBench.cpp PROPERTIES
  COMPILE_DEFINITIONS PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
