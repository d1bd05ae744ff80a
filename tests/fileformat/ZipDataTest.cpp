// The zip reader against archives written by Python's zipfile: member lists,
// added folders, name look-up, the values of each role, damaged archives and
// damaged members.

#include "fileformat/zip/ZipData.h"

#include "tests/fileformat/ZipFixtures.h"
#include "tests/filter/ParameterTreeSupport.h"

#include <QDateTime>
#include <QImage>

#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace ZipDataTestFile {

namespace {

using Pelor::ZipData;
using Pelor::Test::zipFixture;

std::vector<std::string> namesOf(const ZipData& zip)
{
    std::vector<std::string> names;
    for (int i = 0; i < zip.count(); ++i)
        names.push_back(zip.storedName(i).toStdString());
    return names;
}

// Whether a critical message the log captured contains the text.
bool anyLineContains(const Pelor::Test::LogCapture& log, const char* text)
{
    return !log.criticals().filter(QString::fromUtf8(text)).isEmpty();
}

TEST(ZipData, ListsWhatPythonWroteWithTheMissingFolderAddedBeforeItsFirstFile)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    EXPECT_EQ(zip.archivePath(), zipFixture("library.zip"));

    std::vector<std::string> expected;
    for (const auto& entry : Pelor::Test::manifest("library.zip")) {
        if (entry.name == "2-Pattern/5-Nature/005.png")
            expected.push_back("2-Pattern/5-Nature/");
        expected.push_back(entry.name);
    }
    ASSERT_EQ(expected.size(), 11u);
    EXPECT_EQ(namesOf(zip), expected);

    for (int i = 0; i < zip.count(); ++i) {
        const bool folder = zip.storedName(i).endsWith('/');
        EXPECT_EQ(zip.data(i, Pelor::ZipRoleKind).toInt(), folder ? 1 : 2) << zip.storedName(i).constData();
        EXPECT_EQ(zip.data(i, Pelor::ZipRoleFullName).toString(), QString::fromUtf8(zip.storedName(i)));
        EXPECT_EQ(zip.data(i, Pelor::ZipRoleDisplay).toString(), QString::fromUtf8(zip.storedName(i)));
    }
    // The added folder carries exactly the folder attribute.
    EXPECT_EQ(zip.attributes(3), 0x10u);
}

TEST(ZipData, AddsOnlyTheImmediateFolderOfAFileOnceAndKeepsOddNamesAsNames)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("nested.zip")));
    const std::vector<std::string> expected = {
        "a/b/", "a/b/c.png", "a/b/d.png", "e/",          "e/x.png",   "x.png",   "../",
        "../evil.png", "/abs/", "/abs/root.png", "win\\", "win\\file.png", "dup.png", "dup.png"};
    EXPECT_EQ(namesOf(zip), expected);
    for (int added : {0, 6, 8, 10})
        EXPECT_EQ(zip.attributes(added), 0x10u) << expected[size_t(added)];
    EXPECT_EQ(zip.attributes(3) & 0x10u, 0x10u);
    EXPECT_EQ(zip.attributes(5) & 0x10u, 0u);
}

TEST(ZipData, NamesEndingInASlashAreFoldersWithoutTheFolderAttribute)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("plain-folders.zip")));
    // No folder is added beside the entries that are folders already.
    EXPECT_EQ(namesOf(zip), (std::vector<std::string>{"p/", "p/q/", "p/q/r.png"}));
    EXPECT_EQ(zip.data(0, Pelor::ZipRoleKind).toInt(), 1);
    EXPECT_EQ(zip.data(1, Pelor::ZipRoleKind).toInt(), 1);
    EXPECT_EQ(zip.data(2, Pelor::ZipRoleKind).toInt(), 2);
}

struct Lookup {
    const char* name;
    int index;
};

TEST(ZipData, FindsNamesWithOrWithoutOneTrailingSeparatorCaseSensitively)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("nested.zip")));
    const Lookup cases[] = {
        {"a/b", 0},        {"a/b/", 0},          {"a/b\\", 0}, {"A/B", -1},         {"a", -1},
        {"a/b//", -1},     {"a/b/c.png", 1},     {"e", 3},     {"e/", 3},           {"x.png", 5},
        {"../evil.png", 7}, {"/abs/root.png", 9}, {"win", 10},  {"win\\file.png", 11}, {"dup.png", 13},
        {"", -1},
    };
    for (const Lookup& c : cases)
        EXPECT_EQ(zip.indexOf(QString::fromUtf8(c.name)), c.index) << c.name;
}

