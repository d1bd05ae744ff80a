// Reads of one zip model from several threads at once: the reader
// serialises its archive reads, so every thread gets every member's bytes
// and pictures intact.

#include "fileformat/zip/ZipModelTree.h"

#include "tests/common/TestSupport.h"
#include "tests/fileformat/ZipFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ZipConcurrencyTestFile {

namespace {

using Pelor::ZipModelTree;
using Pelor::Test::zipFixture;

TEST(ZipModelTree, SeveralThreadsReadMembersAtOnce)
{
    ZipModelTree model;
    ASSERT_TRUE(model.OpenArchive(zipFixture("library.zip")));
    const auto entries = Pelor::Test::manifest("library.zip");
    std::atomic<int> wrong{0};
    std::atomic<int> reads{0};
    const int rounds = Pelor::Test::kSanitized ? 3 : 20;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < rounds; ++round) {
                for (size_t k = 0; k < entries.size(); ++k) {
                    const auto& entry = entries[(k + size_t(t) * 3) % entries.size()];
                    if (entry.name.back() == '/')
                        continue;
                    const QModelIndex index = model.IndexByName(QString::fromStdString(entry.name));
                    const QByteArray bytes = model.data(index, Pelor::ZipRoleBytes).toByteArray();
                    if (Pelor::Test::crcOf(bytes) != entry.crc || bytes.size() != entry.size)
                        ++wrong;
                    ++reads;
                }
                const QImage image =
                    model.data(model.IndexByName(QStringLiteral("3-Surface/001.jpg")), Pelor::ZipRoleImage)
                        .value<QImage>();
                if (Pelor::Test::blockError(image, 32, 16) > 3)
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(reads.load(), 4 * rounds * 6);
}

} // namespace

} // namespace ZipConcurrencyTestFile
