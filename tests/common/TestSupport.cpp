#include "tests/common/TestSupport.h"

#include "tests/common/ChildProcess.h"
#include "tests/common/SourceTree.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include <dirent.h>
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

std::set<std::string> folderNames(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.insert(e->d_name);
        ::closedir(d);
    }
    return names;
}

// Long enough for the largest picture a test paints under the sanitizers,
// short of CTest's limit, so that a child that hangs is told as the run's
// failure.
constexpr int kProgramRunLimitMs = 540000;

ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment)
{
    const ChildRun child = runChild(arguments, environment, {}, kProgramRunLimitMs);
    ProgramRun run;
    run.exitCode = child.finished && child.exited ? child.exitCode : -1;
    run.peakKiB = child.peakKiB;
    run.out = child.output.toStdString();
    run.err = child.errors.toStdString();
    return run;
}

std::string caseNameOf(std::string description)
{
    for (char& ch : description)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return description;
}

} // namespace Pelor::Test
