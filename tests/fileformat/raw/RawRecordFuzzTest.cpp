// The raw record harness of the fuzzer build (tests/fuzz/fileformat) over
// its committed seeds and their cut-short forms, in every build.

#include "tests/fileformat/FormatTestData.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Names of this file, apart from those of the files it is compiled with.
namespace RawRecordFuzzTestFile {

// The harness silences the log of the whole process on its first call, as a
// fuzzer wants; the cases run after this one capture log messages, so the
// rules are dropped again when it ends.
struct HarnessLogRulesReset {
    ~HarnessLogRulesReset() { QLoggingCategory::setFilterRules(QString()); }
};

TEST(RawRecordHarness, SeedsAndTheirPrefixesDevelopOrFailCleanly)
{
    const HarnessLogRulesReset resetLogRules;
    QDir dir(QString::fromStdString(Pelor::Test::sourceFile("tests/fuzz/fileformat/corpus/fuzz_raw_record").string()));
    const QStringList names = dir.entryList(QDir::Files);
    ASSERT_GE(names.size(), 8);
    for (const QString& name : names) {
        QFile file(dir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        for (int length = bytes.size(); length >= 0; length -= length > 200 ? 97 : 13)
            EXPECT_EQ(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(length)), 0)
                << name.toStdString() << " cut to " << length;
    }
}

} // namespace RawRecordFuzzTestFile