TEST(ZipData, GivesEveryMembersBytesAsPythonStoredThem)
{
    for (const char* archive : {"library.zip", "thumbs.zip"}) {
        ZipData zip;
        ASSERT_TRUE(zip.open(zipFixture(archive)));
        for (const auto& entry : Pelor::Test::manifest(archive)) {
            if (entry.name.back() == '/')
                continue;
            const int index = zip.indexOf(QString::fromStdString(entry.name));
            ASSERT_GE(index, 0) << entry.name;
            const QByteArray bytes = zip.data(index, Pelor::ZipRoleBytes).toByteArray();
            EXPECT_EQ(bytes.size(), entry.size) << entry.name;
            EXPECT_EQ(Pelor::Test::crcOf(bytes), entry.crc) << entry.name;
        }
    }
}

TEST(ZipData, DecodesPngWithQtAndJpegThroughTheFormatManager)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    const auto image = [&](const char* name) {
        return zip.data(zip.indexOf(QString::fromUtf8(name)), Pelor::ZipRoleImage).value<QImage>();
    };
    EXPECT_EQ(Pelor::Test::patternError(image("2-Pattern/5-Nature/005.png")), 0);
    EXPECT_EQ(Pelor::Test::patternError(image("2-Pattern/5-Nature/006.PNG")), 0);
    EXPECT_EQ(Pelor::Test::patternError(image("top.png")), 0);
    EXPECT_LE(Pelor::Test::blockError(image("3-Surface/001.jpg"), 32, 16), 3);
    const QImage antique = image("1-Classic/1-Antique/011.jpg");
    ASSERT_EQ(antique.size(), QSize(16, 8));
    const QRgb right = antique.pixel(12, 4);
    EXPECT_NEAR(qRed(right), 200, 3);
    EXPECT_NEAR(qGreen(right), 160, 3);
    EXPECT_NEAR(qBlue(right), 30, 3);

    // A member without "." and folders give no picture.
    EXPECT_TRUE(image("3-Surface/notes").isNull());
    EXPECT_TRUE(image("3-Surface/Empty/").isNull());
    EXPECT_TRUE(image("2-Pattern/5-Nature/").isNull());
}

TEST(ZipData, DosTimesGiveLocalTimesInStepsOfTwoSeconds)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    const auto time = [&](const char* name) {
        return zip.data(zip.indexOf(QString::fromUtf8(name)), Pelor::ZipRoleDateTime).toDateTime();
    };
    EXPECT_EQ(time("top.png"), QDateTime(QDate(2020, 1, 2), QTime(3, 4, 6), Qt::LocalTime));
    EXPECT_EQ(time("3-Surface/001.jpg"), QDateTime(QDate(2021, 3, 4), QTime(5, 6, 8), Qt::LocalTime));
}

TEST(ZipData, AnswersNothingOutsideItsMembersAndForOtherRoles)
{
    ZipData zip;
    EXPECT_FALSE(zip.data(0, Pelor::ZipRoleFullName).isValid());
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    EXPECT_FALSE(zip.data(-1, Pelor::ZipRoleFullName).isValid());
    EXPECT_FALSE(zip.data(zip.count(), Pelor::ZipRoleKind).isValid());
    EXPECT_FALSE(zip.data(2, 355).isValid());
    EXPECT_FALSE(zip.data(2, 361).isValid());
    EXPECT_FALSE(zip.data(2, Qt::ToolTipRole).isValid());
}

TEST(ZipData, ClosingForgetsTheArchiveAndReopeningReplacesIt)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    ASSERT_TRUE(zip.open(zipFixture("nested.zip")));
    EXPECT_EQ(zip.count(), 14);
    EXPECT_EQ(zip.indexOf(QStringLiteral("top.png")), -1);
    zip.close();
    EXPECT_EQ(zip.count(), 0);
    EXPECT_TRUE(zip.archivePath().isEmpty());
    EXPECT_EQ(zip.indexOf(QStringLiteral("a/b")), -1);
    EXPECT_FALSE(zip.data(0, Pelor::ZipRoleBytes).isValid());
}

struct BadArchive {
    const char* file;
    const char* logged;  // the start of the critical line, nullptr for none
    bool keepsPrevious;  // refused before the archive could be opened
};

