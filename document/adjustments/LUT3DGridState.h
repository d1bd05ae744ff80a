#pragma once

// The grid state of the table editor's colour wheel: the colour model and
// the node offsets a table was made from, as a compact JSON text kept in the
// parameters' TextData and in the table file's comment block, so that the
// editor reopens a table with the exact grid.
//
// The text comes from files and documents: it is used only when every size,
// the model name and every offset check out (GridStateFromJson).

#include "app/MatrixDynamic.h"

#include <QByteArray>
#include <QString>

namespace Pelor::Document {

// One node's offset: x and y in wheel radii, z its lightness offset.
struct LUTGridPoint {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The grid: width = sectors, height = circles; element (circle c, sector s)
// at c * sectors + s, circle 0 the centre.
using LUTGrid = MatrixDynamic<LUTGridPoint>;

// The name of a colour model value 1..7 ("HSL", "HSV", "HSI", "Lab", "YUV",
// "AHSL", "HCY"); empty for any other value.
QString GridColorSpaceName(int colorSpace);

// {"1_ColorSpace": name, "2_GridSize": {"circles": M, "sectors": S},
// "3_GridData": [{"x", "y", "z"}, ...]} compact; empty for an unknown model
// or a grid without sectors or circles.
QByteArray GridStateToJson(int colorSpace, const LUTGrid& grid);

// True, with the model value and the grid, only when the text is a valid
// grid state: a known model name (letter case counts); 4 <= circles <= 12,
// 4 <= sectors <= 32, circles = sectors when sectors <= 12; exactly
// sectors x circles points whose "x", "y" and "z" (a member that is
// missing or not a number reads as 0) are not NaN and not beyond 3 in
// magnitude. Otherwise nothing changes.
bool GridStateFromJson(const QByteArray& text, int& colorSpace, LUTGrid& grid);

} // namespace Pelor::Document
