# Helpers that give every library, test program and benchmark the same shape.

# The precompiled header every library reuses: the Qt core and standard headers
# that nearly every translation unit includes. Libraries share compile flags,
# so one header serves them all.
add_library(pelor_libpch STATIC "${PROJECT_SOURCE_DIR}/cmake/pch/LibraryPch.cpp")
target_link_libraries(pelor_libpch PRIVATE Qt5::Gui)
target_precompile_headers(pelor_libpch PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/LibraryPch.h")
pelor_instrument(pelor_libpch)
# The same header at the optimisation level of the HOT libraries, where that
# differs (a precompiled header serves only its own level).
if(PELOR_HOT_OPTIMIZATION)
  add_library(pelor_libpch_hot STATIC "${PROJECT_SOURCE_DIR}/cmake/pch/LibraryPch.cpp")
  target_link_libraries(pelor_libpch_hot PRIVATE Qt5::Gui)
  target_compile_options(pelor_libpch_hot PRIVATE ${PELOR_HOT_OPTIMIZATION})
  target_precompile_headers(pelor_libpch_hot PRIVATE "${PROJECT_SOURCE_DIR}/cmake/pch/LibraryPch.h")
  pelor_instrument(pelor_libpch_hot)
endif()

# pelor_use_library_pch(<target>)
#   Gives a tool's or harness's own target the libraries' precompiled header;
#   the target compiles with the libraries' flags (instrumented by
#   pelor_instrument in the address-sanitizer build).
function(pelor_use_library_pch target)
  target_precompile_headers(${target} REUSE_FROM pelor_libpch)
endfunction()

# pelor_add_library(<folder> SOURCES <files...> [DEPENDS <targets...>] [MOC] [NO_UNITY] [HOT])
#   Creates the library pelor_<folder>, static unless BUILD_SHARED_LIBS is on
#   (the address-sanitizer build: its instrumented test programs and fuzz
#   harnesses would each carry a copy of the libraries, some 200 MB apiece).
#   Sources are relative to the
#   folder. Include paths start at the project root ("app/Locations.h").
#   HOT: the tests spend most of their time in this library's code, so the
#   address-sanitizer build optimises it (PELOR_HOT_OPTIMIZATION).
function(pelor_add_library folder)
  cmake_parse_arguments(ARG "MOC;NO_UNITY;HOT" "" "SOURCES;DEPENDS;PCH" ${ARGN})
  set(target pelor_${folder})
  add_library(${target} ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_compile_options(${target} PRIVATE ${PELOR_WARNINGS})
  set(hot FALSE)
  if(ARG_HOT AND PELOR_HOT_OPTIMIZATION)
    set(hot TRUE)
    target_compile_options(${target} PRIVATE ${PELOR_HOT_OPTIMIZATION})
  endif()
  pelor_instrument(${target})
  target_link_libraries(${target} PUBLIC ${ARG_DEPENDS})
  if(ARG_MOC)
    set_target_properties(${target} PROPERTIES AUTOMOC ON)
  endif()
  if(PELOR_UNITY_BUILD AND NOT ARG_NO_UNITY)
    # Batches of sources compiled as one: headers are parsed once per batch.
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PELOR_UNITY_BUILD_BATCH})
  endif()
  if(ARG_PCH)
    target_precompile_headers(${target} PRIVATE ${ARG_PCH})
  elseif(hot)
    target_precompile_headers(${target} REUSE_FROM pelor_libpch_hot)
  else()
    target_precompile_headers(${target} REUSE_FROM pelor_libpch)
  endif()
  set_property(GLOBAL APPEND PROPERTY PELOR_LIBRARIES ${target})
endfunction()

# pelor_test_cost(<program> [<test> <shards>])
#   Gives a registered test the cost PELOR_TEST_COSTS lists for its program
#   ("<program>=<seconds>"), so that CTest starts it before cheaper ones; a
#   shard of the program (the test named second) costs its share.
function(pelor_test_cost program)
  set(test ${program})
  set(shards 1)
  if(ARGC GREATER 2)
    set(test ${ARGV1})
    set(shards ${ARGV2})
  endif()
  foreach(entry IN LISTS PELOR_TEST_COSTS)
    if(entry MATCHES "^${program}=([0-9]+)$")
      math(EXPR cost "${CMAKE_MATCH_1} / ${shards}")
      set_tests_properties(${test} PROPERTIES COST ${cost})
    endif()
  endforeach()
endfunction()

