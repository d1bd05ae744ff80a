#pragma once

#include <filesystem>
#include <string>

namespace Pelor::Test {

// The private folder that HOME and the XDG folders point into for this test
// program; removed when the program ends.
const std::filesystem::path& tempRoot();

// A fresh empty folder below tempRoot(), unique per call.
std::filesystem::path makeTempDir(const std::string& stem = "t");

// A committed sample file under tests/data (read only).
std::filesystem::path dataFile(const std::string& name);

} // namespace Pelor::Test
