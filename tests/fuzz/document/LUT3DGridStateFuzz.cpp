// A hostile grid state text: what the validator accepts has the sizes it
// promises, finite offsets within 3, and writes back to a text that reads
// to the same grid.

#include "document/adjustments/LUT3DGridState.h"

#include <QByteArray>

#include <cmath>
#include <cstddef>
#include <cstdint>

// Qt 5.15's JSON parser drops the value of a repeated object key without
// freeing it (a leak inside Qt Core, reproduced by {"a":{},"a":{}}).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libQt5Core\n";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document;
    if (size > (1u << 20))
        return 0;
    int space = 0;
    LUTGrid grid;
    if (!GridStateFromJson(QByteArray(reinterpret_cast<const char*>(data), int(size)), space, grid))
        return 0;
    if (space < 1 || space > 7 || grid.cols < 4 || grid.cols > 32 || grid.rows < 4 || grid.rows > 12 ||
        (grid.cols <= 12 && grid.rows != grid.cols))
        __builtin_trap();
    for (int k = 0; k < grid.cols * grid.rows; ++k)
        for (float v : {grid.data[k].x, grid.data[k].y, grid.data[k].z})
            if (!(std::fabs(v) <= 3.0f))
                __builtin_trap();
    int again = 0;
    LUTGrid back;
    if (!GridStateFromJson(GridStateToJson(space, grid), again, back) || again != space || back.cols != grid.cols ||
        back.rows != grid.rows)
        __builtin_trap();
    for (int k = 0; k < grid.cols * grid.rows; ++k)
        if (back.data[k].x != grid.data[k].x || back.data[k].y != grid.data[k].y || back.data[k].z != grid.data[k].z)
            __builtin_trap();
    return 0;
}
