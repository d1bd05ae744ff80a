#include "cmm/core/IlluminantName.h"

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace IlluminantNameTestFile {

using namespace Pelor::CMM;

TEST(IlluminantName, StandardWhites)
{
    EXPECT_EQ(IlluminantName(0.3127, 0.3291), "D65 (daylight)");
    EXPECT_EQ(IlluminantName(0.3457, 0.3585), "D50");
    EXPECT_EQ(IlluminantName(0.4476, 0.4074), "CIE illuminant A");
    EXPECT_EQ(IlluminantName(0.3101, 0.3162), "CIE illuminant C");
    // Within 5e-6 squared distance of D65 and of the daylight D65 entry: the
    // earlier table entry wins.
    EXPECT_EQ(IlluminantName(0.3128, 0.3290), "D65 (daylight)");
}

TEST(IlluminantName, CorrelatedColourTemperature)
{
    EXPECT_EQ(IlluminantName(0.33, 0.33), "5612K");
    // Planckian 2856 K (illuminant A is on the locus) slightly off the table.
    const QString a = IlluminantName(0.4476, 0.4100);
    ASSERT_TRUE(a.endsWith('K')) << a.toStdString();
    EXPECT_NEAR(a.chopped(1).toInt(), 2856, 40);
}

TEST(IlluminantName, UnnamedPoint)
{
    EXPECT_TRUE(IlluminantName(0.1, 0.1).isNull());
}

} // namespace IlluminantNameTestFile
