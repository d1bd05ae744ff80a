// The format registry with test formats that carry the product's filter
// texts, capabilities and size limits: the extension table, FindFormat's
// swap to the front and its save candidates, the load loop's try order,
// rewinding and stopping rules, and the errors and messages of each path;
// the product's registry's refusals of the signatures no format reads.

#include "app/MemoryFailure.h"
#include "fileformat/FileFormatManager.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "tests/common/ChildProcess.h"
#include "tests/common/FailureKinds.h"
#include "tests/common/TestApplication.h"
#include "tests/common/TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <exception>
#include <fstream>
#include <map>
#include <stdexcept>
#include <system_error>
#include <memory>
#include <string>
#include <vector>

// Names of this file, apart from those of the files it is compiled with.
namespace FormatManagerTestFile {

namespace {

using Pelor::Document::FileFormat::FileFormatBase;
using Pelor::Document::FileFormat::FileFormatManager;
using Pelor::Document::FileFormat::formatText;
using Pelor::Document::FileFormat::ImageInfo;

// One entry into a format's load, thumbnail or image info method. The position is the device's
// offset on entry, before the format has read anything, so a test can tell a rewound device (0)
// from one that an earlier format has moved.
struct Attempt {
    std::string format;
    qint64 position;
};

// A format that recognises its data by a signature at the start of the
// device, loads a 1x1 plane and records every attempt.
struct TestFormat : FileFormatBase {
    // Throws lets `thrown` (a std::runtime_error by default) out of the entry
    // point; ThrowsGuarded throws it inside the format's guard of a load,
    // ThrowsQuietly inside the guard of a thumbnail (no log line).
    enum class Mode { Load, Damaged, Throws, ThrowsGuarded, ThrowsQuietly };

    // The log is borrowed, not owned: every format of a registry writes to the same vector, which
    // must outlive them, so the vector shows the order of attempts across formats.
    TestFormat(std::string name, const char* filter, int caps, unsigned maxSide, QByteArray signature,
               std::vector<Attempt>* log)
        : name(std::move(name)), filter(filter), caps(caps), maxSide(maxSide), signature(std::move(signature)),
          log(log)
    {
    }

    int ReservedA() override { return 0; }
    // The pointer leads into the name member, so it holds only while the format lives and its name
    // is unchanged. The name doubles as the label that the tests compare.
    const char* Extension() override { return name.c_str(); }
    const char* FilterText() override { return filter; }
    // Reads as many bytes as the signature has and compares them, so data shorter than the
    // signature fails as well. The read is not undone: after a success the device stands behind
    // the signature. A mismatch leaves the error text after which the registry asks the next
    // format.
    bool Probe(QIODevice* device) override
    {
        // Reads its signature, so the registry must rewind for the next one.
        if (device->read(signature.size()) == signature)
            return true;
        m_error = formatText("Bad File Format");
        return false;
    }
    int Capabilities() override { return caps; }
    unsigned MaxDimension() override { return maxSide; }
    int FormatId() override { return 100; }
    bool LoadMetaInfo(QIODevice*, const Pelor::Document::MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice* device, Pelor::DataStorage::PixelPlane& plane, Pelor::CMM::cProfile::ptr_t& profile,
                   Pelor::Document::MetaData::ptr&, QImage*, Pelor::DataStorage::ProgressData*) override
    {
        // Logged before any read or throw, so an attempt that ends in an exception still counts
        // and the position is the one the registry handed over.
        log->push_back({name, device->pos()});
        // This throw lies outside RunGuarded on purpose: the exception leaves the format, and the
        // registry itself has to catch it.
        if (mode == Mode::Throws)
            std::rethrow_exception(thrown);
        // Inside the guard an exception becomes a false result with a message, where the throw
        // above passes through to the caller.
        return RunGuarded("TestFormat", "LoadPlane", [&] {
            if (mode == Mode::ThrowsGuarded)
                std::rethrow_exception(thrown);
            if (!Probe(device))
                return false;
            device->read(3); // a load moves the device
            // Reached only after the signature matched, so the format has claimed the data. The
            // error then differs from a mismatch, and the registry stops instead of asking the
            // next format.
            if (mode == Mode::Damaged)
                Pelor::Document::FileFormat::throwFormatError("Read error!");
            plane = Pelor::DataStorage::PixelPlane(0x1C, -1, Pelor::ISize(1, 1));
            // Null unless a test sets it. The format hands the profile out beside the plane, and
            // attaching it to the plane is left to the registry.
            profile = loadedProfile;
            return true;
        });
    }
    // Outside ThrowsQuietly the base class answers and nothing is logged here. In that mode the
    // data must carry the signature, since a mismatch returns false before the exception is
    // raised.
    bool LoadThumbnail(QIODevice* device, QImage& image, int side, Pelor::DataStorage::ProgressData* progress) override
    {
        if (mode != Mode::ThrowsQuietly)
            return FileFormatBase::LoadThumbnail(device, image, side, progress);
        log->push_back({name, device->pos()});
        return Pelor::Document::FileFormat::runQuietly(m_error, false, [&]() -> bool {
            if (!Probe(device))
                return false;
            std::rethrow_exception(thrown);
        });
    }
    // Does not go through Probe, so a mismatch sets no error text. It leaves the device behind the
    // bytes it read, which makes a missing rewind visible in the next format's logged position.
    bool GetImageInfo(QIODevice* device, ImageInfo& info) override
    {
        log->push_back({name, device->pos()});
        if (device->read(signature.size()) != signature)
            return false;
        // An arbitrary marker: a test that finds 7 knows that the result came from a test format.
        info.width = 7;
        return true;
    }
    // The save methods are stubs that satisfy the interface. The tests ask which format would
    // save, which takes only the filter, the capabilities and the largest side.
    Pelor::Document::FileFormat::FileSaveOptionsPtr CreateSaveOptions(int, int, const Pelor::ISize&, unsigned,
                                                                      unsigned, const QString&) override
    {
        return {};
    }
    Pelor::Document::FileFormat::FileSaveOptionsPtr CreateSaveOptionsWithPanel(int, int, const Pelor::ISize&,
                                                                               unsigned, unsigned,
                                                                               const QString&) override
    {
        return {};
    }
    bool Save(const Pelor::Document::FileFormat::FileSaveOptionsPtr&, Pelor::DataStorage::ProgressData*) override
    {
        return false;
    }

