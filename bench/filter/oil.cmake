# The oil style beside G'MIC's fx_painting (in-process library) and, when its
# development files are there, ImageMagick's oil paint through MagickCore;
# the membrane fill beside OpenCV's dense LU solve on a small grid.
find_package(OpenCV REQUIRED COMPONENTS core)
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MAGICKCORE QUIET IMPORTED_TARGET MagickCore)
endif()
pelor_add_benchmark(bench_filter_oil
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/OilBench.cpp
  LIBS pelor_filter opencv_core gmic gomp
  NO_LIBRARY_PCH)
target_include_directories(bench_filter_oil PRIVATE ${OpenCV_INCLUDE_DIRS})
target_compile_definitions(bench_filter_oil PRIVATE PELOR_BENCH_DATA_DIR="${PROJECT_SOURCE_DIR}/tests/data")
if(MAGICKCORE_FOUND)
  target_link_libraries(bench_filter_oil PRIVATE PkgConfig::MAGICKCORE)
  target_compile_definitions(bench_filter_oil PRIVATE PELOR_BENCH_MAGICKCORE)
endif()
