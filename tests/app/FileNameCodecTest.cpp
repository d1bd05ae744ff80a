// File names are bytes: the locale codec reads every byte string as a text
// and writes that text back as the same bytes (valid UTF-8 as Qt's UTF-8
// codec and Python read it, every other byte as Python's "surrogateescape"
// keeps it), in one piece or in the pieces of a stream; and Qt's files,
// folders, saves and settings, which go through it, open, list and write a
// Latin-1 "caf\xe9.png" under its own bytes.

#include "app/FileNameCodec.h"
#include "tests/app/QtPrinters.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QSettings>
#include <QTextCodec>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace FileNameCodecTestFile {

// The codec installed for one test, the earlier one back after it.
class FileNames : public ::testing::Test {
protected:
    void SetUp() override
    {
        before_ = QTextCodec::codecForLocale();
        Pelor::installFileNameCodec();
    }
    void TearDown() override { QTextCodec::setCodecForLocale(before_); }

private:
    QTextCodec* before_ = nullptr;
};

// Byte strings where UTF-8 has its edges: every string of one and two
// bytes, every lead of three and four bytes with each second byte and a
// continuation after it, and random strings of mostly high bytes.
std::vector<QByteArray> byteStrings()
{
    std::vector<QByteArray> strings;
    for (int a = 0; a < 256; ++a) {
        strings.push_back(QByteArray(1, char(a)));
        for (int b = 0; b < 256; ++b)
            strings.push_back(QByteArray(1, char(a)) + char(b));
    }
    for (int lead = 0xe0; lead <= 0xf7; ++lead)
        for (int second = 0x70; second <= 0xcf; ++second) {
            strings.push_back(QByteArray(1, char(lead)) + char(second) + char(0x80));
            strings.push_back(QByteArray(1, char(lead)) + char(second) + char(0xbf) + char(0x9f) + 'x');
        }
    std::mt19937 random(119);
    for (int i = 0; i < 20000; ++i) {
        QByteArray s;
        const int n = 1 + int(random() % 9);
        for (int k = 0; k < n; ++k) {
            const uint32_t r = random();
            s += char(r % 4 == 0 ? 0x20 + (r >> 8) % 0x60 : 0x80 + (r >> 8) % 0x80);
        }
        strings.push_back(s);
    }
    return strings;
}

TEST_F(FileNames, EveryByteStringReadsAndWritesBackAsItsBytes)
{
    QTextCodec* codec = QTextCodec::codecForLocale();
    ASSERT_EQ(codec, Pelor::fileNameCodec());
    QTextCodec* utf8 = QTextCodec::codecForName("UTF-8");
    int valid = 0;
    for (const QByteArray& bytes : byteStrings()) {
        if (bytes.contains('\0'))
            continue; // no path holds a NUL
        const QString name = QFile::decodeName(bytes);
        ASSERT_EQ(QFile::encodeName(name), bytes) << bytes.toHex().toStdString();
        // Valid UTF-8 reads as Qt's UTF-8 codec reads it.
        QTextCodec::ConverterState state;
        const QString qt = utf8->toUnicode(bytes.constData(), bytes.size(), &state);
        if (state.invalidChars == 0 && state.remainingChars == 0 && !bytes.startsWith("\xef\xbb\xbf")) {
            ++valid;
            EXPECT_EQ(name, qt) << bytes.toHex().toStdString();
        }
    }
    EXPECT_GT(valid, 2000);
}

// The codec's reading of each string is Python's (its UTF-8 decoder with
// "surrogateescape", as Python reads file names), unit for unit.
TEST_F(FileNames, BytesReadAsPythonReadsFileNames)
{
    std::vector<QByteArray> strings = byteStrings();
    strings.erase(std::remove_if(strings.begin(), strings.end(), [](const QByteArray& s) { return s.contains('\0'); }),
                  strings.end());
    QByteArray input;
    for (const QByteArray& s : strings)
        input += s.toHex() + '\n';
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys\n"
                                 "for line in sys.stdin:\n"
                                 "    t = bytes.fromhex(line.strip()).decode('utf-8', 'surrogateescape')\n"
                                 "    print(t.encode('utf-16-be', 'surrogatepass').hex())\n")});
    ASSERT_TRUE(python.waitForStarted(Pelor::Test::kEventWaitMs));
    python.write(input);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(Pelor::Test::kEventWaitMs));
    const QList<QByteArray> lines = python.readAllStandardOutput().split('\n');
    ASSERT_GE(lines.size(), int(strings.size())) << python.readAllStandardError().toStdString();
    for (size_t i = 0; i < strings.size(); ++i) {
        const QString read = QFile::decodeName(strings[i]);
        QByteArray units;
        for (QChar c : read)
            units += QByteArray::number(c.unicode() | 0x10000, 16).mid(1);
        ASSERT_EQ(units, lines[int(i)]) << strings[i].toHex().toStdString();
    }
}

