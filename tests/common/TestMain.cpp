// GoogleTest main shared by every test program. Before any test runs, HOME and
// the XDG folders point into a private temporary folder, so no test writes to
// the real home or the source tree; the folder goes when the program ends.
// The camera raw decoder of the build is the one the formats start (and the
// programs a test starts with them), unless PELOR_RAW_DECODER names another.
// The locale codec is the file-name codec every program installs, so that
// paths and texts are read here as the programs read them.
// A sharded run (GTEST_TOTAL_SHARDS, GTEST_SHARD_INDEX) keeps the cases of
// each group of ShardTogether.h in one shard.

#include "tests/common/ShardTogether.h"
#include "tests/common/TestSupport.h"

#include "app/FileNameCodec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace {

void isolateHome()
{
    const auto& root = Pelor::Test::tempRoot();
    auto setDir = [&](const char* var, const char* sub) {
        std::filesystem::path dir = root / sub;
        std::filesystem::create_directories(dir);
        ::setenv(var, dir.c_str(), 1);
    };
    setDir("HOME", "home");
    setDir("XDG_CONFIG_HOME", "home/.config");
    setDir("XDG_DATA_HOME", "home/.local/share");
    setDir("XDG_STATE_HOME", "home/.local/state");
    setDir("XDG_CACHE_HOME", "home/.cache");
    setDir("XDG_RUNTIME_DIR", "runtime");
    std::filesystem::permissions(root / "runtime", std::filesystem::perms::owner_all);
}

void nameRawDecoder()
{
#ifdef PELOR_RAW_DECODER_BUILT
    ::setenv("PELOR_RAW_DECODER", PELOR_RAW_DECODER_BUILT, 0);
#endif
}

// GoogleTest's sharding with the groups of ShardTogether.h each in the
// shard of its first runnable case: this shard's cases become the filter
// and GoogleTest's own sharding is left off. Where no group is made, the
// variables do not name a shard, or a filter is given, GoogleTest shards.
void shardWithGroups()
{
    const char* total = std::getenv("GTEST_TOTAL_SHARDS");
    const char* index = std::getenv("GTEST_SHARD_INDEX");
    if (!total || !index || Pelor::Test::shardGroups().empty() || GTEST_FLAG_GET(filter) != "*")
        return;
    const int shards = std::atoi(total), shard = std::atoi(index);
    if (shards < 2 || shard < 0 || shard >= shards)
        return;
    // The runnable cases in the order GoogleTest counts them.
    const bool disabledRun = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> names;
    const ::testing::UnitTest& unit = *::testing::UnitTest::GetInstance();
    for (int i = 0; i < unit.total_test_suite_count(); ++i) {
        const ::testing::TestSuite& suite = *unit.GetTestSuite(i);
        for (int j = 0; j < suite.total_test_count(); ++j) {
            const ::testing::TestInfo& info = *suite.GetTestInfo(j);
            const std::string suiteName = info.test_suite_name(), caseName = info.name();
            if (!disabledRun && (suiteName.rfind("DISABLED_", 0) == 0 || caseName.rfind("DISABLED_", 0) == 0))
                continue;
            names.push_back(suiteName + "." + caseName);
        }
    }
    std::map<std::string, int> placed;
    for (const std::vector<std::string>& group : Pelor::Test::shardGroups()) {
        const auto first = std::find_if(names.begin(), names.end(), [&](const std::string& name) {
            return std::find(group.begin(), group.end(), name) != group.end();
        });
        if (first != names.end())
            for (const std::string& name : group)
                placed.emplace(name, int((first - names.begin()) % shards));
    }
    std::string filter;
    for (size_t i = 0; i < names.size(); ++i) {
        const auto at = placed.find(names[i]);
        if ((at != placed.end() ? at->second : int(i % size_t(shards))) != shard)
            continue;
        if (!filter.empty())
            filter += ':';
        filter += names[i];
    }
    ::unsetenv("GTEST_TOTAL_SHARDS");
    ::unsetenv("GTEST_SHARD_INDEX");
    GTEST_FLAG_SET(filter, filter.empty() ? std::string("-*") : filter);
}

} // namespace

int main(int argc, char** argv)
{
    Pelor::installFileNameCodec();
    isolateHome();
    nameRawDecoder();
    ::testing::InitGoogleTest(&argc, argv);
    shardWithGroups();
    int rc = RUN_ALL_TESTS();
    std::error_code ec;
    std::filesystem::remove_all(Pelor::Test::tempRoot(), ec);
    return rc;
}
