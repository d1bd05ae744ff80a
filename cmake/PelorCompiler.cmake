# Compiler settings shared by every target of the project.

# Warnings: our code builds clean with these.
set(PELOR_WARNINGS -Wall -Wextra)

# Floating point: operation order is part of the behaviour. No fused
# multiply-add contraction, no fast-math, no host-specific instruction sets;
# vector kernels select their instruction set per function.
set(PELOR_FLOAT_FLAGS -ffp-contract=off -fno-fast-math)
add_compile_options(${PELOR_FLOAT_FLAGS})

if(CMAKE_BUILD_TYPE STREQUAL "Release")
  # -O2 rather than -O3: the kernels that need vectorising are written for it.
  set(CMAKE_CXX_FLAGS_RELEASE "-O2 -DNDEBUG")
  set(CMAKE_C_FLAGS_RELEASE "-O2 -DNDEBUG")
endif()

if(PELOR_SANITIZE)
  # Sanitizer builds compile quickly (-O1, line tables only) and keep asserts.
  set(CMAKE_CXX_FLAGS_RELWITHDEBINFO "-O1 -g1")
  set(CMAKE_C_FLAGS_RELWITHDEBINFO "-O1 -g1")
  string(REPLACE "," ";" _pelor_sanitizers "${PELOR_SANITIZE}")
  set(PELOR_SANITIZE_FLAGS -fno-omit-frame-pointer)
  foreach(s IN LISTS _pelor_sanitizers)
    list(APPEND PELOR_SANITIZE_FLAGS -fsanitize=${s})
  endforeach()
  if("undefined" IN_LIST _pelor_sanitizers)
    list(APPEND PELOR_SANITIZE_FLAGS -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${PELOR_SANITIZE_FLAGS})
  add_link_options(${PELOR_SANITIZE_FLAGS})
endif()

# ccache: the scripts export CCACHE_BASEDIR so that another clone hits the cache.
find_program(PELOR_CCACHE ccache)
if(PELOR_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  set(CMAKE_CXX_COMPILER_LAUNCHER "${PELOR_CCACHE}")
  set(CMAKE_C_COMPILER_LAUNCHER "${PELOR_CCACHE}")
endif()