TEST(ZipData, RefusesMissingAndDamagedArchives)
{
    const BadArchive cases[] = {
        {"", nullptr, true},
        {"no-such.zip", nullptr, true},
        {".", nullptr, true}, // a folder
        {"truncated.zip", "ZipData.open: error opening", true},
        {"manifest.txt", "ZipData.open: error opening", true}, // not a zip at all
        {"damaged-directory.zip", "ZipBase.open: error scanning", false},
        {"overcount.zip", "ZipBase.open: error scanning", false},
    };
    for (const BadArchive& c : cases) {
        ZipData zip;
        ASSERT_TRUE(zip.open(zipFixture("library.zip")));
        Pelor::Test::LogCapture log("default");
        const QString path = *c.file ? zipFixture(c.file) : QString();
        EXPECT_FALSE(zip.open(path)) << c.file;
        // An archive that could be opened but not read leaves the reader
        // closed; one refused before that leaves the previous archive open.
        EXPECT_EQ(zip.count(), c.keepsPrevious ? 11 : 0) << c.file;
        EXPECT_EQ(zip.archivePath().isEmpty(), !c.keepsPrevious) << c.file;
        const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
        if (c.logged) {
            ASSERT_EQ(lines.size(), 1u) << c.file;
            EXPECT_EQ(lines[0].rfind(c.logged, 0), 0u) << lines[0];
        } else {
            EXPECT_TRUE(lines.empty()) << c.file;
        }
    }
}

TEST(ZipData, DamagedMembersGiveEmptyValuesAndSayWhy)
{
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("bad-members.zip")));
    const auto bytes = [&](const char* name) {
        return zip.data(zip.indexOf(QString::fromUtf8(name)), Pelor::ZipRoleBytes).toByteArray();
    };
    {
        // A member declaring 300 MiB is refused before anything is allocated.
        Pelor::Test::LogCapture log("default");
        EXPECT_TRUE(bytes("bomb.png").isEmpty());
        EXPECT_TRUE(anyLineContains(log, "bomb.png declares 314572800 bytes"));
    }
    {
        // Data shorter than the declared size.
        Pelor::Test::LogCapture log("default");
        EXPECT_TRUE(bytes("short.png").isEmpty());
        EXPECT_TRUE(anyLineContains(log, "unzReadCurrentFile, error reading stream short.png (344 of 688)"));
    }
    {
        Pelor::Test::LogCapture log("default");
        EXPECT_TRUE(bytes("crc.png").isEmpty());
        EXPECT_TRUE(
            zip.data(zip.indexOf(QStringLiteral("crc.png")), Pelor::ZipRoleImage).value<QImage>().isNull());
        EXPECT_TRUE(anyLineContains(log, "unzCloseCurrentFile, CRC error on crc.png"));
    }
    {
        // A picture whose header asks for 10^10 pixels is not decoded.
        Pelor::Test::LogCapture log("default");
        EXPECT_TRUE(
            zip.data(zip.indexOf(QStringLiteral("huge.png")), Pelor::ZipRoleImage).value<QImage>().isNull());
        EXPECT_TRUE(anyLineContains(log, "100000 x 100000 pixels, refused"));
    }
    // The reader goes on working after the failures.
    EXPECT_EQ(Pelor::Test::patternError(
                  zip.data(zip.indexOf(QStringLiteral("fine.png")), Pelor::ZipRoleImage).value<QImage>()),
              0);
}

struct MemberKind {
    const char* name;  // as Python's zipfile and Info-ZIP's zipinfo read it (UTF-8)
    const char* bytes; // nullptr: refused
    const char* said;  // what the refusal says
};