    std::string name;
    const char* filter;
    int caps;
    unsigned maxSide;
    QByteArray signature;
    std::vector<Attempt>* log;
    Mode mode = Mode::Load;
    // Kept as an exception_ptr so that a test can put in an exception of any type and have it
    // rethrown with that type intact, as often as needed.
    std::exception_ptr thrown = std::make_exception_ptr(std::runtime_error("escaped"));
    Pelor::CMM::cProfile::ptr_t loadedProfile;
};

// These 29 patterns and the 8 of the other six formats make up the 37 entries of the extension
// table. The space that ends the first literal keeps *.mrw and *.nef apart once the two literals
// are joined.
const char* const kRawFilter =
    "RAW Images(*.3fr *.arq *.arw *.cr2 *.cr3 *.crw *.dcr *.dng *.erf *.fff *.iiq *.kdc *.mdc *.mef *.mos *.mrw "
    "*.nef *.nrw *.orf *.ori *.pef *.raf *.raw *.rw2 *.rwl *.sr2 *.srf *.srw *.x3f)";

// The product's seven formats in registration order, with their filter
// texts, capabilities and largest savable sides.
class Registry : public ::testing::Test {
protected:
    // Builds a new registry for each test, which matters because lookups reorder the formats. The
    // application object comes first, before the manager and its signal connection exist.
    void SetUp() override
    {
        Pelor::Test::coreApplication();
        std::vector<std::unique_ptr<FileFormatBase>> formats;
        // The raw pointer goes into byName before the unique_ptr is moved away. The manager owns
        // the formats from then on, and byName lets a test change a format's mode or profile after
        // registration. The signature is taken as a C string, so it must not contain a zero byte.
        auto add = [&](const char* name, const char* filter, int caps, unsigned maxSide, const char* sig) {
            auto f = std::make_unique<TestFormat>(name, filter, caps, maxSide, QByteArray(sig), &attempts);
            byName[name] = f.get();
            formats.push_back(std::move(f));
        };
        add("PNG", "Portable Network Graphics (*.png)", 15, 4294967295u, "\x89PNG");
        add("BMP", "Windows Bitmap (*.bmp)", 7, 2147483647u, "BM");
        add("JPEG", "Joint Photographic Experts Group (*.jpg *.jpeg)", 27, 65535u, "\xFF\xD8");
        add("TIFF", "Tagged Image File Format (*.tif *.tiff)", 31, 4294967295u, "II*");
        add("WebP", "Web Picture (*.webp)", 31, 4294967295u, "RIFF");
        add("TGA", "Truevision Graphics Adapter (*.tga)", 7, 64535u, "TGA!");
        // Of the seven capability values, 17 (16 + 1) alone lacks the bit of value 2. RAW is also
        // the format that the save lookup refuses at a smallest side of 0, where no size limit can
        // be the cause.
        add("RAW", kRawFilter, 17, 4294967295u, "RAW!");
        manager = std::make_unique<FileFormatManager>(std::move(formats));
        // Collects each message as "title: text", so that a test can check both what was shown and
        // that nothing was shown.
        QObject::connect(manager.get(), &FileFormatManager::ShowWarning,
                         [this](const QString& title, const QString& msg) {
                             warnings.push_back(title.toStdString() + ": " + msg.toStdString());
                         });
    }

    // The registry's present order, which changes when FindFormat brings a format to the front.
    // The cast holds because SetUp registers nothing but TestFormat objects.
    std::vector<std::string> order() const
    {
        std::vector<std::string> names;
        for (FileFormatBase* f : manager->Formats())
            names.push_back(static_cast<TestFormat*>(f)->name);
        return names;
    }
    // The names in order of attempt, across all calls since the log was last cleared. A format
    // asked twice appears twice.
    std::vector<std::string> tried() const
    {
        std::vector<std::string> names;
        for (const Attempt& a : attempts)
            names.push_back(a.format);
        return names;
    }
    // Keeps the given name exactly, since its extension decides which format is asked first. The
    // stream is a temporary that closes at the end of its statement, so the bytes are on disk
    // before the path is returned.
    QString writeFile(const std::string& name, const QByteArray& bytes)
    {
        const auto path = Pelor::Test::makeTempDir("ffm") / name;
        std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
        return QString::fromStdString(path.string());
    }
    // Turns a null result into the text "null", so found and refused lookups can be compared by
    // the same string check and listed in one table.
    const char* nameOf(FileFormatBase* f) const { return f ? static_cast<TestFormat*>(f)->name.c_str() : "null"; }

