// The OpenDocument-image package as a document goes through it: packages
// written by Python's zipfile (data/odi/odi_packages.py) read as documents,
// saved as the converter saves them, read back and saved again; the script
// judges the saves (its own PNG decode, the profile's bytes, pHYs, the
// members of both saves, xmllint on content.xml). Hostile packages of the
// same script: duplicate names, "../" and absolute names, sizes that differ
// from the data, compression methods not read, a name in code page 437;
// each loads its own member or fails with a text that says why, writes
// nothing and leaves the package as it was. Packages with members beside
// the three the reader takes: the load names each of them, as zipfile
// lists them, before a save drops them.

#include "fileformat/odi/FileFormatODI.h"

#include "document/DocumentData.h"
#include "document/workspace/DocumentComposite.h"
#include "fileformat/core/FileSaveOptionsPNG.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "tests/document/support/PythonOracle.h"
#include "tests/fileformat/FormatTestData.h"
#include "tests/fileformat/PngTestSupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace OdiRoundTripTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::NamedDocumentList;

QString script()
{
    QFile file(Pelor::Test::formatDataPath("odi/odi_packages.py"));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Runs the script with one command line; skips the test without python3
// and Pillow.
Pelor::Test::PythonRun runScript(const QString& command)
{
    return Pelor::Test::runPython(script(), command.toUtf8(), {QStringLiteral("PIL")});
}

// Writes the script's packages into a folder (a temporary one that could
// not be made has an empty path); the reason to skip the test (no python3
// or Pillow), empty once they are written. A folder missing or a script
// that fails fails the test.
std::string makePackages(const QString& folder)
{
    EXPECT_TRUE(!folder.isEmpty() && QDir(folder).exists()) << folder.toStdString();
    const Pelor::Test::PythonRun made = runScript(QStringLiteral("make ") + folder);
    if (!made.skipReason.isEmpty())
        return made.skipReason.toStdString();
    EXPECT_EQ(made.exitCode, 0) << made.errors.toStdString();
    return std::string();
}

bool load(const QString& path, NamedDocumentList& documents, QStringList* notes, QString& error)
{
    FileFormatODI odi;
    QFile file(path);
    const bool loaded = odi.LoadData(&file, documents, nullptr);
    error = odi.m_error;
    if (notes)
        *notes = odi.m_notes;
    return loaded;
}

// The save steps of the converter: the features the document uses that the
// format keeps, the profile kept, the resolution chunk written (the
// program's default setting), through a QSaveFile.
bool save(NamedDocumentList& documents, const QString& path, QString& error)
{
    FileFormatODI odi;
    const PixelPlane picture = Pelor::Document::DocumentPicture(documents);
    uint32_t used = 0, lost = 0;
    odi.LostDocumentFeatures(documents, picture, used, lost);
    const uint32_t caps = uint32_t(odi.Capabilities());
    FileSaveOptionsPtr options =
        odi.CreateSaveOptions(odi.ChooseColorModel(planeColorModel(picture)), odi.ChooseDepth(picture.colorType()),
                              picture.size(), caps, lost, QString());
    options->m_usedFeatures = (used | Profile) & caps;
    options->LostFeatures();
    static_cast<FileSaveOptionsPNG*>(options.get())->m_resolution = true;
    odi.PrepareDocumentForSave(options, documents, picture);
    odi.ConvertForSave(options);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    options->m_device = &file;
    const bool saved = odi.Save(options, nullptr);
    error = odi.m_error;
    return saved && file.commit();
}

struct RoundTripRow {
    const char* row; // the script's row
    const char* note; // a part of what the load tells, empty for nothing
};

// Before: the save wrote the screen's resolution in place of the
// document's (300 per inch came back as 72) and the profile as the
// program serialises it in place of the bytes read; the load told nothing
// of what the picture's reader leaves out (a tEXt chunk).
TEST(FileFormatODI, EveryFieldOfAPictureComesBackAndASecondSaveWritesTheSameMembers)
{
    const RoundTripRow rows[] = {
        {"rgb8_srgb_300dpi", ""},
        {"rgba8_metre", ""},
        {"rgb16_srgb", ""},
        {"rgba16_aspect", ""},
        {"grey8", ""},
        {"grey16", ""},
        {"greya8", ""},
        {"greya16_text", "the text chunk tEXt \"Comment\" is not kept"},
    };
    QTemporaryDir dir;
    const std::string skip = makePackages(dir.path());
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(testing::Test::HasFailure());
    QStringList names;
    for (const RoundTripRow& r : rows) {
        SCOPED_TRACE(r.row);
        const QString base = dir.filePath(QLatin1String(r.row));
        names << QLatin1String(r.row);
        NamedDocumentList source, first;
        QStringList notes;
        QString error;
        ASSERT_TRUE(load(base + QStringLiteral(".odi"), source, &notes, error)) << error.toStdString();
        if (*r.note)
            EXPECT_TRUE(notes.join(QLatin1Char('\n')).contains(QLatin1String(r.note)))
                << notes.join(QLatin1Char('\n')).toStdString();
        else
            EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
        ASSERT_TRUE(save(source, base + QStringLiteral(".first.odi"), error)) << error.toStdString();
        ASSERT_TRUE(load(base + QStringLiteral(".first.odi"), first, nullptr, error)) << error.toStdString();
        ASSERT_TRUE(save(first, base + QStringLiteral(".second.odi"), error)) << error.toStdString();
    }
    const Pelor::Test::PythonRun judged = runScript(QStringLiteral("judge %1 %2").arg(dir.path(), names.join(' ')));
    ASSERT_EQ(judged.exitCode, 0) << judged.errors.toStdString();
    QStringList expected;
    for (const QString& name : names)
        expected << name + QStringLiteral(" ok");
    EXPECT_EQ(QString::fromUtf8(judged.output).trimmed().toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

struct MembersRow {
    const char* row; // the script's members_<row>.odi
    const char* image; // the image member content.xml names
};

// Before: a package with members beside the three the reader takes (a
// thumbnail, META-INF/manifest.xml, settings, folder entries) loaded
// without a word, and its save, which writes those three alone, dropped
// them. The note names them as zipfile lists them, the first eight of
// many and the rest counted; the save holds the three members and its
// load tells nothing.
TEST(FileFormatODI, EveryMemberASaveDropsIsNotedByNameAtTheLoad)
{
    QTemporaryDir dir;
    const std::string skip = makePackages(dir.path());
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(testing::Test::HasFailure());
    const MembersRow rows[] = {
        {"none", "Background.png"},
        {"thumbnail", "Background.png"},
        {"manifest", "Background.png"},
        {"several", "Background.png"},
        {"folder", "Pictures/Background.png"},
        {"nine", "Background.png"},
        {"many", "Background.png"},
        {"unicode", "Bild_\u00fc.png"},
    };
    const auto namelist = [&](const QString& file) {
        const Pelor::Test::PythonRun listed = runScript(QStringLiteral("names %1 %2").arg(dir.path(), file));
        EXPECT_EQ(listed.exitCode, 0) << listed.errors.toStdString();
        QStringList names;
        for (const QJsonValue& name : QJsonDocument::fromJson(listed.output).array())
            names << name.toString();
        return names;
    };
    const auto membersNotes = [](const QStringList& notes) {
        return notes.filter(QStringLiteral(" of the package "));
    };
    for (const MembersRow& r : rows) {
        SCOPED_TRACE(r.row);
        const QString file = QStringLiteral("members_") + QLatin1String(r.row);
        // zipfile's names but the three the reader takes.
        QStringList others = namelist(file + QStringLiteral(".odi"));
        ASSERT_FALSE(others.isEmpty());
        for (const QString& taken : {QStringLiteral("mimetype"), QStringLiteral("content.xml"), QString::fromUtf8(r.image)})
            EXPECT_EQ(others.removeAll(taken), 1) << taken.toStdString();
        QStringList expected;
        if (!others.isEmpty()) {
            QStringList listed;
            for (const QString& name : others.mid(0, others.size() > 9 ? 8 : others.size()))
                listed << QLatin1Char('"') + name + QLatin1Char('"');
            if (others.size() > 9)
                listed << QStringLiteral("%1 others").arg(others.size() - 8);
            expected << QStringLiteral("%1 %2 of the package %3 not kept (%4): the ODI reader takes its mimetype, "
                                       "content.xml and image members alone")
                            .arg(QString::number(others.size()),
                                 QLatin1String(others.size() == 1 ? "member" : "members"),
                                 QLatin1String(others.size() == 1 ? "is" : "are"), listed.join(QStringLiteral(", ")));
        }
        NamedDocumentList source, saved;
        QStringList notes;
        QString error;
        const QString base = dir.filePath(file);
        ASSERT_TRUE(load(base + QStringLiteral(".odi"), source, &notes, error)) << error.toStdString();
        EXPECT_EQ(membersNotes(notes).join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(notes.size(), expected.size()) << notes.join(QLatin1Char('\n')).toStdString();
        const PixelPlane picture = Pelor::Document::DocumentPicture(source);
        EXPECT_EQ(picture.width(), 5);
        EXPECT_EQ(picture.height(), 3);
        ASSERT_TRUE(save(source, base + QStringLiteral(".saved.odi"), error)) << error.toStdString();
        EXPECT_EQ(namelist(file + QStringLiteral(".saved.odi")).join(QLatin1Char(' ')).toStdString(),
                  "mimetype content.xml Background.png");
        ASSERT_TRUE(load(base + QStringLiteral(".saved.odi"), saved, &notes, error)) << error.toStdString();
        EXPECT_TRUE(notes.isEmpty()) << notes.join(QLatin1Char('\n')).toStdString();
    }
}

struct HostileRow {
    const char* row;
    const char* error; // empty: loads the member's picture
    bool start = false; // the error is the start of the text (the rest counts bytes or names a place)
};

std::string asExpected(const QString& error, const HostileRow& r)
{
    const std::string text = error.toStdString();
    return r.start ? text.substr(0, std::strlen(r.error)) : text;
}

// Before: two members of one name gave minizip's first where Python's
// zipfile takes the last; a content.xml or mimetype member compressed by a
// method not read was told as naming no image or as missing, as was a
// content.xml the XML reader stops in; a member that could not be read was
// told without the zip reader's reason; a member named in code page 437
// was not found.
TEST(FileFormatODI, HostilePackagesLoadTheirOwnMemberOrSayWhyAndWriteNothing)
{
    const char* const bzip2 = "(it is compressed with method 12 (bzip2), which is not read: only stored and "
                              "deflated members are)";
    const std::string image = "Can not read image member 'Background.png'! ";
    const std::string bzip2Image = image + bzip2, content = std::string("Can not read member 'content.xml'! ") + bzip2;
    const HostileRow rows[] = {
        {"dup_image", "The package holds 2 members named 'Background.png'!"},
        {"dup_case", "The package holds 2 members named 'Background.png'!"},
        {"dup_content", "The package holds 2 members named 'content.xml'!"},
        {"dup_mimetype", "Bad File Format (the zip archive holds 2 members named \"mimetype\")"},
        {"dotdot", ""},
        {"absolute", ""},
        {"outside", "Missing image member '../outside.png'!"},
        {"larger_stored", "Can not read image member 'Background.png'! (its data do not match its CRC)"},
        {"smaller_stored", "Can not read image member 'Background.png'! (its data do not match its CRC)"},
        {"larger_deflated", "Can not read image member 'Background.png'! (its data end after ", true},
        {"smaller_deflated", "Can not read image member 'Background.png'! (its data do not match its CRC)"},
        {"bzip2", bzip2Image.c_str()},
        {"lzma", "Can not read image member 'Background.png'! (it is compressed with method 14 (LZMA), which is "
                 "not read: only stored and deflated members are)"},
        {"bzip2_content", content.c_str()},
        {"bzip2_mimetype", "Bad File Format (the \"mimetype\" member cannot be read: it is compressed with method "
                           "12 (bzip2), which is not read: only stored and deflated members are)"},
        {"laughs", "Damaged member 'content.xml'! (line 2, column ", true},
        {"cut_content", "Damaged member 'content.xml'! (line 2, column ", true},
        {"cp437", ""},
    };
    QTemporaryDir top;
    ASSERT_TRUE(top.isValid());
    const QString packages = top.filePath(QStringLiteral("packages"));
    ASSERT_TRUE(QDir().mkpath(packages));
    const std::string skip = makePackages(packages);
    if (!skip.empty())
        GTEST_SKIP() << skip;
    ASSERT_FALSE(testing::Test::HasFailure());
    const auto listing = [&] {
        QStringList all;
        for (const QString& folder : {top.path(), packages})
            for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System))
                all << folder + QLatin1Char('/') + name;
        // Where the absolute name points.
        if (QFile::exists(QStringLiteral("/tmp/Background.png")))
            all << QStringLiteral("/tmp/Background.png");
        return all;
    };
    for (const HostileRow& r : rows) {
        SCOPED_TRACE(r.row);
        const QString path = packages + QStringLiteral("/hostile_") + QLatin1String(r.row) + QStringLiteral(".odi");
        const QByteArray before = Pelor::Test::Png::readFile(path);
        ASSERT_FALSE(before.isEmpty());
        const QStringList filesBefore = listing();
        FileFormatODI odi;
        QFile file(path);
        PixelPlane plane;
        Pelor::CMM::cProfile::ptr_t profile;
        Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData());
        const bool loaded = odi.LoadPlane(&file, plane, profile, metadata, nullptr, nullptr);
        file.close();
        EXPECT_EQ(loaded, !*r.error) << odi.m_error.toStdString();
        if (*r.error) {
            EXPECT_EQ(asExpected(odi.m_error, r), r.error);
            // The other entry points say the same.
            QFile again(path);
            ImageInfo info;
            odi.m_error.clear();
            EXPECT_FALSE(odi.GetImageInfo(&again, info));
            EXPECT_EQ(asExpected(odi.m_error, r), r.error);
        } else {
            // The script's 5 x 3 RGB picture of its formula.
            ASSERT_EQ(plane.width(), 5);
            ASSERT_EQ(plane.height(), 3);
            const std::vector<uint16_t> rgba = Pelor::Test::Png::planeRgba16(plane);
            for (int y = 0; y < 3; ++y)
                for (int x = 0; x < 5; ++x)
                    for (int c = 0; c < 3; ++c)
                        EXPECT_EQ(rgba[size_t((y * 5 + x) * 4 + c)],
                                  ((((x * 37 + y * 91 + c * 53) * 4099) & 0xFFFF) >> 8) * 257)
                            << x << "," << y << "," << c;
        }
        EXPECT_EQ(listing(), filesBefore) << "no file is written or removed";
        EXPECT_EQ(Pelor::Test::Png::readFile(path), before) << "the package stays as it was";
    }
}

} // namespace

} // namespace OdiRoundTripTestFile