TEST(ZipData, ReadsEveryNameEncodingAndEachMemberAtItsOwnPlaceAndRefusesWhatItCannotDecode)
{
    // member-kinds.zip (make_zips.py): names in code page 437 without the
    // UTF-8 flag (Python's reading), UTF-8 with the flag, UTF-8 without it
    // (as macOS writes; kept as UTF-8), an Info-ZIP Unicode Path field
    // (zipinfo's reading), two code page 437 names that differ only in a
    // high byte, each compression method Python writes, a member with the
    // encryption flag, and two equal names.
    const MemberKind cases[] = {
        {"L\u00f6we.png", "cp437 oe", nullptr},
        {"Stra\u00dfe/", nullptr, nullptr}, // the folder the reader adds
        {"Stra\u00dfe/B\u00e4r.png", "utf-8 flagged", nullptr},
        {"Ma\u00dfe.png", "utf-8 unflagged", nullptr},
        {"caf\u00e9.png", "unicode path", nullptr},
        {"\u00c7a.png", "cp437 C cedilla", nullptr},
        {"\u00c9a.png", "cp437 E acute", nullptr},
        {"stored.png", "stored", nullptr},
        {"bzip2.png", nullptr, "zip member bzip2.png is compressed with method 12 (bzip2), which is not read"},
        {"lzma.png", nullptr, "zip member lzma.png is compressed with method 14 (LZMA), which is not read"},
        {"locked.png", nullptr, "zip member locked.png is encrypted and no password is given"},
        {"twice.png", "first", nullptr},
        {"twice.png", "second", nullptr},
    };
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("member-kinds.zip")));
    ASSERT_EQ(zip.count(), int(std::size(cases)));
    for (int i = 0; i < zip.count(); ++i) {
        const MemberKind& c = cases[i];
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(zip.data(i, Pelor::ZipRoleFullName).toString(), name) << i;
        EXPECT_EQ(zip.name(i), name) << i;
        if (name.endsWith(QLatin1Char('/')))
            continue;
        // Distinct names are distinct keys; of equal names the later wins.
        EXPECT_EQ(zip.indexOf(name), name == QLatin1String("twice.png") ? 12 : i) << c.name;
        Pelor::Test::LogCapture log("default");
        const QByteArray bytes = zip.data(i, Pelor::ZipRoleBytes).toByteArray();
        EXPECT_EQ(bytes, QByteArray(c.bytes)) << c.name;
        if (c.said)
            EXPECT_TRUE(anyLineContains(log, c.said)) << c.name;
        else
            EXPECT_TRUE(log.criticals().isEmpty()) << log.criticals().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ZipData, SaysWhyAMemberWithItsSizesInTheZip64FieldIsNotRead)
{
    // zip64-sizes.zip: the sizes only in the ZIP64 field, as zip -fz writes
    // them (Python and unzip -t read the first two and find the third's CRC
    // wrong). minizip 1.1 does not read that field on 64-bit systems and
    // would read past the member: the reader says so rather than that the
    // member declares 4294967295 bytes.
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("zip64-sizes.zip")));
    ASSERT_EQ(zip.count(), 3);
    for (const char* name : {"deflated.png", "stored.png", "crc.png"}) {
        Pelor::Test::LogCapture log("default");
        EXPECT_TRUE(zip.data(zip.indexOf(QString::fromUtf8(name)), Pelor::ZipRoleBytes).toByteArray().isEmpty());
        const std::string said = std::string("zip member ") + name + " keeps its sizes in the ZIP64 field";
        EXPECT_TRUE(anyLineContains(log, said.c_str())) << log.criticals().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(ZipData, SaysWhenALocalHeaderDisagreesWithTheCentralDirectory)
{
    // disagreeing.zip: the local header of each of the first three members
    // says another name (of the same length), method or compressed size
    // than the central directory. The name is read as unzip -t reads it,
    // with the central directory's (minizip compares only its length).
    const MemberKind cases[] = {
        {"name.png", "", nullptr},
        {"method.png", nullptr, "error -103 opening stream for method.png, no password (its local header is"},
        {"size.png", nullptr, "error -103 opening stream for size.png, no password (its local header is damaged"},
        {"fine.png", "", nullptr},
    };
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("disagreeing.zip")));
    ASSERT_EQ(zip.count(), int(std::size(cases)));
    for (const MemberKind& c : cases) {
        Pelor::Test::LogCapture log("default");
        const QByteArray bytes = zip.data(zip.indexOf(QString::fromUtf8(c.name)), Pelor::ZipRoleBytes).toByteArray();
        EXPECT_EQ(bytes.isEmpty(), c.bytes == nullptr) << c.name;
        if (c.said) {
            EXPECT_TRUE(anyLineContains(log, c.said)) << log.criticals().join(QLatin1Char('\n')).toStdString();
        } else {
            EXPECT_EQ(Pelor::Test::crcOf(bytes), Pelor::Test::crcOf(zip.data(zip.indexOf(QStringLiteral("fine.png")),
                                                                             Pelor::ZipRoleBytes)
                                                                     .toByteArray()))
                << c.name;
        }
    }
}

TEST(ZipData, ThumbnailsNeedAGuiApplication)
{
    // Without one (this program has none) the thumbnail is invalid rather
    // than a fatal error of the pixmap code.
    ZipData zip;
    ASSERT_TRUE(zip.open(zipFixture("library.zip")));
    EXPECT_FALSE(zip.data(zip.indexOf(QStringLiteral("top.png")), Pelor::ZipRoleDecoration).isValid());
}

} // namespace

} // namespace ZipDataTestFile