// A stream read in pieces of any size reads as in one piece: a sequence
// cut by the end of a piece waits for the next one.
TEST_F(FileNames, AStreamReadInPiecesReadsAsInOne)
{
    const QByteArray text("caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x98\x80 caf\xe9 \xe2\x9c \xed\xa0\x80 end");
    QTextCodec* codec = Pelor::fileNameCodec();
    const QString whole = codec->toUnicode(text);
    for (int cut = 0; cut <= text.size(); ++cut)
        for (int second = cut; second <= text.size(); ++second) {
            QTextDecoder decoder(codec, QTextCodec::IgnoreHeader);
            QString pieces = decoder.toUnicode(text.left(cut));
            pieces += decoder.toUnicode(text.mid(cut, second - cut));
            pieces += decoder.toUnicode(text.mid(second));
            ASSERT_EQ(pieces, whole) << cut << " " << second;
        }
    // And written in pieces cut inside a pair of surrogates.
    for (int cut = 0; cut <= whole.size(); ++cut) {
        QTextEncoder encoder(codec, QTextCodec::IgnoreHeader);
        QByteArray pieces = encoder.fromUnicode(whole.left(cut));
        pieces += encoder.fromUnicode(whole.mid(cut));
        EXPECT_EQ(pieces, text) << cut;
    }
    // A lone surrogate of no byte writes as "?", as Qt's UTF-8 codec writes
    // it (which drops one at the end of the text).
    const QString lone = QStringLiteral("a") + QChar(0xd800) + QStringLiteral("b") + QChar(0xdc41) + QStringLiteral("c");
    EXPECT_EQ(codec->fromUnicode(lone), QByteArray("a?b?c"));
    EXPECT_EQ(QTextCodec::codecForName("UTF-8")->fromUnicode(lone), QByteArray("a?b?c"));
    EXPECT_EQ(codec->fromUnicode(QStringLiteral("a") + QChar(0xd800)), QByteArray("a?"));
}

TEST_F(FileNames, QtsFilesFoldersSavesAndSettingsKeepTheBytesOfAName)
{
    const std::string folder = Pelor::Test::makeTempDir("names").string();
    const std::string latin1 = "caf\xe9.png";
    {
        const int fd = ::open((folder + "/" + latin1).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "bytes", 5), 5);
        ::close(fd);
    }
    const QString dir = QFile::decodeName(QByteArray::fromStdString(folder));
    // The folder's list names the file as it is, and that name opens it.
    const QStringList listed = QDir(dir).entryList(QDir::Files);
    ASSERT_EQ(listed.size(), 1);
    QFile file(QDir(dir).filePath(listed[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.errorString().toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("bytes"));
    EXPECT_TRUE(QFileInfo(dir + QLatin1Char('/') + QFile::decodeName(QByteArray::fromStdString(latin1))).isFile());
    // A save under such a name writes that name, not one with U+FFFD.
    QSaveFile save(dir + QLatin1Char('/') + QFile::decodeName("out\xe9\xff.tif"));
    ASSERT_TRUE(save.open(QIODevice::WriteOnly));
    ASSERT_EQ(save.write("x", 1), 1);
    ASSERT_TRUE(save.commit());
    EXPECT_EQ(Pelor::Test::folderNames(folder), (std::set<std::string>{latin1, "out\xe9\xff.tif"}));
    // A last folder or file kept in the settings comes back as the same
    // name.
    const QString settingsPath = dir + QStringLiteral("/settings.ini");
    {
        QSettings settings(settingsPath, QSettings::IniFormat);
        settings.setValue(QStringLiteral("LastDir"), file.fileName());
    }
    QSettings settings(settingsPath, QSettings::IniFormat);
    const QString last = settings.value(QStringLiteral("LastDir")).toString();
    EXPECT_EQ(QFile::encodeName(last), QByteArray::fromStdString(folder + "/" + latin1));
    EXPECT_TRUE(QFile::exists(last));
}

} // namespace FileNameCodecTestFile
