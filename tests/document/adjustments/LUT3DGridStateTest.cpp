// The table editor's grid state: written compact in member order, read back
// exactly, and refused whole for every rule a stored text can break.

#include "document/adjustments/LUT3DGridState.h"

#include <gtest/gtest.h>

namespace LUT3DGridStateTestDetail {
namespace {

using namespace Pelor;
using namespace Pelor::Document;

// Fills the grid with a pattern that depends on the index alone. The remainders by 17, 23 and 5
// repeat at different lengths, so neighbouring points differ and a swapped or shifted point shows
// up when the text is read back. x runs from -0.08 to 0.08, y from 0 down to -0.066, and z is -1
// at every fifth point and 0 elsewhere.
LUTGrid seededGrid(int sectors, int circles)
{
    LUTGrid g(sectors, circles);
    for (int k = 0; k < sectors * circles; ++k)
        g.data[k] = LUTGridPoint{0.01f * float(k % 17) - 0.08f, -0.003f * float(k % 23), k % 5 ? 0.0f : -1.0f};
    return g;
}

TEST(LUT3DGridState, WritesAndReadsBack)
{
    // The two sizes differ on purpose: a mix-up of sectors and circles would show in the text and
    // again in cols and rows.
    const LUTGrid grid = seededGrid(16, 12);
    const QByteArray text = GridStateToJson(4, grid);
    EXPECT_TRUE(text.startsWith("{\"1_ColorSpace\":\"Lab\",\"2_GridSize\":{\"circles\":12,\"sectors\":16},"
                                "\"3_GridData\":[{\"x\":"))
        << text.toStdString();
    EXPECT_FALSE(text.contains('\n'));
    // Each point writes its "x" key once, so the count has to equal the number of points: 16 * 12
    // = 192.
    EXPECT_EQ(text.count("\"x\""), 192);
    int space = 0;
    LUTGrid back;
    ASSERT_TRUE(GridStateFromJson(text, space, back));
    EXPECT_EQ(space, 4);
    // Both sizes are asserted because the loop below indexes back.data up to 191, which a smaller
    // grid would not have.
    ASSERT_EQ(back.cols, 16);
    ASSERT_EQ(back.rows, 12);
    for (int k = 0; k < 192; ++k) {
        // Compared for equality, not nearness: the text must carry enough digits for each float to
        // come back with the same value.
        EXPECT_EQ(back.data[k].x, grid.data[k].x) << k;
        EXPECT_EQ(back.data[k].y, grid.data[k].y) << k;
        EXPECT_EQ(back.data[k].z, grid.data[k].z) << k;
    }
    // Unknown models and empty grids write nothing.
    EXPECT_TRUE(GridStateToJson(0, grid).isEmpty());
    // 0 and 8 are the nearest codes on either side of the valid ones, 1 to 7, whose names the loop
    // below checks.
    EXPECT_TRUE(GridStateToJson(8, grid).isEmpty());
    EXPECT_TRUE(GridStateToJson(1, LUTGrid()).isEmpty());
    for (int v = 1; v <= 7; ++v)
        EXPECT_FALSE(GridColorSpaceName(v).isEmpty());
}

// A grid state text of the model name, sizes and points, with the points'
// text given whole or made of n copies of one point.
QByteArray state(const char* name, const char* size, int points, const char* point = "{\"x\":0.1,\"y\":-0.2,\"z\":0.5}")
{
    QByteArray data;
    for (int i = 0; i < points; ++i)
        data += (i ? "," : "") + QByteArray(point);
    return "{\"1_ColorSpace\":\"" + QByteArray(name) + "\",\"2_GridSize\":" + size + ",\"3_GridData\":[" + data + "]}";
}

TEST(LUT3DGridState, RefusedTexts)
{
    struct Case {
        QByteArray text;
        bool ok;
        const char* why;
    };
    // S stands for sectors and M for circles. In the rows that break a size limit the point count
    // still fits the sizes, such as 12 * 33 = 396 or 13 * 24 = 312, so the refusal comes from the
    // limit and not from the count.
    const Case cases[] = {
        {state("HSL", "{\"circles\":8,\"sectors\":8}", 64), true, "S = M = 8"},
        {state("YUV", "{\"circles\":12,\"sectors\":24}", 288), true, "S = 24, M = 12"},
        {state("HCY", "{\"circles\":4,\"sectors\":32}", 128, "{\"x\":1,\"y\":2}"), true, "z missing"},
        {state("HSL", "{\"circles\":12,\"sectors\":8}", 96), false, "S <= 12 needs M = S"},
        {state("HSL", "{\"circles\":3,\"sectors\":3}", 9), false, "too few"},
        {state("HSL", "{\"circles\":12,\"sectors\":33}", 396), false, "too many sectors"},
        {state("HSL", "{\"circles\":13,\"sectors\":24}", 312), false, "too many circles"},
        {state("HSL", "{\"circles\":8,\"sectors\":8}", 63), false, "one point short"},
        {state("HSL", "{\"circles\":8,\"sectors\":8}", 65), false, "one point more"},
        {state("HSL", "{\"circles\":8,\"sectors\":8}", 64, "{\"x\":3.5,\"y\":0}"), false, "x beyond 3"},
        {state("HSL", "{\"circles\":8,\"sectors\":8}", 64, "{\"x\":0,\"y\":0,\"z\":-1e300}"), false, "z huge"},
        {state("lab", "{\"circles\":8,\"sectors\":8}", 64), false, "letter case"},
        {state("XYZ", "{\"circles\":8,\"sectors\":8}", 64), false, "unknown model"},
        {state("HSL", "[8,8]", 64), false, "size not an object"},
        {state("HSL", "{\"circles\":8.5,\"sectors\":8}", 64), false, "fractional size"},
        {state("HSL", "{\"sectors\":8}", 64), false, "circles missing"},
        {"{\"1_ColorSpace\":\"HSL\",\"2_GridSize\":{\"circles\":4,\"sectors\":4}}", false, "no data"},
        {"{\"1_ColorSpace\":\"HSL\",\"2_GridSize\":{\"circles\":4,\"sectors\":4},\"3_GridData\":{}}", false,
         "data not an array"},
        {"[]", false, "not an object"},
        {"{}", false, "empty"},
        {"{\"1_ColorSpace\":\"HSL\"", false, "cut short"},
        {"", false, "nothing"},
    };
    for (const Case& c : cases) {
        // Markers that no accepted text could leave behind: 99 is no model code, and 2 by 2 is
        // smaller than the 3 by 3 refused above. A reader that assigned its outputs before the
        // whole text had passed would be caught by them.
        int space = 99;
        LUTGrid grid(2, 2);
        EXPECT_EQ(GridStateFromJson(c.text, space, grid), c.ok) << c.why;
        if (!c.ok) {
            EXPECT_EQ(space, 99) << c.why;
            EXPECT_EQ(grid.cols, 2) << c.why;
        }
    }
}

} // namespace
} // namespace LUT3DGridStateTestDetail
