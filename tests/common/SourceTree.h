#pragma once

#include <filesystem>
#include <string>

namespace Pelor::Test {

// A file or folder of the source tree (read only), by its path from the top
// folder. The clone's folder is compiled into the test support library alone,
// so the compiler cache serves the test files to a clone in another folder.
std::filesystem::path sourceFile(const std::string& relative);

} // namespace Pelor::Test