# pelor_add_test(<name> SOURCES <files...> LIBS <targets...> [LABELS <labels...>]
#                [GUI] [OPENGL] [MOC] [ISOLATED] [WORKERS <n>])
#   One GoogleTest program registered with CTest. Every test program runs with
#   HOME and the XDG folders pointed at a private temporary folder (the shared
#   test main does that). GUI programs use Qt's offscreen platform; OPENGL
#   programs need the X server the test script starts. ISOLATED programs run
#   every case in a process of its own in every build.
#   Label "input" marks the programs whose code reads outside data (files,
#   channels, settings, profiles, parameter trees, the host's pictures through
#   the styles): the address-sanitizer build runs those and the "concurrency"
#   ones; the other programs' arithmetic runs under it inside them and inside
#   the fuzzers. WORKERS runs the program as on a machine of <n> processors
#   (the processor-count library preloaded), whose job pool starts <n>
#   workers, so that the worker counts its cases name run as such on any
#   machine, two processors included; its reruns as on machines of other
#   processor counts keep the pool those machines give.
function(pelor_add_test name)
  cmake_parse_arguments(ARG "GUI;OPENGL;MOC;ISOLATED" "WORKERS" "SOURCES;LIBS;LABELS" ${ARGN})
  set(labels ${ARG_LABELS})
  if(ARG_GUI)
    list(APPEND labels gui)
  endif()
  if(ARG_OPENGL)
    list(APPEND labels opengl)
  endif()
  if(NOT ARG_GUI AND NOT ARG_OPENGL)
    list(APPEND labels nodisplay)
  endif()
  if(PELOR_TEST_LABEL_FILTER)
    set(_wanted FALSE)
    foreach(l IN LISTS PELOR_TEST_LABEL_FILTER)
      if(l IN_LIST labels)
        set(_wanted TRUE)
      endif()
    endforeach()
  else()
    set(_wanted TRUE)
  endif()
  # A program the filter leaves out is still defined, outside "all" and not
  # registered with CTest: its sources keep their compile commands, through
  # which scripts/test.sh checks that they compile on their own.
  if(_wanted)
    add_executable(${name} ${ARG_SOURCES})
  else()
    add_executable(${name} EXCLUDE_FROM_ALL ${ARG_SOURCES})
  endif()
  if(ARG_MOC)
    set_target_properties(${name} PROPERTIES AUTOMOC ON)
  endif()
  if(PELOR_UNITY_BUILD)
    # A test program's files compile in batches too: most of their time goes
    # to the same headers and to GoogleTest's templates. GCC takes a batched
    # file for a header and warns that its fixtures (in a file's anonymous
    # namespace) are bases of the test classes GoogleTest declares beside
    # them; within one batch that is no fault.
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${PELOR_UNITY_BUILD_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  target_compile_options(${name} PRIVATE ${PELOR_WARNINGS} ${PELOR_TEST_OPTIMIZATION})
  # The Qt modules of the shared precompiled header: GCC takes it only where
  # the macros its headers test (QT_WIDGETS_LIB, QT_NETWORK_LIB) are defined
  # as they were when it was made.
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelor_testsupport GTest::gtest GTest::gmock Qt5::Widgets Qt5::Network Qt5::Test Boost::headers)
  # One precompiled header for all test programs (tests/CMakeLists.txt).
  target_precompile_headers(${name} REUSE_FROM pelor_testpch)
  if(NOT _wanted)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY PELOR_TESTS ${name})
  set(props LABELS "${labels}")
  set(environment)
  if(ARG_GUI)
    list(APPEND environment "QT_QPA_PLATFORM=offscreen")
  endif()
  if(ARG_WORKERS)
    list(APPEND environment "LD_PRELOAD=$<TARGET_FILE:pelor_processor_count>" "PELOR_TEST_PROCESSORS=${ARG_WORKERS}")
  endif()
  if(environment)
    list(APPEND props ENVIRONMENT "${environment}")
  endif()
  if(NOT ARG_ISOLATED)
    # Each program runs once, all its cases in one process: a process start
    # (and, in the sanitizer builds, the leak check at exit) costs more than
    # most cases, and listing the cases at build time costs a start per
    # program more. ISOLATED programs (whose cases start peer processes and
    # channels of their own) keep one process per case.
    # A program PELOR_TEST_SHARDS lists runs as that many CTest tests, each
    # taking its share of the cases (GoogleTest's sharding): on two
    # processors one long program would otherwise end a stage alone.
    set(shards 1)
    foreach(entry IN LISTS PELOR_TEST_SHARDS)
      if(entry MATCHES "^${name}=([0-9]+)$")
        set(shards ${CMAKE_MATCH_1})
      endif()
    endforeach()
    if(shards GREATER 1)
      math(EXPR last "${shards} - 1")
      foreach(index RANGE ${last})
        math(EXPR number "${index} + 1")
        set(shard ${name}.${number}of${shards})
        add_test(NAME ${shard} COMMAND ${name})
        set_tests_properties(${shard} PROPERTIES LABELS "${labels}"
          ENVIRONMENT "${environment};GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}")
        pelor_test_cost(${name} ${shard} ${shards})
      endforeach()
    else()
      add_test(NAME ${name} COMMAND ${name})
      set_tests_properties(${name} PROPERTIES LABELS "${labels}")
      pelor_test_cost(${name})
      if(environment)
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}")
      endif()
    endif()
    # Concurrency tests run again as on machines with 1, 14 and 64 hardware
    # threads (the pool caps at 16): chunk counts, worker limits and results
    # must not depend on the machine the suite runs on. Not in the sanitizer
    # builds, whose programs run several times slower (their main run takes
    # the processors WORKERS names).
    # The suites PELOR_RERUN_OWN_BOUND names for the program fix their own
    # worker bound, at most the main run's pool, in every case: at 14 and 64
    # processors they run the same bounds, so the same work, as there, and
    # those two reruns leave them out; the one-processor rerun, where every
    # bound is 1, runs them.
    if("concurrency" IN_LIST labels AND NOT PELOR_SANITIZE)
      set(own_bound)
      foreach(entry IN LISTS PELOR_RERUN_OWN_BOUND)
        if(entry MATCHES "^${name}=(.+)$")
          set(own_bound "${CMAKE_MATCH_1}")
        endif()
      endforeach()
      foreach(count 1 14 64)
        add_test(NAME ${name}.cpus${count} COMMAND ${name})
        set(rerun_environment "LD_PRELOAD=$<TARGET_FILE:pelor_processor_count>;PELOR_TEST_PROCESSORS=${count}")
        if(own_bound AND count GREATER 1)
          list(APPEND rerun_environment "GTEST_FILTER=-${own_bound}")
        endif()
        set_tests_properties(${name}.cpus${count} PROPERTIES LABELS processors ENVIRONMENT "${rerun_environment}")
      endforeach()
    endif()
  else()
    gtest_discover_tests(${name}
      DISCOVERY_TIMEOUT 60
      PROPERTIES ${props})
  endif()
