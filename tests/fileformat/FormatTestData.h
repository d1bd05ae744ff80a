#pragma once

// Paths into the format tests' committed data (tests/fileformat/data): the
// fixtures, the scripts that made them and the expected decodes.

#include "tests/common/SourceTree.h"

#include <QString>

namespace Pelor::Test {

// The data folder, or "<data folder>/<relative>" (kept as given, trailing
// separator included).
inline QString formatDataPath(const char* relative = "")
{
    const QString dir = QString::fromStdString(sourceFile("tests/fileformat/data").string());
    return *relative ? dir + QLatin1Char('/') + QString::fromUtf8(relative) : dir;
}

} // namespace Pelor::Test
