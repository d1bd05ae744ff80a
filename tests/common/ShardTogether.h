#pragma once

// Cases of a test program that judge what is made once per program (a
// static cache: files decoded, read and saved on first use) run in the same
// shard when the program's cases are sharded (PELOR_TEST_SHARDS). By
// GoogleTest's own rule a case's shard is its place among the runnable
// cases, modulo the shards: cases of other files sharing a cache fall in
// different shards as cases are added, and each shard's process makes the
// whole cache again. The shared main gives every case of a group the shard
// where its first runnable case falls, and every other case the shard
// GoogleTest gives it.

#include <initializer_list>
#include <string>
#include <vector>

namespace Pelor::Test {

// The groups of full case names ("Suite.Case", "Prefix/Suite.Case/Name"),
// in the order they were made.
inline std::vector<std::vector<std::string>>& shardGroups()
{
    static std::vector<std::vector<std::string>> groups;
    return groups;
}

// A group, made at static initialisation beside the cache it shares:
// `inline const ShardTogether name{"Suite.Case", ...};`.
struct ShardTogether {
    ShardTogether(std::initializer_list<const char*> cases) { shardGroups().emplace_back(cases.begin(), cases.end()); }
};

} // namespace Pelor::Test