endfunction()

# pelor_rerun_scalar(<name> [FILTER <GoogleTest filter>])
#   Registers the test program a second time, as "<name>.scalar", run with the
#   vector kernels switched off, so the operations are checked on both paths.
#   FILTER limits the rerun to the suites that have a scalar path worth
#   checking (a program of several groups reruns only those groups). A no-op
#   when a label filter left the program out, and in the sanitizer builds,
#   which run each program once (the kernel tests there still compare both
#   paths under their scalar scopes).
function(pelor_rerun_scalar name)
  cmake_parse_arguments(ARG "" "FILTER" "" ${ARGN})
  get_property(registered GLOBAL PROPERTY PELOR_TESTS)
  if(NOT name IN_LIST registered OR PELOR_SANITIZE)
    return()
  endif()
  if(ARG_FILTER)
    add_test(NAME ${name}.scalar COMMAND ${name} "--gtest_filter=${ARG_FILTER}")
  else()
    add_test(NAME ${name}.scalar COMMAND ${name})
  endif()
  set_tests_properties(${name}.scalar PROPERTIES LABELS scalar ENVIRONMENT "PELOR_SIMD_SCALAR=1")
  pelor_test_cost(${name}.scalar)
endfunction()

# pelor_add_benchmark(<name> SOURCES <files...> LIBS <targets...> [NO_LIBRARY_PCH])
#   The benchmark reuses the libraries' precompiled header (the Qt and
#   standard headers nearly all of them include: the check that each source
#   compiles on its own parses a benchmark in half the time with it).
#   NO_LIBRARY_PCH: the benchmark parses every header itself, for those that
#   include GLib's headers (libvips, librsvg, Pango), which name a member
#   "signals", a keyword macro of Qt's in that header; those whose
#   pkg-config flags define what GCC's copy of the header was made without
#   (_REENTRANT, and ImageMagick's -fopenmp); and those that link no Qt
#   module (compiled as position-independent executables, not as the
#   libraries' position-independent code).
function(pelor_add_benchmark name)
  cmake_parse_arguments(ARG "NO_LIBRARY_PCH" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PELOR_WARNINGS})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} pelor_benchsupport benchmark::benchmark)
  if(NOT ARG_NO_LIBRARY_PCH)
    pelor_use_library_pch(${name})
  endif()
  set_property(GLOBAL APPEND PROPERTY PELOR_BENCHMARKS ${name})
endfunction()

# pelor_add_fuzzer(<name> SOURCES <files...> LIBS <targets...>)
#   A libFuzzer harness (clang, the fuzzer build of scripts/test.sh). Its seed
#   corpus is the folder corpus/<name> beside the harness.
function(pelor_add_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE ${PELOR_WARNINGS})
  pelor_instrument(${name})
  pelor_use_library_pch(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY PELOR_FUZZERS ${name})
endfunction()
