#include "app/KernelUtils.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <cstdlib>
#include <cstring>

// Names of this file, apart from those of the files it is compiled with.
namespace KernelUtilsTestFile {

namespace {

TEST(KernelCategory, IsLibKernelAndCreatedOnce)
{
    const QLoggingCategory& a = Pelor::logCategory();
    const QLoggingCategory& b = Pelor::logCategory();
    EXPECT_EQ(&a, &b);
    EXPECT_STREQ(a.categoryName(), "lib.kernel");
}

} // namespace

} // namespace KernelUtilsTestFile
