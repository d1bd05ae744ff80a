# Compiler settings shared by every target of the project.

# Warnings: our code builds clean with these.
set(PELOR_WARNINGS -Wall -Wextra)

# Floating point: operation order is part of the behaviour. No fused
# multiply-add contraction, no fast-math, no host-specific instruction sets;
# vector kernels select their instruction set per function.
set(PELOR_FLOAT_FLAGS -ffp-contract=off -fno-fast-math)
add_compile_options(${PELOR_FLOAT_FLAGS})

# Linker: lld when it is installed. The test programs link the large static
# libraries a hundred times over, and lld does it several times faster than
# the default linker; without it the default one links the same programs.
find_program(PELOR_LLD NAMES ld.lld)
if(PELOR_LLD)
  add_link_options(-fuse-ld=lld)
endif()

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # -O2 rather than -O3: the kernels that need vectorising are written for it.
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
  # Test programs run the optimised libraries; their own code (test macros,
  # reference formulas) compiles in about half the time at -Og (a sixth less
  # than at -O1, and less than at -O0, which emits more code) and runs nearly
  # as fast.
  set(PELOR_TEST_OPTIMIZATION -Og)
endif()

if(PELOR_SANITIZE)
  # Sanitizer builds compile quickly (line tables only, -O0) and keep
  # asserts. With the address and undefined-behaviour checks, -O1 doubles a
  # library's compile time (the optimiser works through the instrumented
  # code), so only the libraries the tests spend their time in, the pixel
  # storage and processing, the formats and the painting styles
  # (pelor_add_library's HOT), compile at -O1 there: at -O0 the painting
  # tests would run more than twice as long, and the format tests, whose
  # codecs (the deflate parse, run lengths, the native lossy transform) take
  # three fifths of their time, spend 110 s more than the 80 s of processor
  # time -O1 adds to the library's compile. The thread-sanitizer build
  # compiles everything at -O0: its few concurrency tests run a little longer
  # than the compile at -O1 would cost.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O0 -g1")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O0 -g1")
  if(NOT PELOR_SANITIZE STREQUAL "thread")
    set(PELOR_HOT_OPTIMIZATION -O1)
  endif()
  string(REPLACE "," ";" _pelor_sanitizers "${PELOR_SANITIZE}")
  set(PELOR_SANITIZE_FLAGS -fno-omit-frame-pointer)
  foreach(s IN LISTS _pelor_sanitizers)
    list(APPEND PELOR_SANITIZE_FLAGS -fsanitize=${s})
  endforeach()
  if("undefined" IN_LIST _pelor_sanitizers)
    # The vptr check needs the type information of every class whose object a
    # library only holds by pointer (a plane's colour profile), which would tie
    # the libraries' link order to their headers.
    list(APPEND PELOR_SANITIZE_FLAGS -fno-sanitize-recover=undefined -fno-sanitize=vptr)
  endif()
  add_link_options(${PELOR_SANITIZE_FLAGS})
  # Tests sample their slowest exhaustive sweeps in these builds.
  add_compile_definitions(PELOR_SANITIZED_BUILD=1)
  if("thread" IN_LIST _pelor_sanitizers)
    # ThreadSanitizer sees a synchronisation only in instrumented code, so
    # everything is instrumented.
    add_compile_options(${PELOR_SANITIZE_FLAGS})
  else()
    # Address and undefined-behaviour checks instrument the product's code
    # (libraries, tools, harnesses: pelor_instrument). Test programs link the
    # runtimes but are compiled plainly: their own code is not what is checked,
    # and instrumenting it would double the build. Unoptimised, they compile in
    # less than half the time (2 cores: about 4 minutes less) and run about as
    # fast, since the instrumented libraries do the work.
    set(PELOR_INSTRUMENT_FLAGS ${PELOR_SANITIZE_FLAGS})
    if("fuzzer-no-link" IN_LIST _pelor_sanitizers)
      # The fuzzers' coverage calls a function at every comparison; in the
      # pixel storage's loops, which read no outside data and so guide no
      # fuzzer, those calls took four fifths of a harness's time (a PSD text
      # layer of 38 megapixels went past the fuzzers' 30 s limit). That code
      # keeps its address and undefined-behaviour checks.
      list(APPEND PELOR_INSTRUMENT_FLAGS
           -fsanitize-coverage-ignorelist=${PROJECT_SOURCE_DIR}/tests/fuzz/coverage-ignorelist.txt)
    endif()
    set(PELOR_TEST_OPTIMIZATION -O0)
  endif()
endif()

# Instruments one product target for the address and undefined-behaviour
# sanitizer build (nothing in other builds).
function(pelor_instrument target)
  if(PELOR_INSTRUMENT_FLAGS)
    target_compile_options(${target} PRIVATE ${PELOR_INSTRUMENT_FLAGS})
  endif()
endfunction()

# ccache: the scripts export CCACHE_BASEDIR so that another clone hits the cache.
find_program(PELOR_CCACHE ccache)
if(PELOR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${PELOR_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${PELOR_CCACHE}")
endif()