    // Declared before the manager and so destroyed after it: the formats that the manager owns
    // hold a pointer to this vector.
    std::vector<Attempt> attempts;
    std::map<std::string, TestFormat*> byName;
    std::unique_ptr<FileFormatManager> manager;
    std::vector<std::string> warnings;
};

using Names = std::vector<std::string>;
// Must match the order of the add calls in SetUp. Tests compare against it to show that a call
// left the registry's order alone.
const Names kProductOrder{"PNG", "BMP", "JPEG", "TIFF", "WebP", "TGA", "RAW"};

TEST_F(Registry, ExtensionTableListsThe37ExtensionsInFilterOrder)
{
    const Names expected{"png", "bmp", "jpg", "jpeg", "tif", "tiff", "webp", "tga", "3fr", "arq", "arw", "cr2",
                         "cr3", "crw", "dcr", "dng", "erf", "fff", "iiq", "kdc", "mdc", "mef", "mos", "mrw",
                         "nef", "nrw", "orf", "ori", "pef", "raf", "raw", "rw2", "rwl", "sr2", "srf", "srw", "x3f"};
    Names got;
    for (const auto& [extension, format] : manager->Extensions())
        got.push_back(extension.toStdString());
    EXPECT_EQ(got, expected);
    // Index 3 is "jpeg", the second pattern of its filter, so this shows that further patterns
    // lead to the same format as the first one.
    EXPECT_EQ(manager->Extensions()[3].second, byName["JPEG"]);
    EXPECT_EQ(manager->Extensions().back().second, byName["RAW"]);
    EXPECT_EQ(order(), kProductOrder);
}

TEST(FilterText, ExtensionsNeedBothParentheses)
{
    using Pelor::Document::FileFormat::extensionsOfFilter;
    EXPECT_TRUE(extensionsOfFilter("No patterns").isEmpty());
    EXPECT_TRUE(extensionsOfFilter("Open (*.abc").isEmpty());
    EXPECT_TRUE(extensionsOfFilter(nullptr).isEmpty());
    // Only the first pair of parentheses counts: *.a and *.bb are taken, and *.c in the second
    // pair is ignored.
    EXPECT_EQ(extensionsOfFilter("A (*.a *.bb) (*.c)"), (QStringList{"a", "bb"}));
}

TEST_F(Registry, FindFormatSwapsTwoPositionsOnly)
{
    // TIFF at index 3 and PNG at index 0 change places, while BMP and JPEG between them stay put.
    // Moving TIFF to the front and shifting the rest would give TIFF, PNG, BMP, JPEG instead.
    EXPECT_STREQ(nameOf(manager->FindFormat("tif", 0, 0, false)), "TIFF");
    EXPECT_EQ(order(), (Names{"TIFF", "BMP", "JPEG", "PNG", "WebP", "TGA", "RAW"}));
    EXPECT_EQ(manager->Extensions()[0].first, "tif");
    // The extension table swaps single entries too: "tif" at index 4 and "png" at index 0 change
    // places. A table rebuilt from the new format order would begin tif, tiff, bmp, jpg, jpeg and
    // have "jpeg" at index 4.
    EXPECT_EQ(manager->Extensions()[4].first, "png");

    EXPECT_STREQ(nameOf(manager->FindFormat("JPG", 0, 0, true)), "JPEG") << "extensions compare without case";
    // The second swap works on the order that the first one left: JPEG at index 2 trades with TIFF
    // at index 0, and PNG stays at index 3, not back in its first place.
    EXPECT_EQ(order(), (Names{"JPEG", "BMP", "TIFF", "PNG", "WebP", "TGA", "RAW"}));
}

TEST_F(Registry, FindFormatWithoutAMatch)
{
    // The last argument decides what an unmatched extension gives: true demands a match and
    // returns null, false falls back to the first format that qualifies.
    EXPECT_EQ(manager->FindFormat("psd", 0, 0, true), nullptr);
    EXPECT_STREQ(nameOf(manager->FindFormat("psd", 0, 0, false)), "PNG") << "the first candidate";
    EXPECT_EQ(manager->FindFormat("", 0, 0, true), nullptr);
    // The extension matches and a fallback is allowed, yet the result is null: under an unknown
    // mode no format qualifies, not even as a fallback.
    EXPECT_EQ(manager->FindFormat("png", 2, 0, false), nullptr) << "unknown mode";
    // Neither the refusals nor the fallback moved anything; the fallback was PNG, which stood in
    // front already.
    EXPECT_EQ(order(), kProductOrder);
}

// The limit is inclusive. JPEG with a largest side of 65535 is accepted at 65535 and refused at
// 70000; TGA with 64535 is accepted at 64535 and refused at 65535. BMP stops at 2147483647, while
// PNG still takes 4294967295, the largest value a 32-bit unsigned holds. Mode 1 is the save
// lookup, and a match is demanded, so the swaps made by earlier rows do not affect later ones.
TEST_F(Registry, SaveCandidatesRespectCapabilityAndLargestSide)
{
    struct Case {
        const char* extension;
        unsigned minSide;
        const char* expected;
    } cases[] = {
        {"jpg", 70000, "null"}, {"tga", 70000, "null"},  {"tif", 70000, "TIFF"}, {"jpg", 65535, "JPEG"},
        {"tga", 65535, "null"}, {"tga", 64535, "TGA"},   {"nef", 0, "null"},     {"bmp", 4294967295u, "null"},
        {"png", 4294967295u, "PNG"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(nameOf(manager->FindFormat(c.extension, 1, c.minSide, true)), c.expected)
            << c.extension << " " << c.minSide;
}

TEST_F(Registry, APngNamedJpgIsFoundAfterJpegAndBmpFailFromTheStart)
{
    const QString file = writeFile("picture.jpg", QByteArray("\x89PNG....", 8));
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(manager->LoadFromFile(file, plane, noMetadata, nullptr, nullptr));
    // The name brings JPEG to the front by trading places with PNG, which puts PNG third. That is
    // why BMP is asked in between.
    EXPECT_EQ(tried(), (Names{"JPEG", "BMP", "PNG"}));
    // JPEG and BMP read two bytes each, so without a rewind PNG would start at 4 and miss its
    // signature.
    for (const Attempt& a : attempts)
        EXPECT_EQ(a.position, 0) << a.format << " starts at the rewound position";
    // This is the order after the swap for "jpg". The format that really read the data is not
    // moved to the front.
    EXPECT_EQ(order(), (Names{"JPEG", "BMP", "PNG", "TIFF", "WebP", "TGA", "RAW"}));
    EXPECT_TRUE(manager->LastError().isEmpty());
    EXPECT_EQ(manager->LastFile(), file);
    EXPECT_EQ(plane.size(), Pelor::ISize(1, 1));
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Registry, LoadsRecordTheNameAndTheDatesInTheMetadata)
{
    const QString file = writeFile("p.bmp", QByteArray("BM...."));
    // Taken from the file system before the load, so the metadata is compared with a value that
    // the registry had no part in.
    const QDateTime modified = QFileInfo(file).lastModified();
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr md(new Pelor::Document::MetaData);
    ASSERT_TRUE(manager->LoadFromFile(file, plane, md, nullptr, nullptr));
    // The hint holds the full path as it was passed in, not the bare file name.
    EXPECT_EQ(md->GetSection("/TMP/FileHints")->GetValue("OriginalFilename").toString(), file);
    EXPECT_EQ(md->GetSection("/STD")->GetValue("DateTime").toDateTime(), modified);

    // A device load dates the metadata at the moment of the load.
    QByteArray bytes("BM....");
    // The buffer refers to bytes without copying it, so the array has to stay alive and unchanged
    // while the buffer is in use.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    Pelor::Document::MetaData::ptr fromDevice(new Pelor::Document::MetaData);
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(manager->LoadFromDevice(&buffer, "bmp", plane, fromDevice, nullptr, nullptr));
    const QDateTime stamped = fromDevice->GetSection("/STD")->GetValue("DateTime").toDateTime();
    // The moment of the load is not known exactly, so it is bracketed by the times before and
    // after. Both bounds are inclusive because a quick load can fall into the same clock tick.
    EXPECT_GE(stamped, before);
    EXPECT_LE(stamped, QDateTime::currentDateTime());
    EXPECT_EQ(fromDevice->GetSection("/STD")->GetValue("CreationDate").toDateTime(), stamped);
    // A device has no file name to record, so the section for file hints is not created at all.
    EXPECT_FALSE(fromDevice->HasSection("/TMP/FileHints"));
}

TEST(FileFormatManager, SetDateFieldsPrefersTheFilesOwnTags)
{
    using Pelor::Document::MetaData;
    // The four dates all differ, so each expected value shows which source it came from.
    const QDateTime created(QDate(2020, 1, 2), QTime(3, 4, 5));
    const QDateTime modified(QDate(2020, 6, 7), QTime(8, 9, 10));
    const QDateTime tagged(QDate(2019, 5, 5), QTime(5, 5, 5));
    const QDateTime original(QDate(2018, 4, 4), QTime(4, 4, 4));
    struct Case {
        const char* name;
        bool ifd0, exif;
        QDateTime wantModified, wantCreated;
    };
    // The two tags act independently: the IFD0 tag replaces only the modification date, and the
    // EXIF tag only the creation date. With one present, the other field still comes from the
    // argument.
    const Case cases[] = {
        {"none", false, false, modified, created},
        {"IFD0 DateTime", true, false, tagged, created},
        {"EXIF DateTimeOriginal", false, true, modified, original},
        {"both", true, true, tagged, original},
    };
    for (const Case& c : cases) {
        MetaData::ptr md(new MetaData);
        if (c.ifd0)
            md->GetSectionRW("/TMP/IFD0")->SetValue("DateTime", tagged);
        if (c.exif)
            md->GetSectionRW("/EXIF")->SetValue("DateTimeOriginal", original);
        Pelor::Document::FileFormat::FileFormatManager::SetDateFields(md, created, modified);
        EXPECT_EQ(md->GetSection("/STD")->GetValue("DateTime").toDateTime(), c.wantModified) << c.name;
        EXPECT_EQ(md->GetSection("/STD")->GetValue("CreationDate").toDateTime(), c.wantCreated) << c.name;
    }
    // Invalid dates are not set; null metadata is left alone.
    MetaData::ptr md(new MetaData);
    Pelor::Document::FileFormat::FileFormatManager::SetDateFields(md, QDateTime(), QDateTime());
    EXPECT_FALSE(md->GetSection("/STD")->HasValue("DateTime"));
    EXPECT_FALSE(md->GetSection("/STD")->HasValue("CreationDate"));
    // There is nothing to compare here; the check is that the call returns when given null
    // metadata.
    Pelor::Document::FileFormat::FileFormatManager::SetDateFields(MetaData::ptr(), created, modified);
}

TEST_F(Registry, TheLoadedProfileIsAttachedToThePlane)
{
    Pelor::CMM::cProfile::ptr_t profile(new Pelor::CMM::cProfile);
    byName["BMP"]->loadedProfile = profile;
    const QString file = writeFile("p.bmp", QByteArray("BM...."));
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    ASSERT_TRUE(manager->LoadFromFile(file, plane, noMetadata, nullptr, nullptr));
    // Compares addresses, not contents: the plane must hold the very profile object that the
    // format handed over.
    EXPECT_EQ(plane.profile().get(), profile.get());
}

TEST_F(Registry, DataOfNoFormatFailsEveryFormatWithBadFileFormat)
{
    const QString file = writeFile("anim.gif", QByteArray("GIF89a...."));
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager->LoadFromFile(file, plane, noMetadata, nullptr, nullptr));
    // "gif" is in no filter, so nothing is swapped and each of the seven formats is asked once. A
    // load by file name goes through them all even when the extension is unknown.
    EXPECT_EQ(tried(), kProductOrder) << "an unknown extension keeps the order; camera RAW is tried last";
    EXPECT_EQ(manager->LastError().toStdString(), "Bad File Format (no format the program reads recognises the data)");
    EXPECT_TRUE(warnings.empty()) << "a load by name shows no message";
}

TEST_F(Registry, ANameWithoutADotUsesTheWholeNameAsExtension)
{
    const QString file = writeFile("tif", QByteArray("II*...."));
    // The current directory belongs to the whole process, so it is saved here and put back before
    // the later checks. The file has to be named without its directory, because the name as a
    // whole is to serve as the extension.
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(file).absolutePath()));
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    // EXPECT and not ASSERT: a failed ASSERT would leave the function at once and skip the line
    // that restores the directory.
    EXPECT_TRUE(manager->LoadFromFile("tif", plane, noMetadata, nullptr, nullptr));
    QDir::setCurrent(previous);
    EXPECT_EQ(tried(), (Names{"TIFF"}));
    EXPECT_EQ(order(), (Names{"TIFF", "BMP", "JPEG", "PNG", "WebP", "TGA", "RAW"}));
}

TEST_F(Registry, ADamagedFileStopsTheSearch)
{
    // The signature will match and the load then fails, which is what separates a damaged file
    // from one of another format.
    byName["JPEG"]->mode = TestFormat::Mode::Damaged;
    QBuffer buffer;
    buffer.setData(QByteArray("\xFF\xD8\xFF\xE0", 4));
    buffer.open(QIODevice::ReadOnly);
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager->LoadFromDevice(&buffer, "jpeg", plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(tried(), (Names{"JPEG"}));
    EXPECT_EQ(manager->LastError(), "Read error!");
    // A load from a device reports its failure through ShowWarning, unlike a load by file name,
    // which only sets the last error.
    EXPECT_EQ(warnings, (Names{"Error: Read error!"}));
}

TEST_F(Registry, AFormatThatLetsAnExceptionOutFailsWithoutEndingTheCaller)
{
    // The exception passes the format's own guard, so the wording checked below is the registry's.
    byName["PNG"]->mode = TestFormat::Mode::Throws;
    const QString file = writeFile("x.png", QByteArray("\x89PNG"));
    Pelor::DataStorage::PixelPlane plane;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager->LoadFromFile(file, plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(tried(), (Names{"PNG"}));
    EXPECT_EQ(manager->LastError(), "Unknown exception (escaped)");
}

// Every kind of failure, in a format's guard of a load, in its quiet guard
// of a thumbnail, or let out of the format to the registry, reaches the
// caller in words: a want of memory as "not enough memory" (with the size
// when the allocation was the programs' own), a format error by its
// message, anything else as "Unknown exception" with what it says or what
// it is. The registry goes on to no other format.
TEST_F(Registry, EveryFailureIsToldInWordsWhereverAFormatCatchesIt)
{
    // FailureKind carries no flag for format errors, so the kind is raised and sorted by the type
    // that arrives. The second handler swallows every other type, which keeps the test itself from
    // ending.
    const auto isFormatError = [](const Pelor::Test::FailureKind& kind) {
        try {
            kind.raise();
        } catch (const Pelor::Document::FileFormat::FileFormatError&) {
            return true;
        } catch (...) {
        }
        return false;
    };
    const QString file = writeFile("x.png", QByteArray("\x89PNG"));
    const TestFormat::Mode places[] = {TestFormat::Mode::ThrowsGuarded, TestFormat::Mode::ThrowsQuietly,
                                       TestFormat::Mode::Throws};
    for (const Pelor::Test::FailureKind& kind : Pelor::Test::failureKinds()) {
        // The condition reads as (outOfMemory or format error) ? words : wrapped words. A kind
        // that says "no" would be expected as "Unknown exception (no)". For a want of memory the
        // first operand settles it, and the kind is not raised here.
        const std::string told = kind.outOfMemory || isFormatError(kind) ? kind.words
                                                                         : "Unknown exception (" + kind.words + ")";
        for (TestFormat::Mode place : places) {
            SCOPED_TRACE(std::string(kind.name) + ", place " + std::to_string(int(place)));
            // One registry serves every combination of kind and place, so the log must be emptied
            // or the check for a single attempt would count earlier rounds.
            attempts.clear();
            byName["PNG"]->mode = place;
            byName["PNG"]->thrown = kind.failure;
            // The quiet guard sits in LoadThumbnail alone. In this mode LoadPlane would load
            // without an error, so the thumbnail entry point has to be used.
            if (place == TestFormat::Mode::ThrowsQuietly) {
                QImage thumbnail;
                EXPECT_FALSE(manager->LoadThumbnail(file, thumbnail, 64, nullptr));
            } else {
                Pelor::DataStorage::PixelPlane plane;
                Pelor::Document::MetaData::ptr noMetadata;
                EXPECT_FALSE(manager->LoadFromFile(file, plane, noMetadata, nullptr, nullptr));
            }
            EXPECT_EQ(tried(), (Names{"PNG"}));
            EXPECT_EQ(manager->LastError().toStdString(), told);
        }
    }
}

// A device load is stricter than a load by file name: without an extension that some format takes,
// it refuses before any format is asked, even though the data here is a valid PNG signature.
TEST_F(Registry, DeviceLoadsNeedAnExtensionOfALoadableFormat)
{
    QBuffer buffer;
    buffer.setData(QByteArray("\x89PNG"));
    buffer.open(QIODevice::ReadOnly);
    Pelor::DataStorage::PixelPlane plane;
    for (const char* extension : {"xyz", ""}) {
        // Each round must show exactly one message, its own, so the one from the round before is
        // dropped.
        warnings.clear();
        Pelor::Document::MetaData::ptr noMetadata;
        EXPECT_FALSE(manager->LoadFromDevice(&buffer, extension, plane, noMetadata, nullptr, nullptr)) << extension;
        EXPECT_TRUE(attempts.empty()) << "no format is tried";
        const std::string refusal = *extension ? "Bad File Format (no format the program reads takes the extension \"xyz\")"
                                               : "Bad File Format (the name has no extension to name a format by)";
        EXPECT_EQ(manager->LastError().toStdString(), refusal);
        EXPECT_EQ(warnings, (Names{"Error: " + refusal}));
    }
    Pelor::Document::MetaData::ptr noMetadata;
    // A null device gives a plain failure, even with an extension that a format takes.
    EXPECT_FALSE(manager->LoadFromDevice(nullptr, "png", plane, noMetadata, nullptr, nullptr));

    // The first attempt starts where the device stands; a success clears
    // both the error and the last file.
    ASSERT_TRUE(buffer.seek(0));
    warnings.clear();
    // The upper-case extension is accepted here as well, since the lookup ignores case.
    EXPECT_TRUE(manager->LoadFromDevice(&buffer, "PNG", plane, noMetadata, nullptr, nullptr));
    EXPECT_TRUE(manager->LastError().isEmpty());
    EXPECT_TRUE(manager->LastFile().isEmpty());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(Registry, AFileThatCannotBeOpenedReportsTheFileError)
{
    Pelor::DataStorage::PixelPlane plane;
    // The directory exists and the file does not, so opening the file is the step that fails.
    const QString missing = QString::fromStdString((Pelor::Test::makeTempDir("ffm") / "none.png").string());
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager->LoadFromFile(missing, plane, noMetadata, nullptr, nullptr));
    EXPECT_FALSE(manager->LastError().isEmpty());
    // The caller must be able to tell a file that could not be opened from one whose data no
    // format recognises.
    EXPECT_NE(manager->LastError(), "Bad File Format");
    EXPECT_TRUE(attempts.empty());
    ImageInfo info;
    EXPECT_FALSE(manager->GetImageInfo(missing, info));
}

TEST_F(Registry, ImageInfoAsksFormatsInOrderWithoutRewinding)
{
    // PNG reads four bytes and gives up; BMP reads on from there.
    const QString file = writeFile("i.png", QByteArray("\x89PNBBM"));
    ImageInfo info;
    EXPECT_TRUE(manager->GetImageInfo(file, info));
    EXPECT_EQ(info.width, 7);
    EXPECT_EQ(tried(), (Names{"PNG", "BMP"}));
    EXPECT_EQ(attempts[1].position, 4);
}

TEST_F(Registry, ThumbnailsOfFormatsWithoutThemFailWithBadFileFormat)
{
    const QString file = writeFile("t.png", QByteArray("\x89PNG"));
    QImage image;
    // The data does match PNG, but in the default mode the thumbnail request goes to the base
    // class, and its refusal is reported like unrecognised data.
    EXPECT_FALSE(manager->LoadThumbnail(file, image, 64, nullptr));
    EXPECT_EQ(manager->LastError().toStdString(), "Bad File Format (no format the program reads recognises the data)");
    QBuffer buffer;
    buffer.setData(QByteArray("\x89PNG"));
    buffer.open(QIODevice::ReadOnly);
    // Even from a device a failed thumbnail shows no message, whereas LoadFromDevice does show
    // one.
    EXPECT_FALSE(manager->LoadThumbnailFromDevice(&buffer, "png", image, 64, nullptr));
    EXPECT_TRUE(warnings.empty());
}

TEST(FileFormatManager, TheProductRegistryStartsWithPng)
{
    Pelor::Test::coreApplication();
    // The default constructor registers the product's own formats, so no TestFormat is involved
    // from here on.
    FileFormatManager manager;
    ASSERT_FALSE(manager.Formats().empty());
    EXPECT_STREQ(manager.Formats().front()->Extension(), "png");
    EXPECT_EQ(manager.FindFormat("PNG", 0, 0, false), manager.Formats().front());
    Pelor::DataStorage::PixelPlane plane;
    // Left empty and unopened, so no format can find a signature in it. The load must fail with
    // the general refusal and not with the words of a particular format.
    QBuffer buffer;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(manager.LoadFromDevice(&buffer, "png", plane, noMetadata, nullptr, nullptr));
    EXPECT_EQ(manager.LastError().toStdString(), "Bad File Format (no format the program reads recognises the data)");
}

// The product's registry over the signatures of the formats' families that
// no registered format reads: a file that every format refuses is refused
// in the words of the format whose kind it is (a TIFF file under another
// name, BigTIFF, OS/2's bitmap arrays, icons and pointers, MNG and JNG, a
// WebP whose container does not parse, a JPEG stream of tables alone), and
// only data of no kind get the words that no format recognises them (those
// were the words for all of them). file(1) is the judge of what each file
// is, where it names the kind.
QByteArray le32(uint32_t value)
{
    // All four bytes are overwritten, least significant first whatever the host's byte order: 58
    // becomes 3A 00 00 00.
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

QByteArray be32(uint32_t value)
{
    // The counterpart for big-endian fields: 8 becomes 00 00 00 08.
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A BMP of one 24-bit pixel under the given two-letter signature.
QByteArray bitmap(const char* signature)
{
    // Everything after these two letters is an ordinary BMP, so a refusal can be due to the
    // signature alone.
    QByteArray bytes(signature, 2);
    // File size, a reserved field and the offset of the pixels. The pixels start at 54, after the
    // 14-byte file header and the 40-byte info header, and 4 more bytes make the size 58.
    bytes += le32(58) + le32(0) + le32(54);
    // The literal needs its explicit length because it contains zero bytes, at which a C string
    // would end. It holds two 16-bit fields: one plane and 0x18 = 24 bits per pixel.
    bytes += le32(40) + le32(1) + le32(1) + QByteArray("\x01\x00\x18\x00", 4) + le32(0) + le32(4) + le32(2835) +
             le32(2835) + le32(0) + le32(0);
    // One pixel takes three bytes, and the fourth pads the row to a multiple of four.
    return bytes + QByteArray("\x10\x20\x30\x00", 4);
}

// A signature of the PNG family and a first chunk of the given type.
QByteArray pngSibling(char first, const char* name, const char* chunk, int length)
{
    QByteArray bytes;
    // The first byte is passed on its own because it differs between the family's members along
    // with the three letters; the four bytes that close the signature are the same for each.
    bytes += first;
    bytes += QByteArray(name, 3) + QByteArray("\r\n\x1a\n", 4);
    // The zeros cover the chunk's data and the four bytes of its checksum, which is not computed.
    // For MHDR with 28 bytes the file is 8 + 4 + 4 + 28 + 4 = 48 bytes long.
    return bytes + be32(uint32_t(length)) + QByteArray(chunk, 4) + QByteArray(length + 4, '\0');
}

// The refusal must equal the registry's message exactly, while fileSays need only occur somewhere
// in the output of file(1).
struct SignatureCase {
    const char* name;
    QByteArray bytes;
    const char* refusal;
    const char* fileSays; // what file(1) names the kind by; empty where it names none
};

// One test per case, so each kind fails under its own name.
class RegistrySignatures : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(RegistrySignatures, AFileNoFormatReadsIsRefusedInTheWordsOfItsKind)
{
    Pelor::Test::coreApplication();
    const SignatureCase& c = GetParam();
    QTemporaryDir dir;
    // The extension belongs to no format, so the name gives no hint and the refusal has to come
    // from the data.
    const QString path = dir.filePath(QStringLiteral("picture.data"));
    {
        // The inner scope closes the file, which flushes the bytes to disk before the registry
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
    }
    FileFormatManager manager;
    Pelor::Document::NamedDocumentList documents;
    EXPECT_FALSE(manager.LoadDocumentFromFile(path, documents, nullptr));
    EXPECT_EQ(manager.LastError().toStdString(), c.refusal);
    // The refusal has been checked by now. Only the comparison with file(1) is skipped, where the
    // case expects no name from it or the tool is not installed.
    if (!*c.fileSays || QStandardPaths::findExecutable(QStringLiteral("file")).isEmpty())
        return;
    // The -b option leaves the path out of the output, so a match can only come from the
    // description.
    const Pelor::Test::ChildRun run = Pelor::Test::runChild(QStringLiteral("file"), {QStringLiteral("-b"), path});
    EXPECT_TRUE(run.output.contains(c.fileSays)) << c.name << ": file(1) says " << run.output.toStdString();
}

// Shared by the cases of both byte orders. It applies because the test writes its data under a
// name that ends in "data", not "tif" or "tiff".
const char kTiffName[] = "Bad File Format (the file is TIFF, which is read only under a name that ends in \"tif\" or "
                         "\"tiff\")";

// Literals with zero bytes carry explicit lengths, which must be changed along with their text. In
// the WebP case the header claims 1000 bytes plus the 8 before them, 1,008 in all, while the file
// holds 4 + 4 + 8 + 4 + 10 = 30. In the JPEG case the table's length 0x43 = 67 covers its own two
// bytes, one byte of table number and 64 values, and the end marker follows at once. The last
// argument turns each case's name into the test's name, so names must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, RegistrySignatures,
    ::testing::Values(
        SignatureCase{"tiff_little_endian", QByteArray("II*\0", 4) + le32(8) + QByteArray(6, '\0'), kTiffName,
                      "TIFF image data, little-endian"},
        SignatureCase{"tiff_big_endian", QByteArray("MM\0*", 4) + be32(8) + QByteArray(6, '\0'), kTiffName,
                      "TIFF image data, big-endian"},
        SignatureCase{"bigtiff_little_endian",
                      QByteArray("II+\0\x08\0\0\0", 8) + QByteArray("\x10\0\0\0\0\0\0\0", 8) + QByteArray(8, '\0'),
                      "BigTIFF is not read", "Big TIFF image data, little-endian"},
        SignatureCase{"bigtiff_big_endian",
                      QByteArray("MM\0+\0\x08\0\0", 8) + QByteArray("\0\0\0\0\0\0\0\x10", 8) + QByteArray(8, '\0'),
                      "BigTIFF is not read", "Big TIFF image data, big-endian"},
        SignatureCase{"os2_bitmap_array", bitmap("BA"),
                      "Bad File Format (the file starts with \"BA\", an OS/2 bitmap array, which is not read; BMP "
                      "files start with \"BM\")",
                      "OS/2 graphic array"},
        SignatureCase{"os2_colour_icon", bitmap("CI"),
                      "Bad File Format (the file starts with \"CI\", an OS/2 colour icon, which is not read; BMP "
                      "files start with \"BM\")",
                      "OS/2"},
        SignatureCase{"os2_colour_pointer", bitmap("CP"),
                      "Bad File Format (the file starts with \"CP\", an OS/2 colour pointer, which is not read; BMP "
                      "files start with \"BM\")",
                      ""},
        SignatureCase{"os2_icon", bitmap("IC"),
                      "Bad File Format (the file starts with \"IC\", an OS/2 icon, which is not read; BMP files "
                      "start with \"BM\")",
                      "OS/2 icon"},
        SignatureCase{"os2_pointer", bitmap("PT"),
                      "Bad File Format (the file starts with \"PT\", an OS/2 pointer, which is not read; BMP files "
                      "start with \"BM\")",
                      ""},
        SignatureCase{"mng", pngSibling(char(0x8A), "MNG", "MHDR", 28),
                      "Bad File Format (the file starts with MNG's signature, not PNG's: MNG files are not read)",
                      "MNG video data"},
        SignatureCase{"jng", pngSibling(char(0x8B), "JNG", "JHDR", 16),
                      "Bad File Format (the file starts with JNG's signature, not PNG's: JNG files are not read)",
                      "JNG video data"},
        SignatureCase{"webp_container_past_the_file",
                      QByteArray("RIFF") + le32(1000) + QByteArray("WEBPVP8 ") + le32(10) + QByteArray(10, '\0'),
                      "Bad File Format (the RIFF container's header gives 1,008 bytes where the file holds 30 bytes)",
                      "Web/P image"},
        SignatureCase{"jpeg_tables_alone",
                      QByteArray("\xFF\xD8\xFF\xDB\x00\x43\x00", 7) + QByteArray(64, '\x01') +
                          QByteArray("\xFF\xD9", 2),
                      "Bad File Format (the JPEG stream holds tables and no image)", "JPEG image data"},
        SignatureCase{"text", QByteArray("no picture here, only words\n"),
                      "Bad File Format (no format the program reads recognises the data)", "text"}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace

} // namespace FormatManagerTestFile
