#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Pelor::Test {

// True in the sanitizer builds. They run several times slower, and their job
// is memory and thread safety: exhaustive sweeps there check a sample of
// their cases; the optimised build checks them all.
#ifdef PELOR_SANITIZED_BUILD
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// The stride of a sweep: every case in the optimised build, every
// sanitizedStride-th case in the sanitizer builds.
constexpr int sweepStride(int sanitizedStride) { return kSanitized ? sanitizedStride : 1; }

// The longest a test waits for an event that must come (a signal, a
// window's exposure, another thread's result): a guard against a hang only,
// as a loaded machine can hold an event back for seconds. A test never
// depends on an event coming sooner.
inline constexpr int kEventWaitMs = 120000;

// The private folder that HOME and the XDG folders point into for this test
// program; removed when the program ends.
const std::filesystem::path& tempRoot();

// A fresh empty folder below tempRoot(), unique per call.
std::filesystem::path makeTempDir(const std::string& stem = "t");

// A committed sample file under tests/data (read only).
std::filesystem::path dataFile(const std::string& name);

// The bytes of a file; empty when it cannot be read.
std::string readText(const std::filesystem::path& path);

// The names in a folder, as the bytes the system holds them in (no "." and
// ".."); empty for a folder that cannot be read.
std::set<std::string> folderNames(const std::filesystem::path& folder);

// A program run to its end: `arguments` (the program's path first) as the
// bytes given, with the variables of `environment` set; its exit code (-1
// when it did not exit, or was killed still running after nine minutes),
// what it wrote to standard output and error, and its peak resident size in
// kilobytes (of it or of a child it waited for).
struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
    long peakKiB = 0;
};
ProgramRun runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::pair<std::string, std::string>>& environment);

// A test name made of a case's description: letters and digits kept, the
// rest turned into underscores (GoogleTest takes no other characters).
std::string caseNameOf(std::string description);

} // namespace Pelor::Test
