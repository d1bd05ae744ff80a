#include "tests/common/TestSupport.h"

#include "tests/common/SourceTree.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace Pelor::Test {

namespace {

std::filesystem::path createRoot()
{
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::string pattern = (base / "pelor-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create the test folder below " + base.string());
    return pattern;
}

} // namespace

const std::filesystem::path& tempRoot()
{
    static const std::filesystem::path root = createRoot();
    return root;
}

std::filesystem::path makeTempDir(const std::string& stem)
{
    static std::atomic<int> counter{0};
    std::filesystem::path dir = tempRoot() / (stem + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path dataFile(const std::string& name)
{
    return std::filesystem::path(PELOR_TEST_DATA_DIR) / name;
}

std::filesystem::path sourceFile(const std::string& relative)
{
    return std::filesystem::path(PELOR_SOURCE_TREE_DIR) / relative;
}

std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string caseNameOf(std::string description)
{
    for (char& ch : description)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return description;
}

} // namespace Pelor::Test
