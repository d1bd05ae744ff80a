# The brush tools on a 12-megapixel working plane, and the stamp's dabs
# beside libmypaint's dab renderer.
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
  pkg_check_modules(MYPAINT QUIET IMPORTED_TARGET libmypaint)
endif()
pelor_add_benchmark(bench_filter_brushes
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BrushesBench.cpp
  LIBS pelor_filter)
if(MYPAINT_FOUND)
  target_link_libraries(bench_filter_brushes PRIVATE PkgConfig::MYPAINT)
  target_compile_definitions(bench_filter_brushes PRIVATE PELOR_BENCH_MYPAINT)
endif()
