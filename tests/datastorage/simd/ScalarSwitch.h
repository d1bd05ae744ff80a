#pragma once

// Kernel tests under PELOR_SIMD_SCALAR. The variable starts the process on
// the scalar loops (SimdLevel.h), so a test of what the vector kernels store
// has no kernel to run: it skips and says why. Only the variable skips a
// test; the scalar paths forced any other way still fail it.

#include "datastorage/simd/SimdLevel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace Pelor::DataStorage::Simd {

// Whether PELOR_SIMD_SCALAR asks for the scalar paths (any value but "0",
// as the probe reads it) and they are forced now.
inline bool scalarSwitchedByEnvironment()
{
    const char* v = std::getenv("PELOR_SIMD_SCALAR");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0 && scalarOnly();
}

} // namespace Pelor::DataStorage::Simd

#define PELOR_SKIP_UNDER_SCALAR_SWITCH()                                                                   \
    do {                                                                                                  \
        if (::Pelor::DataStorage::Simd::scalarSwitchedByEnvironment())                                    \
            GTEST_SKIP() << "PELOR_SIMD_SCALAR forces the scalar loops: the vector kernels do not run"; \
    } while (false)
