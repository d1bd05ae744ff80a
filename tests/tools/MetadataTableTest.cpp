// Every text and metadata field the readers take, holding every kind of
// bytes a file's text may hold (ASCII, UTF-8, Windows-1252 with its five
// bytes without a character, Latin-1 with C1 controls, broken UTF-8, the
// UTF-8 form of surrogates), through every writer that carries such a
// field (JPEG, TIFF, WebP, PSD, .pelor and PNG), converted by
// canvora-convert as users run it: each field comes back as the same
// characters, as exiftool or psd-tools reads them, or the save says on
// standard error that it is not kept, and docs/formats.md lists it. The
// sources are built by tests/tools/metadata_sources.py, whose Python codecs
// give what each kind of bytes reads as by each of the formats' rules (the
// EXIF texts UTF-8 where they are UTF-8 and else Windows-1252, IPTC without
// its UTF-8 mark Windows-1252, XMP UTF-8 with U+FFFD for what is no UTF-8,
// PSD's Pascal names Mac Roman). One exiftool run reads every output.
// Before: a JPEG's description was dropped by the JPEG and WebP saves, its
// comment by every save, Make and Model in Windows-1252 became U+FFFD,
// IPTC under the UTF-8 mark whose bytes are no UTF-8 U+FFFD, an XMP packet
// of surrogate bytes went out not well formed, a path's Pascal name gained
// a NUL in psd-tools' reading, and nothing was told.

#include "tests/common/ChildProcess.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/JpegTestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "tests/tools/ResaveRoundTrip.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace MetadataTableTestFile {

using namespace Pelor::Test::Convert;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

// How a field's bytes read as characters.
enum class Rule { Exif, Cp1252, Xmp };

// A field: its exiftool name, the word the save's line names it by, the
// words docs/formats.md lists it under, its rule, the sources that hold it
// and the writers that keep it (the others tell its loss). "pelor" is the
// native save, read back through its PSD save.
struct Field {
    const char* key;
    const char* told;
    const char* listed;
    Rule rule;
    std::vector<std::string> sources;
    std::vector<std::string> kept;
};

const std::vector<std::string> kWriters = {"jpg", "tif", "webp", "psd", "pelor", "png"};
const std::vector<std::string> kExifWriters = {"jpg", "tif", "webp", "psd", "pelor"};
const std::vector<std::string> kDirectoryWriters = {"jpg", "tif", "psd", "pelor"};

const std::vector<Field>& fields()
{
    static const std::vector<Field> table = {
        {"IFD0:ImageDescription", "ImageDescription", "ImageDescription", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:Make", "Make", "Make", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:Model", "Model", "Model", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:Artist", "Artist", "Artist", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:Copyright", "Copyright", "Copyright", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        // The first directory's other texts: every writer of EXIF keeps
        // them (only the PSD writer did).
        {"IFD0:DocumentName", "DocumentName", "DocumentName", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:HostComputer", "HostComputer", "HostComputer", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:PageName", "PageName", "PageName", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"IFD0:TargetPrinter", "TargetPrinter", "TargetPrinter", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"ExifIFD:LensModel", "LensModel", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"ExifIFD:OwnerName", "CameraOwnerName", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"ExifIFD:UserComment", "UserComment", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "psd"}, kExifWriters},
        // GPS: the WebP writer's EXIF chunk holds its directory too (it did
        // not).
        {"GPS:GPSMapDatum", "GPSMapDatum", "GPS fields", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        // IPTC without the UTF-8 mark (the JPEG and the PSD) and with it
        // (the TIFF); WebP holds no IPTC.
        {"IPTC:Caption-Abstract", "Caption", "IPTC datasets", Rule::Cp1252, {"jpg", "psd"}, kDirectoryWriters},
        {"IPTC:By-line", "Creator", "IPTC datasets", Rule::Cp1252, {"jpg", "psd"}, kDirectoryWriters},
        {"IPTC:Caption-Abstract", "Caption", "IPTC datasets", Rule::Exif, {"tif"}, kDirectoryWriters},
        {"IPTC:ObjectName", "ObjectName", "IPTC datasets", Rule::Exif, {"tif"}, kDirectoryWriters},
        {"XMP-dc:Creator", "XMP packet", "XMP packet", Rule::Xmp, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"XMP-dc:Rights", "XMP packet", "XMP packet", Rule::Xmp, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"File:Comment", "JPEG comment", "JPEG comments", Rule::Exif, {"jpg"}, {"jpg"}},
    };
    return table;
}

bool contains(const std::vector<std::string>& list, const std::string& item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

// A kind of bytes and what they read as by each rule (Python's codecs).
struct Kind {
    std::string name;
    QByteArray bytes;
    QString exif, cp1252, xmp, macroman;

    const QString& reading(Rule rule) const
    {
        return rule == Rule::Exif ? exif : rule == Rule::Cp1252 ? cp1252 : xmp;
    }
};

std::vector<Kind> buildSources(const QString& dir)
{
    QByteArray output;
    const QString script = QString::fromStdString(Pelor::Test::sourceFile("tests/tools/metadata_sources.py").string());
    const QString data = QString::fromStdString(Pelor::Test::sourceFile("tests/data").string());
    if (!runTool(Pelor::Test::Psd::psdPython(), {script, dir, data}, &output, nullptr, 120000))
        return {};
    std::vector<Kind> kinds;
    for (const QJsonValue& v : QJsonDocument::fromJson(output).array()) {
        const QJsonObject o = v.toObject();
        kinds.push_back({o.value(QStringLiteral("kind")).toString().toStdString(),
                         QByteArray::fromHex(o.value(QStringLiteral("hex")).toString().toLatin1()),
                         o.value(QStringLiteral("exif")).toString(), o.value(QStringLiteral("cp1252")).toString(),
                         o.value(QStringLiteral("xmp")).toString(), o.value(QStringLiteral("macroman")).toString()});
    }
    return kinds;
}

// Conversions run four at a time; each one's standard error.
struct Job {
    Job(const QString& from, const QString& to) : in(from), out(to) {}
    QString in, out;
    QByteArray errors;
    int code = -1;
};

// Each conversion is started by a thread of its own through the runner that
// does not copy the test process (forked for every start, the test process
// had its page tables copied for each of its hundreds of conversions).
void runAll(std::vector<Job>& jobs)
{
    constexpr size_t kAtOnce = 4;
    for (size_t start = 0; start < jobs.size(); start += kAtOnce) {
        std::vector<std::thread> running;
        for (size_t k = start; k < std::min(jobs.size(), start + kAtOnce); ++k)
            running.emplace_back([&job = jobs[k]] {
                const Pelor::Test::ChildRun run =
                    Pelor::Test::runChild(QStringLiteral(PELOR_CONVERT), {job.in, job.out});
                if (run.finished && run.exited)
                    job.code = run.exitCode;
                job.errors = run.errors;
            });
        for (std::thread& t : running)
            t.join();
    }
}

// exiftool's readings of the files, by path, with its options; by default
// binary values and texts that are no UTF-8 as "base64:..." (so that a byte
// that is no character shows as such).
std::map<QString, QJsonObject> exiftoolReadings(const QStringList& files,
                                                const QStringList& options = {QStringLiteral("-b"), QStringLiteral("-G1"),
                                                                              QStringLiteral("-a")})
{
    QByteArray output;
    runTool(QStringLiteral("exiftool"), QStringList{QStringLiteral("-json")} + options + files, &output, nullptr,
            120000);
    std::map<QString, QJsonObject> readings;
    for (const QJsonValue& v : QJsonDocument::fromJson(output).array())
        readings[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();
    return readings;
}

// A reading's text: a list's first item, a number's digits.
QString textOf(const QJsonValue& value)
{
    const QJsonValue first = value.isArray() ? value.toArray().first() : value;
    return first.isDouble() ? QString::number(first.toDouble()) : first.toString();
}

// A reading as its JSON text, so that a number, a text and a list compare
// as exiftool gave them (a missing value as null).
std::string jsonOf(const QJsonValue& value)
{
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).toStdString();
}

// Whether a save's words tell that the field is not kept.
bool toldNotKept(const QByteArray& errors, const char* told)
{
    for (const QByteArray& line : errors.split('\n'))
        if (line.contains(told) && line.contains(" not kept"))
            return true;
    return false;
}

// docs/formats.md's section of texts and metadata.
QString docsSection()
{
    QFile file(QString::fromStdString(Pelor::Test::sourceFile("docs/formats.md").string()));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(file.readAll());
    const int start = text.indexOf(QLatin1String("\n## Texts and metadata inside files"));
    const int end = start < 0 ? -1 : text.indexOf(QLatin1String("\n## "), start + 4);
    return start < 0 ? QString() : text.mid(start, end < 0 ? -1 : end - start);
}

// A test's folders: its sources ("in") and its saves ("out").
struct Folders {
    QTemporaryDir dir;
    QString in = dir.filePath(QStringLiteral("in"));
    QString out = dir.filePath(QStringLiteral("out"));

    bool made() const { return QDir().mkpath(in) && QDir().mkpath(out); }
};

// Sources of the fault files' small JPEG picture, to be given their fields
// by exiftool: "<dir>/<stem>.<extension>" of each extension, the JPEG
// copied as it is, the others saved from it by the converter.
::testing::AssertionResult plainSources(const QString& dir, const QString& stem,
                                        const std::vector<const char*>& extensions)
{
    const QString picture =
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/faults/jpeg_description_comment_lost.jpg").string());
    const auto path = [&](const char* e) { return QStringLiteral("%1/%2.%3").arg(dir, stem, QLatin1String(e)); };
    std::vector<Job> plain;
    for (const char* e : extensions)
        if (qstrcmp(e, "jpg") != 0)
            plain.push_back({picture, path(e)});
    runAll(plain);
    for (const Job& job : plain)
        if (job.code != 0)
            return ::testing::AssertionFailure() << job.out.toStdString() << ": " << job.errors.toStdString();
    for (const char* e : extensions)
        if (qstrcmp(e, "jpg") == 0 && !QFile::copy(picture, path(e)))
            return ::testing::AssertionFailure() << "no copy " << path(e).toStdString();
    return ::testing::AssertionSuccess();
}

// exiftool's writing of the arguments (-TAG=VALUE and its options) into
// the file, in place.
bool exiftoolWrites(const QString& file, const QStringList& arguments)
{
    return runTool(QStringLiteral("exiftool"),
                   QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original")} + arguments +
                       QStringList{file},
                   nullptr, nullptr, 120000);
}

TEST(MetadataTable, EveryFieldOfEveryKindOfBytesComesBackFromEveryWriterOrItsLossIsTold)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    QTemporaryDir dir;
    const QString sources = dir.filePath(QStringLiteral("in"));
    const QString outputs = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(sources) && QDir().mkpath(outputs));
    const std::vector<Kind> kinds = buildSources(sources);
    ASSERT_EQ(kinds.size(), 6u);
    const auto in = [&](const Kind& k, const std::string& suffix) {
        return QStringLiteral("%1/%2%3").arg(sources, QString::fromStdString(k.name), QString::fromStdString(suffix));
    };
    const auto out = [&](const Kind& k, const std::string& source, const std::string& writer) {
        return QStringLiteral("%1/%2-%3.%4")
            .arg(outputs, QString::fromStdString(k.name), QString::fromStdString(source), QString::fromStdString(writer));
    };

    // Every source through every writer; the native saves again as PSD.
    std::vector<Job> jobs;
    for (const Kind& k : kinds) {
        for (const std::string source : {"jpg", "tif", "webp", "psd"})
            for (const std::string& w : kWriters)
                jobs.push_back({in(k, "." + source), out(k, source, w)});
        // The layer and the path names: through the PSD and native saves.
        for (const auto& [source, named] : {std::pair<std::string, std::string>{".psd", "names"},
                                            {"-path.psd", "names-path"}})
            for (const std::string w : {"psd", "pelor"})
                jobs.push_back({in(k, source), out(k, named, w)});
        jobs.push_back({in(k, ".png"), out(k, "png", "tif")});
    }
    runAll(jobs);
    std::vector<Job> again;
    for (const Job& job : jobs)
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".psd")});
    runAll(again);
    std::map<QString, QByteArray> words;
    QStringList read;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
        words[job.out] = job.errors;
        if (!job.out.endsWith(QLatin1String(".pelor")))
            read << job.out;
    }
    for (const Job& job : again) {
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << ": " << job.errors.toStdString();
        words[job.in] += job.errors;
        read << job.out;
    }
    const std::map<QString, QJsonObject> readings = exiftoolReadings(read);
    const QString docs = docsSection();
    ASSERT_FALSE(docs.isEmpty()) << "docs/formats.md has its section of texts and metadata";

    for (const Kind& k : kinds) {
        for (const Field& f : fields()) {
            for (const std::string& source : f.sources) {
                for (const std::string& w : kWriters) {
                    SCOPED_TRACE(k.name + " " + f.key + " of ." + source + " to ." + w);
                    const QString saved = out(k, source, w);
                    const QString file = w == "pelor" ? saved + QStringLiteral(".psd") : saved;
                    const auto reading = readings.find(file);
                    ASSERT_NE(reading, readings.end()) << file.toStdString();
                    const QJsonValue value = reading->second.value(QLatin1String(f.key));
                    if (contains(f.kept, w)) {
                        EXPECT_EQ(textOf(value).toStdString(), k.reading(f.rule).toStdString());
                    } else {
                        EXPECT_TRUE(value.isUndefined()) << textOf(value).toStdString();
                        EXPECT_TRUE(toldNotKept(words[saved], f.told)) << words[saved].toStdString();
                        EXPECT_TRUE(docs.contains(QLatin1String(f.listed))) << "docs/formats.md lists " << f.listed;
                    }
                }
            }
        }
        for (const std::string source : {"jpg", "tif", "webp", "psd"})
            for (const std::string& w : kWriters) {
                const QString saved = out(k, source, w);
                const QJsonObject& r = readings.at(w == "pelor" ? saved + QStringLiteral(".psd") : saved);
                // What exiftool finds amiss (an XMP packet not well formed
                // among them).
                EXPECT_FALSE(r.contains(QStringLiteral("ExifTool:Warning")))
                    << saved.toStdString() << ": " << r.value(QStringLiteral("ExifTool:Warning")).toString().toStdString();
            }
        // A PNG's text chunks are read by no reader: the load says so.
        const QByteArray& png = words[out(k, "png", "tif")];
        for (const char* chunk : {"tEXt \"Author\"", "zTXt \"Comment\"", "iTXt \"Description\""})
            EXPECT_TRUE(png.contains(chunk) && png.contains("not kept")) << png.toStdString();
        EXPECT_TRUE(docs.contains(QLatin1String("tEXt"))) << "docs/formats.md names the text chunks";
    }

    // PSD's Pascal names: a layer's (without a Unicode name) and a path's,
    // through the PSD and native saves, as psd-tools reads them: the bytes
    // as read, the layer's Unicode name their Mac Roman characters.
    QStringList names;
    for (const Kind& k : kinds)
        for (const std::string w : {"psd", "pelor.psd"}) {
            names << out(k, "names", w) << out(k, "names-path", w);
        }
    const QString code = QStringLiteral(
        "from psd_tools.constants import Tag\n"
        "for i in range(1, len(sys.argv), 2):\n"
        "    psd = psd_tools.PSDImage.open(sys.argv[i])\n"
        "    r = psd._record.layer_and_mask_information.layer_info.layer_records[0]\n"
        "    path = psd_tools.PSDImage.open(sys.argv[i + 1])._record.image_resources[2000]\n"
        "    print(r.name.encode('mac_roman').hex(), r.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME)"
        ".encode('utf-8').hex(), path.name.encode('mac_roman').hex())\n");
    QByteArray lines;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(code, names, &lines));
    const QList<QByteArray> got = lines.trimmed().split('\n');
    ASSERT_EQ(got.size(), int(2 * kinds.size())) << lines.toStdString();
    for (size_t i = 0; i < kinds.size(); ++i)
        for (int w = 0; w < 2; ++w) {
            const Kind& k = kinds[i];
            SCOPED_TRACE(k.name + (w ? " through .pelor" : " through .psd"));
            const QList<QByteArray> parts = got[int(2 * i) + w].split(' ');
            ASSERT_EQ(parts.size(), 3);
            EXPECT_EQ(parts[0], k.bytes.toHex()) << "the layer's Pascal name";
            EXPECT_EQ(parts[1], k.macroman.toUtf8().toHex()) << "its Unicode name";
            EXPECT_EQ(parts[2], k.bytes.toHex()) << "the path's Pascal name, without a NUL of its length";
        }
}

// Two saves of one file give the same bytes in every writer, the time of
// the save aside (the Exif block's "YYYY:MM:DD HH:MM:SS").
TEST(MetadataTable, TwoSavesOfOneFileAreTheSameBytes)
{
    if (!Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "python3 with psd-tools and Pillow is needed";
    QTemporaryDir dir;
    ASSERT_EQ(buildSources(dir.path()).size(), 6u);
    std::vector<Job> jobs;
    for (const char* source : {"cp1252.jpg", "surrogates.tif", "utf8.psd"})
        for (const std::string& w : kWriters)
            for (const char* take : {"a", "b"})
                jobs.push_back({dir.filePath(QLatin1String(source)),
                                dir.filePath(QStringLiteral("%1-%2.%3").arg(QLatin1String(source), QLatin1String(take),
                                                                             QString::fromStdString(w)))});
    runAll(jobs);
    for (size_t k = 0; k < jobs.size(); k += 2) {
        SCOPED_TRACE(jobs[k].out.toStdString());
        ASSERT_EQ(jobs[k].code, 0) << jobs[k].errors.toStdString();
        ASSERT_EQ(jobs[k + 1].code, 0) << jobs[k + 1].errors.toStdString();
        const QByteArray a = Pelor::Test::withoutSaveTimes(jobs[k].out), b = Pelor::Test::withoutSaveTimes(jobs[k + 1].out);
        EXPECT_FALSE(a.isEmpty());
        EXPECT_TRUE(a == b) << "the two saves differ";
    }
}

// The fault files of the text rules, each through the writers it names:
// the field read back as exiftool reads it, or told.
TEST(MetadataTable, TheFaultFilesFieldsComeBackOrAreTold)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    QTemporaryDir dir;
    const auto fault = [](const char* name) {
        return QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string());
    };
    const QString cafe = QStringLiteral("caf\u00e9 \u2013 \u201cq\u201d \u20ac \u0160");
    const struct Row {
        const char* file;
        const char* writer;
        const char* key;
        QString text; // empty: not kept, and told
        const char* told;
        int code;
    } rows[] = {
        {"jpeg_description_comment_lost.jpg", "jpg", "IFD0:ImageDescription", QStringLiteral("plain text"), "", 0},
        {"jpeg_description_comment_lost.jpg", "jpg", "File:Comment", QStringLiteral("plain text"), "", 0},
        {"jpeg_description_comment_lost.jpg", "webp", "IFD0:ImageDescription", QStringLiteral("plain text"), "", 0},
        {"jpeg_description_comment_lost.jpg", "webp", "File:Comment", QString(), "the JPEG comment is not kept", 0},
        {"jpeg_exif_make_cp1252_fffd.jpg", "jpg", "IFD0:Make", cafe, "", 0},
        {"jpeg_exif_make_cp1252_fffd.jpg", "tif", "IFD0:Model", cafe, "", 0},
        {"jpeg_exif_make_cp1252_fffd.jpg", "psd", "IFD0:Make", cafe, "", 0},
        {"jpeg_exif_make_cp1252_fffd.jpg", "jpg", "IFD0:Artist", cafe, "", 0},
        {"iptc_marked_not_utf8.jpg", "jpg", "IPTC:Caption-Abstract", QStringLiteral("caf\u00e9"), "", 0},
        {"iptc_marked_not_utf8.jpg", "tif", "IPTC:Caption-Abstract", QStringLiteral("caf\u00e9"), "", 0},
        {"xmp_surrogate_bytes.jpg", "jpg", "XMP-dc:Creator", QString(), "", 0},
        {"xmp_surrogate_bytes.jpg", "tif", "XMP-dc:Rights", QString(), "", 0},
        {"xmp_surrogate_bytes.jpg", "webp", "XMP-dc:Creator", QString(), "", 0},
        {"xmp_surrogate_bytes.jpg", "psd", "XMP-dc:Rights", QString(), "", 0},
        {"tiff_last_entry_type99.tif", "tif", "IFD0:ImageDescription", QStringLiteral("{\"shape\": [16, 16, 3]}"), "",
         3},
        {"tiff_last_entry_type99.tif", "jpg", "IFD0:Software", QStringLiteral("PELOR Canvora"), "", 3},
        {"tiff_artist_type0.tif", "tif", "IFD0:Artist", QString(),
         "read with damage: Artist (tag 315): field type 0 is none of TIFF's: the entry is ignored", 3},
    };
    std::vector<Job> jobs;
    for (const Row& r : rows)
        jobs.push_back({fault(r.file), dir.filePath(QStringLiteral("%1.%2").arg(QLatin1String(r.file))
                                                        .arg(QLatin1String(r.writer)))});
    runAll(jobs);
    QStringList files;
    for (const Job& j : jobs)
        files << j.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Row& r = rows[k];
        SCOPED_TRACE(std::string(r.file) + " to ." + r.writer + ": " + r.key);
        EXPECT_EQ(jobs[k].code, r.code) << jobs[k].errors.toStdString();
        const QJsonObject& reading = readings.at(jobs[k].out);
        EXPECT_FALSE(reading.contains(QStringLiteral("ExifTool:Warning")))
            << reading.value(QStringLiteral("ExifTool:Warning")).toString().toStdString();
        const QJsonValue value = reading.value(QLatin1String(r.key));
        if (QByteArray(r.key).startsWith("XMP")) {
            // The surrogates' UTF-8 forms (and a lone one) are each a
            // sequence that is no UTF-8: U+FFFD for each of their bytes.
            EXPECT_TRUE(textOf(value).contains(QChar(0xFFFD))) << textOf(value).toStdString();
            EXPECT_FALSE(textOf(value).startsWith(QLatin1String("base64:")));
        } else if (!r.text.isEmpty()) {
            EXPECT_EQ(textOf(value).toStdString(), r.text.toStdString());
        } else {
            EXPECT_TRUE(value.isUndefined()) << textOf(value).toStdString();
        }
        if (*r.told) {
            EXPECT_TRUE(jobs[k].errors.contains(r.told)) << jobs[k].errors.toStdString();
        }
    }
}

// The APP1 EXIF segment (marker, length and payload) of a JPEG; empty
// without one.
QByteArray exifSegmentOf(const QByteArray& jpeg)
{
    for (int at = 2; at + 4 <= jpeg.size() && uint8_t(jpeg[at]) == 0xFF;) {
        const int length = (int(uint8_t(jpeg[at + 2])) << 8) | uint8_t(jpeg[at + 3]);
        if (uint8_t(jpeg[at + 1]) == 0xE1 && jpeg.mid(at + 4, 6) == QByteArray("Exif\0\0", 6))
            return jpeg.mid(at, 2 + length);
        if (uint8_t(jpeg[at + 1]) == 0xDA)
            break;
        at += 2 + length;
    }
    return {};
}

// exiftool's -validate warnings of each file, by path (all of them: its
// JSON keeps one).
std::map<QString, QStringList> exiftoolWarnings(const QStringList& files)
{
    QByteArray output;
    runTool(QStringLiteral("exiftool"),
            QStringList{QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), QStringLiteral("-validate"),
                        QStringLiteral("-warning")} +
                files,
            &output, nullptr, 120000);
    std::map<QString, QStringList> warnings;
    QString file = files.size() == 1 ? files.front() : QString();
    for (const QString& line : QString::fromUtf8(output).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("======== ")))
            file = line.mid(9).trimmed();
        else if (line.startsWith(QLatin1String("[ExifTool]")) && line.contains(QLatin1String(" Warning ")))
            warnings[file] << line.section(QLatin1Char(':'), 1).trimmed();
    }
    return warnings;
}

// The sources of the EXIF rows (tests/tools/exif_sources.py) in `dir`; the
// UserComment texts of big.tif and nearly.tif. The script runs once per
// program, into a folder of its own (each case started it before, for the
// same bytes); each case gets a copy of its files, which it may change.
QJsonObject buildExifSources(const QString& dir)
{
    struct Built {
        QTemporaryDir dir;
        QJsonObject texts;
    };
    static Built built;
    static const bool made = [] {
        Built& b = built;
        QByteArray output;
        const QString script =
            QString::fromStdString(Pelor::Test::sourceFile("tests/tools/exif_sources.py").string());
        const QString data = QString::fromStdString(Pelor::Test::sourceFile("tests/data").string());
        if (b.dir.isValid() &&
            runTool(Pelor::Test::Psd::psdPython(), {script, b.dir.path(), data}, &output, nullptr, 120000))
            b.texts = QJsonDocument::fromJson(output).object();
        return true;
    }();
    if (!made || built.texts.isEmpty())
        return {};
    const QDir from(built.dir.path());
    for (const QString& name : from.entryList(QDir::Files)) {
        if (!QFile::copy(from.filePath(name), dir + QLatin1Char('/') + name)) {
            ADD_FAILURE() << "cannot copy " << name.toStdString() << " to " << dir.toStdString();
            return {};
        }
    }
    return built.texts;
}

// Every source through every writer of EXIF, the native saves read back as
// their PSD saves: the jobs, the file exiftool reads of each save and the
// words of each (a native save's with its PSD save's).
struct Saves {
    std::vector<Job> jobs;
    std::map<QString, QString> read; // the save -> the file read
    std::map<QString, QByteArray> words;
};

Saves saveEach(const QString& in, const QString& out, const QStringList& sources)
{
    Saves s;
    for (const QString& source : sources)
        for (const std::string& w : kExifWriters)
            s.jobs.push_back({in + QLatin1Char('/') + source,
                              QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w))});
    runAll(s.jobs);
    std::vector<Job> again;
    for (const Job& job : s.jobs) {
        s.words[job.out] = job.errors;
        s.read[job.out] = job.out;
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".psd")});
    }
    runAll(again);
    // What a native file keeps and its PSD save leaves out is told there.
    for (const Job& job : again) {
        s.read[job.in] = job.out;
        s.words[job.in] += job.errors;
        s.jobs.push_back(job);
    }
    return s;
}

// saveEach, each save ending well.
Saves savedWell(const QString& in, const QString& out, const QStringList& sources)
{
    Saves s = saveEach(in, out, sources);
    for (const Job& job : s.jobs)
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
    return s;
}

// The EXIF sources built in a folder of their own and each saved by every
// writer of EXIF, each save ending well: the folders, the sources' texts
// and the saves.
struct ExifRun {
    QTemporaryDir dir;
    QString in, out;
    QJsonObject texts;
    Saves saves;
};

bool runExifSources(ExifRun& run, const QStringList& sources)
{
    run.in = run.dir.filePath(QStringLiteral("in"));
    run.out = run.dir.filePath(QStringLiteral("out"));
    if (!QDir().mkpath(run.in) || !QDir().mkpath(run.out))
        return false;
    run.texts = buildExifSources(run.in);
    if (run.texts.isEmpty())
        return false;
    run.saves = saveEach(run.in, run.out, sources);
    for (const Job& job : run.saves.jobs)
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
    return true;
}

QStringList filesRead(const Saves& s)
{
    QStringList files;
    for (const auto& [saved, read] : s.read)
        files << read;
    return files;
}

// A JPEG of two or more APP1 EXIF segments, each with its own TIFF header
// (exiftool reads each: a field of a later segment over the one of its
// name, the first's other fields kept; a later segment whose first
// directory does not read, "Bad IFD0 directory", gives nothing), through
// every writer of EXIF: each save holds the fields exiftool reads of the
// source, and the load says that the later segments were read into the
// first. Before, the last segment replaced the first: Make, the first's
// exposure time of a segment without one and the rest of the first's
// fields were lost on every save, without a word.
TEST(MetadataTable, LaterExifSegmentsAreReadIntoTheFirstThroughEverySave)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "exiftool and psd-tools are needed";
    Folders f;
    ASSERT_TRUE(f.made());
    ASSERT_TRUE(plainSources(f.in, QStringLiteral("plain"), {"jpg"}));
    const QString plain = f.in + QStringLiteral("/plain.jpg");
    ASSERT_TRUE(exiftoolWrites(plain, {QStringLiteral("-all=")}));
    // Each segment: exiftool's writing of the fields into the plain picture.
    const std::vector<QStringList> written = {
        {QStringLiteral("-Make=MakeA"), QStringLiteral("-Model=ModelA"), QStringLiteral("-ExposureTime=1/100")},
        {QStringLiteral("-Model=ModelB"), QStringLiteral("-Artist=ArtistB"), QStringLiteral("-ISO=200"),
         QStringLiteral("-ExposureTime=1/50"), QStringLiteral("-GPSLatitude=10.5"), QStringLiteral("-GPSLatitudeRef=N")},
        {QStringLiteral("-Artist=ArtistC"), QStringLiteral("-Copyright=CopyrightC")},
    };
    std::vector<QByteArray> segments;
    for (size_t k = 0; k < written.size(); ++k) {
        const QString file = f.dir.filePath(QStringLiteral("segment%1.jpg").arg(k));
        ASSERT_TRUE(QFile::copy(plain, file));
        ASSERT_TRUE(exiftoolWrites(file, written[k]));
        segments.push_back(exifSegmentOf(Pelor::Test::Jpeg::readFile(file)));
        ASSERT_FALSE(segments.back().isEmpty()) << k;
    }
    // The second segment cut inside its first directory.
    const QByteArray cut = [&] {
        QByteArray s = segments[1].left(4 + 6 + 8 + 2 + 12);
        s[2] = char((s.size() - 2) >> 8);
        s[3] = char((s.size() - 2) & 0xFF);
        return s;
    }();
    const QByteArray picture = Pelor::Test::Jpeg::readFile(plain);
    const struct Row {
        const char* stem;
        QByteArray segments;
        const char* told; // the start of the load's words; empty: none
    } rows[] = {
        {"one", segments[0], ""},
        {"two", segments[0] + segments[1],
         "the file holds 1 EXIF block (APP1) after the first, where JPEG has one: read into the first"},
        {"three", segments[0] + segments[1] + segments[2],
         "the file holds 2 EXIF blocks (APP1) after the first, where JPEG has one: read into the first"},
        {"damaged", segments[0] + cut,
         "the file holds 1 EXIF block (APP1) after the first, where JPEG has one: 0 read into the first, 1 not read "
         "(its first directory does not read)"},
    };
    QStringList sources;
    for (const Row& r : rows) {
        sources << QStringLiteral("%1.jpg").arg(QLatin1String(r.stem));
        ASSERT_TRUE(Pelor::Test::Jpeg::writeFile(f.in + QLatin1Char('/') + sources.back(),
                                           picture.left(2) + r.segments + picture.mid(2)));
    }
    const Saves saves = saveEach(f.in, f.out, sources);
    QStringList files = filesRead(saves);
    for (const QString& source : sources)
        files << f.in + QLatin1Char('/') + source;
    // exiftool's default reading: one value a field, a later segment's over
    // the first's.
    const QStringList tags = {QStringLiteral("-EXIF:Make"),      QStringLiteral("-EXIF:Model"),
                              QStringLiteral("-EXIF:Artist"),    QStringLiteral("-EXIF:Copyright"),
                              QStringLiteral("-EXIF:ExposureTime"), QStringLiteral("-EXIF:ISO"),
                              QStringLiteral("-EXIF:GPSLatitude"), QStringLiteral("-EXIF:GPSLatitudeRef")};
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files, QStringList{QStringLiteral("-n")} + tags);
    const std::map<const char*, std::vector<const char*>> held = {
        {"one", {"MakeA", "ModelA", "0.01"}},
        {"two", {"MakeA", "ModelB", "ArtistB", "0.02", "200", "10.5"}},
        {"three", {"MakeA", "ModelB", "ArtistC", "CopyrightC", "0.02", "200", "10.5"}},
        {"damaged", {"MakeA", "ModelA", "0.01"}},
    };
    for (const Row& r : rows) {
        const QString source = f.in + QStringLiteral("/%1.jpg").arg(QLatin1String(r.stem));
        const QJsonObject& expected = readings.at(source);
        // The rows' segments as exiftool reads them.
        QStringList values;
        for (const QString& key : expected.keys())
            if (key != QLatin1String("SourceFile"))
                values << textOf(expected.value(key));
        for (const char* value : held.at(r.stem))
            EXPECT_TRUE(values.contains(QLatin1String(value))) << r.stem << ": " << value;
        EXPECT_EQ(values.size(), expected.size() - 1);
        for (const std::string& w : kExifWriters) {
            const QString save = QStringLiteral("%1/%2.jpg.%3").arg(f.out, QLatin1String(r.stem), QString::fromStdString(w));
            SCOPED_TRACE(save.toStdString());
            const QJsonObject& reading = readings.at(saves.read.at(save));
            for (const QString& key : expected.keys())
                if (key != QLatin1String("SourceFile")) {
                    EXPECT_EQ(jsonOf(reading.value(key)), jsonOf(expected.value(key))) << key.toStdString();
                }
            const QByteArray& words = saves.words.at(save);
            // A load that tells damage ends the conversion with 3.
            for (const Job& job : saves.jobs)
                if (job.out == save) {
                    EXPECT_EQ(job.code, *r.told ? 3 : 0) << words.toStdString();
                }
            if (*r.told)
                EXPECT_TRUE(words.contains(r.told)) << words.toStdString();
            else
                EXPECT_FALSE(words.contains("EXIF block")) << words.toStdString();
        }
    }
}

// The fields that describe a file's own picture, by exiftool's names.
const char* const kPictureTags[] = {
    "ImageWidth", "ImageHeight", "BitsPerSample", "Compression", "PhotometricInterpretation", "StripOffsets",
    "SamplesPerPixel", "RowsPerStrip", "StripByteCounts", "PlanarConfiguration", "TileWidth", "TileLength",
    "TileOffsets", "TileByteCounts", "SubfileType", "YCbCrPositioning", "YCbCrSubSampling", "WhitePoint",
    "PrimaryChromaticities", "ComponentsConfiguration", "CompressedBitsPerPixel",
};

// Sources whose EXIF holds another file's picture (a TIFF's strips and
// SubIFD, a tiled TIFF's tiles, a WebP's and a PSD's EXIF of a size, strips,
// LZW, colorimetry and YCbCr positioning that are not theirs, a JPEG stored
// turned), through the JPEG, TIFF, WebP, PSD and native saves, read by
// exiftool: no save holds a field of a picture but its own (a TIFF its own
// page's, each EXIF directory's picture size the saved picture's), the GPS
// directory stands in the first directory with its version as read, and
// exiftool -validate finds nothing in any save that it does not find in the
// same writer's save of a file whose EXIF is a description, a lens and a
// GPS datum. Before, the PSD save copied a TIFF's strips into its EXIF
// resource ("StripOffsets+StripByteCounts runs past end of file"), the
// WebP save a WebP's strips, LZW, a picture size of 999 x 777 and a
// turned JPEG's stored width, and a WebP's GPS directory went below the
// EXIF directory ("Wrong IFD for 0x8825 GPSInfo") with its version 2.0.0.0.
TEST(MetadataTable, NoSaveHoldsTheFieldsOfAnotherFilesPicture)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    const QStringList sources = {QStringLiteral("structure.tif"), QStringLiteral("tiled.tif"),
                                 QStringLiteral("structure.webp"), QStringLiteral("structure.psd"),
                                 QStringLiteral("rotated.jpg"), QStringLiteral("baseline.tif")};
    ExifRun run;
    ASSERT_TRUE(runExifSources(run, sources));
    const Saves& s = run.saves;
    const QString& out = run.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(filesRead(s));
    const std::map<QString, QStringList> warnings = exiftoolWarnings(filesRead(s));
    for (const QString& source : sources) {
        for (const std::string& w : kExifWriters) {
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QString file = s.read.at(saved);
            ASSERT_TRUE(readings.count(file)) << file.toStdString();
            const QJsonObject& r = readings.at(file);
            for (auto it = r.begin(); it != r.end(); ++it) {
                const QString group = it.key().section(QLatin1Char(':'), 0, 0);
                const QString tag = it.key().section(QLatin1Char(':'), 1);
                EXPECT_FALSE(group.startsWith(QLatin1String("SubIFD"))) << it.key().toStdString();
                // A TIFF's first directory is its own page's.
                if (group == QLatin1String("IFD0") && w == "tif")
                    continue;
                // A JPEG save describes its own YCbCr stream: components Y,
                // Cb, Cr and chroma centred, as libjpeg writes it (the
                // sources' are co-sited, or of no JPEG stream).
                if (w == "jpg" && it.key() == QLatin1String("ExifIFD:ComponentsConfiguration")) {
                    EXPECT_EQ(it.value().toString().toStdString(), "Y, Cb, Cr, -");
                    continue;
                }
                if (w == "jpg" && it.key() == QLatin1String("IFD0:YCbCrPositioning")) {
                    EXPECT_EQ(it.value().toString().toStdString(), "Centered");
                    continue;
                }
                if (group == QLatin1String("IFD0") || group == QLatin1String("ExifIFD") ||
                    group == QLatin1String("GPS") || group == QLatin1String("InteropIFD")) {
                    for (const char* picture : kPictureTags)
                        EXPECT_NE(tag, QLatin1String(picture)) << it.key().toStdString();
                }
            }
            // The picture's size where a directory gives it: the saved one's.
            const QString size = r.value(QStringLiteral("Composite:ImageSize")).toString();
            const QJsonValue width = r.value(QStringLiteral("ExifIFD:ExifImageWidth"));
            const QJsonValue height = r.value(QStringLiteral("ExifIFD:ExifImageHeight"));
            if (!width.isUndefined()) {
                EXPECT_EQ(QStringLiteral("%1x%2").arg(width.toInt()).arg(height.toInt()).toStdString(),
                          size.toStdString());
            }
            if (w == "tif") {
                EXPECT_EQ(QStringLiteral("%1x%2")
                              .arg(r.value(QStringLiteral("IFD0:ImageWidth")).toInt())
                              .arg(r.value(QStringLiteral("IFD0:ImageHeight")).toInt())
                              .toStdString(),
                          size.toStdString());
            }
            EXPECT_EQ(size.toStdString(), source == QLatin1String("rotated.jpg") ? "12x16"
                                          : source == QLatin1String("structure.psd") ? "16x16" : "16x12");
            // The metadata's fields beside them are kept.
            const QString name = source.section(QLatin1Char('.'), 0, 0);
            EXPECT_EQ(textOf(r.value(QStringLiteral("IFD0:ImageDescription"))).toStdString(), name.toStdString());
            if (source != QLatin1String("rotated.jpg")) {
                EXPECT_EQ(textOf(r.value(QStringLiteral("ExifIFD:LensModel"))).toStdString(),
                          source == QLatin1String("baseline.tif") ? "baseline lens" : "structure lens");
            }
            if (r.contains(QStringLiteral("GPS:GPSMapDatum"))) {
                EXPECT_EQ(textOf(r.value(QStringLiteral("GPS:GPSVersionID"))).toStdString(), "2.3.0.0");
            }
            const bool gps = source.startsWith(QLatin1String("structure")) || source == QLatin1String("baseline.tif");
            if (gps) {
                EXPECT_EQ(textOf(r.value(QStringLiteral("GPS:GPSMapDatum"))).toStdString(), "WGS-84");
            }
            // Nothing amiss beyond what the writer's save of the baseline
            // shows.
            const QString base = s.read.at(QStringLiteral("%1/baseline.tif.%2").arg(out, QString::fromStdString(w)));
            const QStringList none;
            const QStringList& shown = warnings.count(base) ? warnings.at(base) : none;
            if (warnings.count(file)) {
                for (const QString& warning : warnings.at(file))
                    EXPECT_TRUE(shown.contains(warning)) << warning.toStdString();
            }
        }
    }
    // And the baseline's saves: a JPEG's and a TIFF's EXIF holds the
    // writer's own fields that exiftool -validate asks of it, finding nothing
    // amiss the baseline itself does not show (before, a JPEG save lacked
    // ComponentsConfiguration, FlashpixVersion and YCbCrPositioning, a TIFF
    // save FlashpixVersion); in a TIFF, the EXIF picture size, which
    // exiftool takes for the JPEG's field alone, is written as the EXIF
    // table has it.
    const QString baseline = QStringLiteral("%1/baseline.tif").arg(run.in);
    const std::map<QString, QStringList> own = exiftoolWarnings({baseline});
    const QStringList ownWarnings = own.count(baseline) ? own.at(baseline) : QStringList();
    for (const char* w : {"jpg", "tif"}) {
        SCOPED_TRACE(w);
        const QString base = s.read.at(QStringLiteral("%1/baseline.tif.%2").arg(out, QLatin1String(w)));
        for (const QString& warning : warnings.count(base) ? warnings.at(base) : QStringList())
            EXPECT_TRUE(ownWarnings.contains(warning) ||
                        (QLatin1String(w) == QLatin1String("tif") &&
                         warning.contains(QRegularExpression(QStringLiteral("ExifImage(Width|Height) is not allowed")))))
                << warning.toStdString();
    }
}

// An EXIF block past the 65,530 bytes of one JPEG segment: a TIFF's
// UserComment of 70,000 bytes is left out of the JPEG save, which says so
// naming it and keeps the maker, the artist, the lens and the GPS datum
// beside it; a UserComment of 60,000 bytes fits once the thumbnail (the
// writer's own) goes, and is kept whole. The TIFF, WebP, PSD and native
// saves keep each whole, as exiftool reads them. Before, the JPEG save
// dropped the whole EXIF block without a word.
TEST(MetadataTable, AnExifBlockPastOneJpegSegmentKeepsWhatFitsAndTellsTheRest)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    ExifRun run;
    ASSERT_TRUE(runExifSources(run, {QStringLiteral("big.tif"), QStringLiteral("nearly.tif")}));
    const Saves& s = run.saves;
    const QString& out = run.out;
    const QJsonObject& texts = run.texts;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(filesRead(s));
    for (const char* source : {"big", "nearly"}) {
        const std::string text = texts.value(QLatin1String(source)).toString().toStdString();
        ASSERT_EQ(text.size(), std::strcmp(source, "big") == 0 ? 70000u : 60000u);
        for (const std::string& w : kExifWriters) {
            SCOPED_TRACE(std::string(source) + ".tif to ." + w);
            const QString saved =
                QStringLiteral("%1/%2.tif.%3").arg(out, QLatin1String(source), QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            const QByteArray& words = s.words.at(saved);
            const QJsonValue comment = r.value(QStringLiteral("ExifIFD:UserComment"));
            if (w == "jpg" && std::strcmp(source, "big") == 0) {
                EXPECT_TRUE(comment.isUndefined());
                EXPECT_TRUE(toldNotKept(words, "UserComment") && words.contains("65,530")) << words.toStdString();
                EXPECT_EQ(textOf(r.value(QStringLiteral("IFD0:Make"))).toStdString(), "big make");
                EXPECT_EQ(textOf(r.value(QStringLiteral("IFD0:Artist"))).toStdString(), "big artist");
                EXPECT_EQ(textOf(r.value(QStringLiteral("ExifIFD:LensModel"))).toStdString(), "big lens");
                EXPECT_EQ(textOf(r.value(QStringLiteral("GPS:GPSMapDatum"))).toStdString(), "WGS-84");
                continue;
            }
            EXPECT_TRUE(textOf(comment).toStdString() == text)
                << textOf(comment).size() << " characters read of " << text.size();
            EXPECT_FALSE(toldNotKept(words, "UserComment")) << words.toStdString();
            if (w == "jpg") {
                EXPECT_FALSE(r.contains(QStringLiteral("IFD1:ThumbnailImage"))) << "the thumbnail made way";
            }
        }
    }
}

// The XP fields (XPTitle, XPComment, XPAuthor, XPKeywords, XPSubject) and
// the ratings (Rating, RatingPercent) of a JPEG's, a TIFF's, a WebP's and a
// PSD's first directory, through every writer of EXIF (JPEG, TIFF, WebP,
// PSD, the native format read back as its PSD save): each comes back in the
// first directory as exiftool reads the source. Before, every save left
// them out, told, but the WebP save of a WebP, which kept the percent
// rating alone, in the EXIF directory under another name (ImageRating).
TEST(MetadataTable, TheXpFieldsAndTheRatingsComeBackFromEveryTagDirectoryWriterOrAreTold)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    const QStringList sources = {QStringLiteral("xp.jpg"), QStringLiteral("xp.tif"), QStringLiteral("xp.webp"),
                                 QStringLiteral("xp.psd")};
    ExifRun run;
    ASSERT_TRUE(runExifSources(run, sources));
    const Saves& s = run.saves;
    const QString &in = run.in, &out = run.out;
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    const struct {
        const char* tag;
        const char* told;
        QString value;
    } fields[] = {
        {"XPTitle", "XPTitle", QStringLiteral("a title")},      {"XPComment", "XPComment", QStringLiteral("a comment")},
        {"XPAuthor", "XPAuthor", QStringLiteral("an author")},  {"XPKeywords", "XPKeywords", QStringLiteral("one;two")},
        {"XPSubject", "XPSubject", QStringLiteral("a subject")}, {"Rating", "Rating", QStringLiteral("4")},
        {"RatingPercent", "RatingPercent", QStringLiteral("75")},
    };
    for (const QString& source : sources) {
        // The sources hold every field, as exiftool reads them.
        const QJsonObject& original = readings.at(in + QLatin1Char('/') + source);
        for (const auto& f : fields)
            EXPECT_EQ(textOf(original.value(QStringLiteral("IFD0:") + QLatin1String(f.tag))).toStdString(),
                      f.value.toStdString())
                << source.toStdString() << " " << f.tag;
        for (const std::string& w : kExifWriters) {
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            const QByteArray& words = s.words.at(saved);
            EXPECT_EQ(textOf(r.value(QStringLiteral("IFD0:ImageDescription"))).toStdString(), "xp");
            for (const auto& f : fields) {
                SCOPED_TRACE(f.tag);
                EXPECT_EQ(textOf(r.value(QStringLiteral("IFD0:") + QLatin1String(f.tag))).toStdString(),
                          f.value.toStdString());
                EXPECT_FALSE(toldNotKept(words, f.told)) << words.toStdString();
            }
        }
    }
}

// The flash and the sensitivity (its speed, and its latitude where it has
// one) of a WebP's, a JPEG's, a TIFF's and a PSD's EXIF directory, through
// every writer of EXIF (the native format read back as its PSD save): each
// comes back as exiftool reads it in the source, and no save names it.
// Before, those of a WebP, which the EXIF block reader files as nodes of
// their parts (Fired, Mode...; ISO Speed, ISO Latitude), went out of every
// save, a WebP save too, told as "PhotographicSensitivity/ISO Speed" and
// "Flash/Fired: ".
TEST(MetadataTable, TheFlashAndTheSensitivityComeBackFromEveryWriterOfExif)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    const QStringList sources = {QStringLiteral("flash0.webp"), QStringLiteral("flash19.webp"),
                                 QStringLiteral("flash5f.webp"), QStringLiteral("flash.jpg"),
                                 QStringLiteral("flash.tif"), QStringLiteral("flash.psd")};
    ExifRun run;
    ASSERT_TRUE(runExifSources(run, sources));
    const Saves& s = run.saves;
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << run.in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (const QString& source : sources) {
        const QJsonObject& original = readings.at(run.in + QLatin1Char('/') + source);
        ASSERT_TRUE(original.contains(QStringLiteral("ExifIFD:Flash"))) << source.toStdString();
        ASSERT_TRUE(original.contains(QStringLiteral("ExifIFD:ISO"))) << source.toStdString();
        for (const std::string& w : kExifWriters) {
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QString saved = QStringLiteral("%1/%2.%3").arg(run.out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            const QByteArray& words = s.words.at(saved);
            for (const char* tag : {"ExifIFD:Flash", "ExifIFD:ISO"})
                EXPECT_EQ(r.value(QLatin1String(tag)).toVariant().toString().toStdString(),
                          original.value(QLatin1String(tag)).toVariant().toString().toStdString())
                    << tag;
            EXPECT_FALSE(words.contains("Flash") || words.contains("Sensitivity") || words.contains("ISO"))
                << words.toStdString();
        }
    }
}

// Every writer of EXIF writes its own ExifVersion, 0231, the version of the
// time offsets it keeps, whatever the source's (0220 beside a time offset,
// 0232 beside a lens, none beside a flash), where it writes an EXIF field.
// Before, the WebP save wrote the source's version, 0220 beside
// OffsetTimeOriginal, and none for a source of none.
TEST(MetadataTable, EveryWriterOfExifWritesItsOwnExifVersion)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    const QStringList sources = {QStringLiteral("version.webp"), QStringLiteral("version.jpg"),
                                 QStringLiteral("flash19.webp")};
    ExifRun run;
    ASSERT_TRUE(runExifSources(run, sources));
    QStringList files = filesRead(run.saves);
    for (const QString& source : sources)
        files << run.in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    EXPECT_EQ(readings.at(run.in + QStringLiteral("/version.webp")).value(QStringLiteral("ExifIFD:ExifVersion")),
              QStringLiteral("0220"));
    EXPECT_FALSE(readings.at(run.in + QStringLiteral("/flash19.webp")).contains(QStringLiteral("ExifIFD:ExifVersion")));
    for (const QString& source : sources) {
        for (const std::string& w : kExifWriters) {
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QString saved = QStringLiteral("%1/%2.%3").arg(run.out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(run.saves.read.at(saved));
            EXPECT_EQ(r.value(QStringLiteral("ExifIFD:ExifVersion")).toString().toStdString(), "0231");
        }
    }
}

// The fields the readers keep among their temporary values (the first
// directory's other texts, the XP fields and the ratings, the JPEG
// comments) through the native format and then each writer that keeps
// them: the JPEG, TIFF, WebP and PSD saves of a native save show each as
// exiftool reads it in the source. Before, the native save stored no
// temporary value (it told them as not kept) and the JPEG, TIFF and WebP
// saves wrote none of the first directory's other texts.
TEST(MetadataTable, TheTemporaryFieldsComeBackFromANativeSaveThroughEveryWriterThatKeepsThem)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in"));
    ASSERT_TRUE(QDir().mkpath(in));
    ASSERT_FALSE(buildExifSources(in).isEmpty());
    // One JPEG with every field: the XP source, given the other texts and
    // two comments by exiftool.
    const QString source = in + QStringLiteral("/all.jpg");
    ASSERT_TRUE(QFile::copy(in + QStringLiteral("/xp.jpg"), source));
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-IFD0:DocumentName=a document"), QStringLiteral("-IFD0:PageName=page 1"),
                         QStringLiteral("-IFD0:HostComputer=a host"), QStringLiteral("-IFD0:TargetPrinter=a printer"),
                         QStringLiteral("-Comment=first comment, ") + QString::fromUtf8("\u00fc"), source},
                        nullptr, nullptr, 60000));
    std::vector<Job> first = {{source, dir.filePath(QStringLiteral("all.pelor"))}};
    runAll(first);
    ASSERT_EQ(first[0].code, 0) << first[0].errors.toStdString();
    EXPECT_FALSE(first[0].errors.contains("not kept")) << first[0].errors.toStdString();
    std::vector<Job> second;
    for (const char* w : {"jpg", "tif", "webp", "psd"})
        second.push_back({first[0].out, dir.filePath(QStringLiteral("all.pelor.%1").arg(QLatin1String(w)))});
    runAll(second);
    QStringList files = {source};
    for (const Job& job : second) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        files << job.out;
    }
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    const QJsonObject& original = readings.at(source);
    const char* const keys[] = {"IFD0:DocumentName", "IFD0:PageName",   "IFD0:HostComputer", "IFD0:TargetPrinter",
                                "IFD0:XPTitle",      "IFD0:XPComment",  "IFD0:XPAuthor",     "IFD0:XPKeywords",
                                "IFD0:XPSubject",    "IFD0:Rating",     "IFD0:RatingPercent", "File:Comment"};
    for (const char* key : keys) {
        ASSERT_FALSE(original.value(QLatin1String(key)).isUndefined()) << "the source holds " << key;
        for (const Job& job : second) {
            const bool comment = std::strcmp(key, "File:Comment") == 0;
            SCOPED_TRACE(std::string(key) + " through " + job.out.toStdString());
            const QJsonValue value = readings.at(job.out).value(QLatin1String(key));
            if (comment && !job.out.endsWith(QLatin1String(".jpg"))) {
                EXPECT_TRUE(value.isUndefined());
                EXPECT_TRUE(toldNotKept(job.errors, "JPEG comment")) << job.errors.toStdString();
                continue;
            }
            EXPECT_EQ(textOf(value).toStdString(), textOf(original.value(QLatin1String(key))).toStdString());
        }
    }
}

// The EXIF fields of EXIF 2.3 and 3.0 that exiftool writes beyond the
// older ones (the sensitivities, the shooting conditions, the sensor, the
// file source and scene type, the colour filter pattern, custom rendering,
// the lens's focal and aperture range (tag 42034), the composite image
// fields), given by exiftool to a JPEG, a TIFF, a WebP and a PSD, through
// every writer of EXIF: each comes back as exiftool reads it in the source.
// Before, the JPEG, TIFF and PSD saves left the sensitivities, the lens's
// range and the conditions out (told), and the conditions and
// the composite fields were read without a name ("Unknown (37888)"), which
// no save but the native one writes.
TEST(MetadataTable, TheExifFieldsOfItsLaterVersionsComeBackFromEveryWriter)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools and Pillow, and exiftool are needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QString &in = folders.in, &out = folders.out;
    ASSERT_FALSE(buildExifSources(in).isEmpty());
    const QStringList sources = {QStringLiteral("xp.jpg"), QStringLiteral("xp.tif"), QStringLiteral("xp.webp"),
                                 QStringLiteral("xp.psd")};
    const struct {
        const char* key; // exiftool's, in its EXIF directory
        const char* set; // exiftool's assignment
    } fields[] = {
        {"SensitivityType", "-ExifIFD:SensitivityType#=2"},
        {"StandardOutputSensitivity", "-StandardOutputSensitivity=200"},
        {"RecommendedExposureIndex", "-RecommendedExposureIndex=250"},
        {"ISOSpeed", "-ISOSpeed=320"},
        {"ISOSpeedLatitudeyyy", "-ISOSpeedLatitudeyyy=100"},
        {"ISOSpeedLatitudezzz", "-ISOSpeedLatitudezzz=300"},
        {"AmbientTemperature", "-AmbientTemperature=21.5"},
        {"Humidity", "-Humidity=40"},
        {"Pressure", "-Pressure=1013"},
        {"WaterDepth", "-WaterDepth=-2.5"},
        {"Acceleration", "-Acceleration=9.8"},
        {"CameraElevationAngle", "-CameraElevationAngle=-12.5"},
        {"SensingMethod", "-SensingMethod#=2"},
        {"FileSource", "-FileSource#=3"},
        {"SceneType", "-SceneType#=1"},
        {"CFAPattern", "-CFAPattern#=2 2 0 1 1 2"},
        {"CustomRendered", "-CustomRendered#=1"},
        {"LensInfo", "-LensInfo=24 70 2.8 4"},
        {"CompositeImage", "-CompositeImage#=2"},
        {"CompositeImageCount", "-CompositeImageCount=3 2"},
    };
    QStringList arguments = {QStringLiteral("-q"), QStringLiteral("-overwrite_original")};
    for (const auto& f : fields)
        arguments << QLatin1String(f.set);
    for (const QString& source : sources)
        arguments << in + QLatin1Char('/') + source;
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"), arguments, nullptr, nullptr, 60000));
    const Saves s = savedWell(in, out, sources);
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    for (const QString& source : sources) {
        const QJsonObject& original = readings.at(in + QLatin1Char('/') + source);
        for (const std::string& w : kExifWriters) {
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            for (const auto& f : fields) {
                SCOPED_TRACE(source.toStdString() + " to ." + w + ": " + f.key);
                const QString key = QStringLiteral("ExifIFD:") + QLatin1String(f.key);
                ASSERT_FALSE(original.value(key).isUndefined()) << "the source holds it";
                EXPECT_EQ(original.value(key), r.value(key));
                EXPECT_FALSE(toldNotKept(s.words.at(saved), f.key)) << s.words.at(saved).toStdString();
            }
            EXPECT_FALSE(s.words.at(saved).contains("Unknown (")) << s.words.at(saved).toStdString();
        }
    }
}

// The builder and judge of the orientation tables.
QString orientationScript()
{
    return QString::fromStdString(Pelor::Test::sourceFile("tests/tools/orientation_sources.py").string());
}

// The file the orientation judge reads of a save: a native save's PSD save.
QString orientationRead(const QString& out)
{
    return out.endsWith(QLatin1String(".pelor")) ? out + QStringLiteral(".psd") : out;
}

// Every save of the jobs against its source in one run of
// orientation_sources.py's judge, a native save through its PSD save: the
// judge's lines by the file it read.
std::map<QString, QJsonObject> judgeOrientations(const QString& script, const QString& dir,
                                                 const std::vector<Job>& jobs)
{
    std::vector<Job> again;
    QStringList pairs;
    for (const Job& job : jobs) {
        if (job.out != orientationRead(job.out))
            again.push_back({job.out, orientationRead(job.out)});
        pairs << job.in << orientationRead(job.out);
    }
    runAll(again);
    for (const Job& job : again)
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << ": " << job.errors.toStdString();
    QByteArray output;
    EXPECT_TRUE(runTool(Pelor::Test::Psd::psdPython(), QStringList{script, QStringLiteral("judge"), dir} + pairs,
                        &output, nullptr, 240000));
    std::map<QString, QJsonObject> judged;
    for (const QByteArray& line : output.trimmed().split('\n')) {
        const QJsonObject j = QJsonDocument::fromJson(line).object();
        judged[j.value(QStringLiteral("save")).toString()] = j;
    }
    return judged;
}

// Every EXIF orientation (1 to 8) of every reader that takes one through
// every writer, each save judged as a program that honours the field shows
// it against the source (tests/tools/orientation_sources.py: the field as
// exiftool reads it, the picture as Pillow or tifffile decodes it, turned
// by Pillow's ImageOps.exif_transpose; ImageMagick's -auto-orient agreeing
// for a JPEG and a TIFF). The JPEG and TIFF readers turn the pixels
// upright: every save shows them so, with Orientation 1 or none. The WebP
// and PSD readers keep them as stored: every writer of EXIF (JPEG, TIFF,
// WebP, PSD, the native format read back as its PSD save) writes the
// source's Orientation, a JPEG's and a TIFF's thumbnail directory too; the
// PNG save shows them as stored and says so, and docs/formats.md lists it.
// Before, the JPEG, TIFF and PSD saves of a WebP or a PSD wrote 1 over the
// pixels left as stored, and the PNG save told nothing.
TEST(MetadataTable, EveryOrientationOfEveryReaderShowsAsItsSourceThroughEveryWriter)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !haveTool("convert"))
        GTEST_SKIP() << "python3 with psd-tools, Pillow and tifffile, exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    const QString script = orientationScript();
    const QString data = QString::fromStdString(Pelor::Test::sourceFile("tests/data").string());
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, QStringLiteral("build"), dir.path(), data}, nullptr,
                        nullptr, 120000));
    const std::vector<std::string> readers = {"jpg", "tif", "webp", "psd"};
    const auto source = [&](int n, const std::string& reader) {
        return dir.filePath(QStringLiteral("o%1.%2").arg(n).arg(QString::fromStdString(reader)));
    };
    const auto saved = [&](int n, const std::string& reader, const std::string& w) {
        return source(n, reader) + QLatin1Char('.') + QString::fromStdString(w);
    };
    std::vector<Job> jobs;
    for (int n = 1; n <= 8; ++n)
        for (const std::string& reader : readers)
            for (const std::string& w : kWriters)
                jobs.push_back({source(n, reader), saved(n, reader, w)});
    runAll(jobs);
    std::map<QString, QByteArray> words;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
        words[job.out] = job.errors;
    }
    const std::map<QString, QJsonObject> judged = judgeOrientations(script, dir.path(), jobs);
    ASSERT_EQ(judged.size(), jobs.size());
    const QString docs = docsSection();

    // Samples of the flat, lossy pictures: a save shows as its source
    // within a few levels; a turn or a mirror of the blocks is tens away.
    constexpr double kAlike = 12.0;
    const auto near = [&](const QJsonValue& difference) {
        return difference.isDouble() && difference.toDouble() < kAlike;
    };
    for (int n = 1; n <= 8; ++n) {
        for (const std::string& reader : readers) {
            const bool turnsUpright = reader == "jpg" || reader == "tif";
            for (const std::string& w : kWriters) {
                SCOPED_TRACE("Orientation " + std::to_string(n) + " of ." + reader + " to ." + w);
                const QString out = saved(n, reader, w);
                const QString read = orientationRead(out);
                ASSERT_TRUE(judged.count(read)) << read.toStdString();
                const QJsonObject& j = judged.at(read);
                EXPECT_EQ(j.value(QStringLiteral("sourceField")).toInt(), n);
                // ImageMagick shows the JPEG and TIFF files so too.
                for (const char* key : {"sourceMagick", "saveMagick"})
                    if (!j.value(QLatin1String(key)).isNull()) {
                        EXPECT_TRUE(near(j.value(QLatin1String(key)))) << key;
                    }
                const int field = j.value(QStringLiteral("saveField")).toInt();
                if (!j.value(QStringLiteral("savePillow")).isNull()) {
                    EXPECT_EQ(j.value(QStringLiteral("savePillow")).toInt(), field) << "Pillow reads the field too";
                }
                if (!j.value(QStringLiteral("saveThumbnail")).isNull()) {
                    EXPECT_EQ(j.value(QStringLiteral("saveThumbnail")).toInt(), field) << "the thumbnail's";
                }
                const bool told = toldNotKept(words[out], "Orientation");
                if (turnsUpright || n == 1 || w != "png") {
                    EXPECT_TRUE(near(j.value(QStringLiteral("difference"))))
                        << "shows as the source: " << QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString();
                    EXPECT_EQ(field, turnsUpright ? 1 : n);
                    EXPECT_FALSE(told) << words[out].toStdString();
                    continue;
                }
                // The PNG writer writes no EXIF: the pixels show as stored,
                // told.
                EXPECT_EQ(field, 1);
                EXPECT_TRUE(near(j.value(QStringLiteral("storedDifference"))));
                if (n <= 4) {
                    EXPECT_FALSE(near(j.value(QStringLiteral("difference")))) << "the judge tells a turn from none";
                }
                EXPECT_TRUE(told) << words[out].toStdString();
                EXPECT_TRUE(docs.contains(QLatin1String("Orientation"))) << "docs/formats.md lists it";
            }
        }
    }
}

// The Orientation entries no reader turns by (0, 9, 65535), those of
// another type (LONG) or count (two values), the EXIF of a PNG (its eXIf
// chunk) and EXIF thumbnails with an XMP tiff:Orientation beside them, each
// read by its reader and saved by every writer (PSB too), judged as
// Pillow's ImageOps.exif_transpose shows the source and the save
// (tests/tools/orientation_sources.py, the field as Pillow reads it: the
// first value of two). A save shows as its source, says no Orientation in
// its XMP, and its thumbnail shows as its picture; a value of no turn shows
// the picture as stored everywhere and a save says 1 or nothing, told by
// the JPEG reader as a note and by the TIFF reader as damage (libtiff:
// "Bad value 9 for "Orientation" tag"), which reads an entry of two values
// as libtiff does, ignored; the PNG reader takes no EXIF but the
// Orientation of its eXIf chunk, keeping it with the picture read as
// stored as the WebP and PSD readers do, and notes it. Before, a WebP's
// entry of two values was dropped (the JPEG and PSD readers take its
// first) and a PNG's Orientation with its eXIf chunk, their saves shown
// unturned; no reader told a value of no turn. Camera raw files of three
// orientations go out upright, saying 1 or nothing.
TEST(MetadataTable, EveryOddOrientationEntryAndEveryCarrierShowsAsPillowShowsItThroughEveryWriter)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with psd-tools, Pillow and tifffile, and exiftool are needed";
    QTemporaryDir dir;
    const QString script = orientationScript();
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, QStringLiteral("build-odd"), dir.path()}, nullptr,
                        nullptr, 120000));
    struct Source {
        QString name;  // the file in the folder
        int turn;      // the turn Pillow shows it by: 2 to 8, or 1
        bool valueOfNoTurn; // an entry of 0, 9 or 65535
    };
    std::vector<Source> sources;
    for (const char* ext : {"jpg", "tif", "webp", "psd", "png"}) {
        for (const char* entry : {"v0", "v9", "v65535"})
            sources.push_back({QStringLiteral("%1.%2").arg(QLatin1String(entry), QLatin1String(ext)), 1, true});
        for (const char* entry : {"long6", "count2"})
            sources.push_back({QStringLiteral("%1.%2").arg(QLatin1String(entry), QLatin1String(ext)), 6, false});
    }
    for (int n = 1; n <= 8; ++n)
        sources.push_back({QStringLiteral("p%1.png").arg(n), n, false});
    for (int n : {3, 6, 8})
        for (const char* ext : {"jpg", "webp", "psd"})
            sources.push_back({QStringLiteral("t%1.%2").arg(n).arg(QLatin1String(ext)), n, false});
    std::vector<std::string> writers = kWriters;
    writers.push_back("psb");
    std::vector<Job> jobs;
    for (const Source& source : sources)
        for (const std::string& w : writers)
            jobs.push_back({dir.filePath(source.name), dir.filePath(source.name) + QLatin1Char('.') +
                                                           QString::fromStdString(w)});
    runAll(jobs);
    std::map<QString, const Job*> byOut;
    for (const Job& job : jobs)
        byOut[job.out] = &job;
    const std::map<QString, QJsonObject> judged = judgeOrientations(script, dir.path(), jobs);
    ASSERT_EQ(judged.size(), jobs.size());

    constexpr double kAlike = 12.0;
    const auto near = [&](const QJsonValue& difference) {
        return difference.isDouble() && difference.toDouble() < kAlike;
    };
    for (const Source& source : sources) {
        const QString ext = QFileInfo(source.name).suffix();
        // The TIFF reader ignores an entry of two values, as libtiff does.
        const bool tiffPair = ext == QLatin1String("tif") && source.name.startsWith(QLatin1String("count2"));
        const bool turnsUpright = (ext == QLatin1String("jpg") || ext == QLatin1String("tif")) && !tiffPair;
        // The WebP, PSD and PNG readers keep the pixels and their
        // orientation.
        const bool keepsTurn =
            ext == QLatin1String("webp") || ext == QLatin1String("psd") || ext == QLatin1String("png");
        for (const std::string& w : writers) {
            const QString out = dir.filePath(source.name) + QLatin1Char('.') + QString::fromStdString(w);
            SCOPED_TRACE(out.toStdString());
            const Job& job = *byOut.at(out);
            const QString read = orientationRead(out);
            ASSERT_TRUE(judged.count(read));
            const QJsonObject& j = judged.at(read);
            const std::string line = QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString();
            const QJsonValue sourcePillow = j.value(QStringLiteral("sourcePillow"));
            if (!sourcePillow.isNull()) {
                EXPECT_EQ(sourcePillow.toInt(), source.valueOfNoTurn ? j.value(QStringLiteral("sourceField")).toInt() : source.turn)
                    << "the source as built: " << line;
            }
            // What the reader tells of the orientation it does not turn by.
            const bool damaged = ext == QLatin1String("tif") && (source.valueOfNoTurn || tiffPair);
            EXPECT_EQ(job.code, damaged ? 3 : 0) << job.errors.toStdString();
            if (damaged) {
                EXPECT_TRUE(job.errors.contains("Orientation (tag 274) holds ")) << job.errors.toStdString();
            }
            if (ext == QLatin1String("jpg") && source.valueOfNoTurn) {
                EXPECT_TRUE(job.errors.contains("is none of 1 to 8: the picture is read as stored"))
                    << job.errors.toStdString();
            }
            if (ext == QLatin1String("png")) {
                EXPECT_EQ(job.errors.contains("is not kept but its Orientation " + QByteArray::number(source.turn)),
                          source.turn != 1)
                    << job.errors.toStdString();
            }
            // No save's XMP says an orientation; a thumbnail shows as the
            // picture does.
            EXPECT_TRUE(j.value(QStringLiteral("saveXmp")).isNull()) << line;
            const int field = j.value(QStringLiteral("saveField")).toInt();
            if (!j.value(QStringLiteral("saveThumbnail")).isNull()) {
                EXPECT_EQ(j.value(QStringLiteral("saveThumbnail")).toInt(), field) << line;
            }
            if (!j.value(QStringLiteral("saveThumbnail")).isNull()) {
                EXPECT_TRUE(near(j.value(QStringLiteral("saveThumbnailDifference")))) << line;
            }
            if (source.name.startsWith(QLatin1Char('t'))) {
                EXPECT_TRUE(near(j.value(QStringLiteral("sourceThumbnailDifference")))) << "the judge reads it: " << line;
            }
            // The save shows as the source shows, or as stored where the
            // reader kept neither the turn nor the pixels turned.
            const bool showsTurned = source.turn == 1 || turnsUpright || (keepsTurn && w != "png");
            if (showsTurned) {
                EXPECT_TRUE(near(j.value(QStringLiteral("difference")))) << "shows as the source: " << line;
            } else {
                EXPECT_TRUE(near(j.value(QStringLiteral("storedDifference")))) << "shows as stored: " << line;
                if (source.turn <= 4) {
                    EXPECT_FALSE(near(j.value(QStringLiteral("difference")))) << "the judge tells a turn: " << line;
                }
            }
            const bool keepsField = keepsTurn && source.turn != 1 && w != "png";
            EXPECT_EQ(field, keepsField ? source.turn : 1) << line;
            if (keepsTurn && source.turn != 1 && w == "png") {
                EXPECT_TRUE(toldNotKept(job.errors, "Orientation")) << job.errors.toStdString();
            }
        }
    }

    // With a save's EXIF turned off the JPEG and TIFF writers write the
    // orientation in their own fields and the native format keeps it; the
    // WebP and PSD writers, which carry it in their EXIF alone, leave the
    // pixels kept as stored unturned and tell it. Before, they told nothing.
    struct Off {
        const char* option;
        const char* extension;
        bool keepsOrientation;
    };
    const Off offs[] = {{"Jpeg/UsedExif", "jpg", true},   {"Tiff/UsedExif", "tif", true},
                        {"Webp/UsedExif", "webp", false}, {"PSD/UsedExif", "psd", false},
                        {"PSD/UsedExif", "psb", false},   {"Pelor/UsedExif", "pelor", true}};
    std::vector<Job> offJobs;
    std::map<QString, QByteArray> offWords;
    for (const char* name : {"t6.jpg", "t6.webp", "t6.psd"})
        for (const Off& off : offs) {
            const QString in = dir.filePath(QLatin1String(name));
            const QString out = in + QStringLiteral(".off.") + QLatin1String(off.extension);
            const ConvertRun run = convertWith(
                {QStringLiteral("--save-option"), QLatin1String(off.option) + QStringLiteral("=false"), in, out});
            EXPECT_EQ(run.code, 0) << out.toStdString() << ": " << run.errors.toStdString();
            offWords[out] = run.errors;
            offJobs.push_back({in, out});
        }
    const std::map<QString, QJsonObject> offJudged = judgeOrientations(script, dir.path(), offJobs);
    for (const char* name : {"t6.jpg", "t6.webp", "t6.psd"})
        for (const Off& off : offs) {
            const QString out = dir.filePath(QLatin1String(name)) + QStringLiteral(".off.") + QLatin1String(off.extension);
            SCOPED_TRACE(out.toStdString());
            ASSERT_TRUE(offJudged.count(orientationRead(out)));
            const QJsonObject& j = offJudged.at(orientationRead(out));
            const std::string line = QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString();
            const bool turnedUpright = QByteArray(name).endsWith(".jpg");
            if (turnedUpright || off.keepsOrientation) {
                EXPECT_TRUE(near(j.value(QStringLiteral("difference")))) << "shows as the source: " << line;
                EXPECT_FALSE(toldNotKept(offWords[out], "Orientation")) << offWords[out].toStdString();
            } else {
                EXPECT_TRUE(near(j.value(QStringLiteral("storedDifference")))) << "shows as stored: " << line;
                EXPECT_TRUE(toldNotKept(offWords[out], "Orientation")) << offWords[out].toStdString();
            }
            EXPECT_TRUE(j.value(QStringLiteral("saveXmp")).isNull()) << line;
        }

    // A camera raw file is turned upright as LibRaw turns it (its placement
    // is judged against dcraw_emu by the raw tests): every save says 1 or
    // nothing, its thumbnail's directory too, at the size turned.
    std::vector<Job> rawJobs;
    for (int n : {3, 6, 8})
        for (const std::string& w : writers)
            if (w != "png" && w != "pelor")
                rawJobs.push_back({dir.filePath(QStringLiteral("r%1.dng").arg(n)),
                                   dir.filePath(QStringLiteral("r%1.dng.").arg(n)) + QString::fromStdString(w)});
    runAll(rawJobs);
    QStringList rawSaves;
    for (const Job& job : rawJobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        rawSaves << job.out;
    }
    std::map<QString, QJsonObject> rawReadings =
        exiftoolReadings(rawSaves, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (const Job& job : rawJobs) {
        SCOPED_TRACE(job.out.toStdString());
        const QJsonObject& r = rawReadings[job.out];
        const bool turned = !job.in.endsWith(QLatin1String("r3.dng"));
        EXPECT_EQ(r.value(QStringLiteral("Composite:ImageSize")).toString(),
                  turned ? QStringLiteral("24 32") : QStringLiteral("32 24"));
        EXPECT_EQ(r.value(QStringLiteral("IFD0:Orientation")).toInt(1), 1);
        EXPECT_EQ(r.value(QStringLiteral("IFD1:Orientation")).toInt(1), 1);
        EXPECT_TRUE(r.value(QStringLiteral("XMP-tiff:Orientation")).isUndefined());
    }
}

// Every way a reader takes a resolution (no unit, per inch, per centimetre;
// across and down apart; TIFF's default unit; the resolution resource of a
// PSD, a PSB and a JPEG's Photoshop segment; a WebP's EXIF; a PNG's eXIf
// without a pHYs chunk, and beside one, which wins) through every
// writer that holds one, read by exiftool: no unit (the pixels' aspect
// ratio, no size) stays so where the format has a field for it (TIFF's unit
// 1, JFIF's density unit 0 with the Exif unit 1, PNG's pHYs unit 0, WebP's
// EXIF) and gives the screen's 72 per inch where it has none (BMP, PSD,
// PSB), never so many per inch or per centimetre; a unit
// is kept or converted, across and down apart; JFIF's whole densities are
// the nearest. The expected values are the formats' own arithmetic: a pHYs
// per metre times 0.0254 per inch, a BMP's per metre over 100 per
// centimetre, per inch over 0.0254 per metre rounded (in PNG and BMP
// alike; the BMP writer took 39.375 per metre for each per inch, 11,812
// for 300). Before, a TIFF of no unit
// became 72 per inch in the TIFF and native saves, 1 x 2 per centimetre in
// JFIF, 100 x 200 per metre in PNG and BMP; a pHYs or JFIF density of unit
// 0 read as 72 per inch, square; a PNG's 299.9994 per inch went into JFIF
// as 299; a PNG's eXIf resolution without a pHYs chunk was not read (72
// per inch).
TEST(MetadataTable, EveryResolutionOfEveryReaderReachesEveryWriterInItsUnit)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with Pillow and tifffile, and exiftool are needed";
    QTemporaryDir dir;
    const QString script =
        QString::fromStdString(Pelor::Test::sourceFile("tests/tools/resolution_sources.py").string());
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, dir.path()}, nullptr, nullptr, 120000));
    struct Source {
        const char* file;
        double x, y; // as the format holds them, in the unit
        int unit;    // 1 none, 2 per inch, 3 per centimetre
    };
    const Source sources[] = {
        {"tif_none.tif", 1, 2, 1},
        {"tif_inch.tif", 300, 150, 2},
        {"tif_cm.tif", 47.5, 20, 3},
        // No ResolutionUnit: TIFF's default, per inch, as libtiff and Pillow take it.
        {"tif_default_unit.tif", 300, 150, 2},
        {"png_none.png", 1, 2, 1},
        {"png_metre.png", 11811 * 0.0254, 5906 * 0.0254, 2},
        // An eXIf chunk's resolution, where no pHYs chunk gives one (as GIMP
        // reads it; exiftool and Pillow's getexif report it); a pHYs
        // chunk's beside it (200 x 100 per inch, Pillow's nearest per metre).
        {"png_exif_inch.png", 300, 150, 2},
        {"png_exif_cm.png", 47.5, 20, 3},
        {"png_exif_phys.png", 7874 * 0.0254, 3937 * 0.0254, 2},
        {"jpg_none.jpg", 1, 2, 1},
        {"jpg_inch.jpg", 300, 150, 2},
        {"jpg_cm.jpg", 118, 59, 3},
        {"bmp_metre.bmp", 37.8, 18.9, 3},
        // The resolution resource holds pixels per inch, its unit beside.
        {"psd_inch.psd", 300, 150, 2},
        {"psd_cm.psd", 100, 50, 3},
        {"psb_inch.psb", 300, 150, 2},
        {"jpg_1005.jpg", 300, 150, 2},
        {"webp_cm.webp", 47.5, 20, 3},
    };
    const std::vector<std::string> writers = {"jpg", "tif", "png", "bmp", "psd", "psb", "webp", "pelor"};
    const auto saved = [&](const Source& s, const std::string& w) {
        return dir.filePath(QLatin1String(s.file)) + QLatin1Char('.') + QString::fromStdString(w);
    };
    std::vector<Job> jobs, again;
    for (const Source& s : sources)
        for (const std::string& w : writers)
            jobs.push_back({dir.filePath(QLatin1String(s.file)), saved(s, w)});
    runAll(jobs);
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".tif")});
    }
    runAll(again);
    QStringList files;
    for (const Job& job : jobs)
        files << (job.out.endsWith(QLatin1String(".pelor")) ? job.out + QStringLiteral(".tif") : job.out);
    QByteArray output;
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        QStringList{QStringLiteral("-json"), QStringLiteral("-n"), QStringLiteral("-G1"),
                                    QStringLiteral("-a"), QStringLiteral("-XResolution"),
                                    QStringLiteral("-YResolution"), QStringLiteral("-ResolutionUnit"),
                                    QStringLiteral("-PixelsPerUnitX"), QStringLiteral("-PixelsPerUnitY"),
                                    QStringLiteral("-PixelUnits"), QStringLiteral("-PixelsPerMeterX"),
                                    QStringLiteral("-PixelsPerMeterY"), QStringLiteral("-DisplayedUnitsX")} +
                            files,
                        &output, nullptr, 120000));
    std::map<QString, QJsonObject> read;
    for (const QJsonValue& v : QJsonDocument::fromJson(output).array())
        read[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();

    const auto number = [](const QJsonObject& o, const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() ? v.toDouble() : std::nan("");
    };
    // The writers' rationals are within a millionth of the value.
    const auto same = [](double got, double want) { return std::fabs(got - want) <= 1e-6 * std::fabs(want); };
    for (const Source& s : sources)
        for (const std::string& w : writers) {
            SCOPED_TRACE(std::string(s.file) + " to ." + w);
            const QString file = w == "pelor" ? saved(s, w) + QStringLiteral(".tif") : saved(s, w);
            ASSERT_TRUE(read.count(file)) << file.toStdString();
            const QJsonObject& o = read.at(file);
            const std::string all = QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
            const bool none = s.unit == 1;
            if (w == "jpg" || w == "tif" || w == "webp" || w == "pelor") {
                EXPECT_TRUE(same(number(o, "IFD0:XResolution"), s.x)) << all;
                EXPECT_TRUE(same(number(o, "IFD0:YResolution"), s.y)) << all;
                EXPECT_EQ(number(o, "IFD0:ResolutionUnit"), s.unit) << all;
            }
            if (w == "jpg") {
                EXPECT_EQ(number(o, "JFIF:ResolutionUnit"), s.unit - 1) << all;
                EXPECT_EQ(number(o, "JFIF:XResolution"), none ? s.x : std::round(s.x)) << all;
                EXPECT_EQ(number(o, "JFIF:YResolution"), none ? s.y : std::round(s.y)) << all;
            } else if (w == "png") {
                const auto perMetre = [&](double v) {
                    return none ? v : s.unit == 2 ? std::round(v / 0.0254) : std::round(v * 100);
                };
                EXPECT_EQ(number(o, "PNG-pHYs:PixelUnits"), none ? 0 : 1) << all;
                EXPECT_EQ(number(o, "PNG-pHYs:PixelsPerUnitX"), perMetre(s.x)) << all;
                EXPECT_EQ(number(o, "PNG-pHYs:PixelsPerUnitY"), perMetre(s.y)) << all;
            } else if (w == "bmp") {
                const auto perMetre = [&](double v) {
                    return none ? std::round(72 / 0.0254) : s.unit == 2 ? std::round(v / 0.0254) : std::round(v * 100);
                };
                EXPECT_EQ(number(o, "File:PixelsPerMeterX"), perMetre(s.x)) << all;
                EXPECT_EQ(number(o, "File:PixelsPerMeterY"), perMetre(s.y)) << all;
            } else if (w == "psd" || w == "psb") {
                // The resource holds pixels per inch to 1/65536, the unit
                // shown (1 inch, 2 centimetre) beside it.
                const auto perInch = [&](double v) { return none ? 72.0 : s.unit == 3 ? v * 2.54 : v; };
                EXPECT_NEAR(number(o, "Photoshop:XResolution"), perInch(s.x), 1.0 / 65536) << all;
                EXPECT_NEAR(number(o, "Photoshop:YResolution"), perInch(s.y), 1.0 / 65536) << all;
                EXPECT_EQ(number(o, "Photoshop:DisplayedUnitsX"), s.unit == 3 ? 2 : 1) << all;
            }
        }
}

// The largest resolution a TIFF holds (4294967295 per inch, by tifffile)
// through the writers whose fields end sooner (PNG's and BMP's 2^31 - 1 per
// metre, PSD's and PSB's 16.16 per inch): each writes its largest, as
// exiftool reads it, and says so in one line. Before, the BMP and PSD saves
// wrote theirs without a word (the BMP's as -1, no resolution).
TEST(MetadataTable, AResolutionPastAWritersFieldsIsWrittenAsTheirLargestAndTold)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with Pillow and tifffile, and exiftool are needed";
    QTemporaryDir dir;
    const QString script =
        QString::fromStdString(Pelor::Test::sourceFile("tests/tools/resolution_sources.py").string());
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, dir.path()}, nullptr, nullptr, 120000));
    const QString source = dir.filePath(QStringLiteral("tif_largest.tif"));
    struct Row {
        const char* writer;
        const char* field; // exiftool's, across and down
        double largest;
        const char* told;
    };
    const Row rows[] = {
        {"png", "PNG-pHYs:PixelsPerUnit", 2147483647, "past the largest a PNG holds (2147483647 pixels per metre)"},
        {"bmp", "File:PixelsPerMeter", 2147483647, "past the largest a BMP holds (2147483647 pixels per metre)"},
        {"psd", "Photoshop:", 4294967295.0 / 65536, "past the largest a PSD holds (65535.99998 pixels per inch)"},
        {"psb", "Photoshop:", 4294967295.0 / 65536, "past the largest a PSB holds (65535.99998 pixels per inch)"},
    };
    std::vector<Job> jobs;
    QStringList files;
    for (const Row& row : rows) {
        jobs.push_back({source, source + QLatin1Char('.') + QLatin1String(row.writer)});
        files << jobs.back().out;
    }
    runAll(jobs);
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (size_t k = 0; k < std::size(rows); ++k) {
        const Row& row = rows[k];
        const Job& job = jobs[k];
        SCOPED_TRACE(row.writer);
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        EXPECT_EQ(job.errors.count("past the largest"), 1) << job.errors.toStdString();
        EXPECT_TRUE(job.errors.contains(QByteArray("the resolution 4.29497e+09 x 4.29497e+09 per inch is ") + row.told +
                                        "; it is saved as that"))
            << job.errors.toStdString();
        const QJsonObject& r = readings.at(job.out);
        const bool psd = QByteArray(row.field).endsWith(':');
        for (const char* axis : {"X", "Y"}) {
            const QString key = QLatin1String(row.field) + (psd ? QLatin1String(axis) + QStringLiteral("Resolution")
                                                                : QLatin1String(axis));
            EXPECT_NEAR(r.value(key).toDouble(), row.largest, 1e-6) << key.toStdString(); // exiftool's digits
        }
    }
}

// Every writer whose fields hold a resolution to a step or none at all,
// over a resolution of a millionth per inch (square, and across per
// centimetre beside 20 down), 300 x 150 per inch, 47.5 x 20 per centimetre
// and 1 : 2 of no unit (tifffile's): PNG, BMP and ODI (its picture a PNG,
// read back by our reader) write below a pixel per metre as 1, PSD and PSB
// below 1/65536 per inch as that, PDF below 0.01 per inch as that, each
// read by exiftool and pdfinfo and told in one line; TGA and Radiance HDR,
// which hold none, tell the resolution they leave out, as does SVG, whose
// size a read takes at 96 per inch. Before, the first five wrote the
// screen's 72 per inch instead and the PDF a page of a point a pixel, and
// TGA, HDR and SVG said nothing.
TEST(MetadataTable, AResolutionBelowAWritersFieldsOrWithoutOneIsWrittenAsItsSmallestOrTold)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !haveTool("pdfinfo"))
        GTEST_SKIP() << "python3 with Pillow and tifffile, exiftool and pdfinfo are needed";
    QTemporaryDir dir;
    const QString script =
        QString::fromStdString(Pelor::Test::sourceFile("tests/tools/resolution_sources.py").string());
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, dir.path()}, nullptr, nullptr, 120000));
    struct Source {
        const char* file;
        double x, y; // in the unit
        int unit;    // 1 none, 2 per inch, 3 per centimetre
        bool tiny;   // below a pixel per metre across
        const char* said; // the resolution as the lines name it
    };
    const Source sources[] = {
        {"tif_tiny.tif", 1e-6, 1e-6, 2, true, "the resolution 1e-06 x 1e-06 per inch"},
        {"tif_tiny_cm.tif", 1e-6, 20, 3, true, "the resolution 1e-06 x 20 per centimetre"},
        {"tif_inch.tif", 300, 150, 2, false, "the resolution 300 x 150 per inch"},
        {"tif_cm.tif", 47.5, 20, 3, false, "the resolution 47.5 x 20 per centimetre"},
        {"tif_none.tif", 1, 2, 1, false, "the pixels' aspect ratio 1 : 2 (a resolution of no unit)"},
    };
    struct Writer {
        const char* ext;
        const char* below; // the line's field, where a tiny resolution is below it
        const char* name;  // the writer's, where it holds no resolution
    };
    const Writer writers[] = {
        {"png", "below the smallest a PNG holds (1 pixel per metre)", nullptr},
        {"bmp", "below the smallest a BMP holds (1 pixel per metre)", nullptr},
        {"psd", "below the smallest a PSD holds (1/65536 pixel per inch)", nullptr},
        {"psb", "below the smallest a PSB holds (1/65536 pixel per inch)", nullptr},
        {"pdf", "below the smallest a PDF holds (0.01 pixels per inch)", nullptr},
        // Its picture is a PNG, read back by our reader into a TIFF.
        {"odi", "below the smallest a PNG holds (1 pixel per metre)", nullptr},
        {"tga", nullptr, "TGA"},
        {"hdr", nullptr, "Radiance HDR"},
        // Its size in CSS pixels, read at 96 per inch.
        {"svg", nullptr, "SVG"},
    };
    std::vector<Job> jobs;
    QStringList files;
    for (const Source& s : sources)
        for (const Writer& w : writers) {
            jobs.push_back({dir.filePath(QLatin1String(s.file)),
                            dir.filePath(QLatin1String(s.file)) + QLatin1Char('.') + QLatin1String(w.ext)});
            if (QByteArray(w.ext) != "pdf" && QByteArray(w.ext) != "odi")
                files << jobs.back().out;
        }
    runAll(jobs);
    std::vector<Job> again;
    for (const Job& job : jobs)
        if (job.out.endsWith(QLatin1String(".odi"))) {
            again.push_back({job.out, job.out + QStringLiteral(".tif")});
            files << again.back().out;
        }
    runAll(again);
    for (const Job& job : again)
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    size_t k = 0;
    for (const Source& s : sources)
        for (const Writer& w : writers) {
            const Job& job = jobs[k++];
            SCOPED_TRACE(job.out.toStdString());
            const std::string errors = job.errors.toStdString();
            EXPECT_EQ(job.code, 0) << errors;
            const std::string ext = w.ext;
            const bool sized = s.unit != 1;
            const auto perInch = [&](double v) { return s.unit == 3 ? v * 2.54 : v; };
            // No line of a field's end but the one a tiny resolution brings.
            EXPECT_EQ(job.errors.count("below the smallest"), s.tiny && w.below ? 1 : 0) << errors;
            EXPECT_EQ(job.errors.count("past the largest"), 0) << errors;
            if (s.tiny && w.below) {
                EXPECT_TRUE(job.errors.contains(QByteArray(s.said) + " is " + w.below + "; it is saved as that"))
                    << errors;
            }
            if (!w.below) {
                EXPECT_EQ(job.errors.count("writes no resolution"), 1) << errors;
                EXPECT_TRUE(job.errors.contains(QByteArray(s.said) + " is not kept (the " + w.name +
                                                " writer writes no resolution)"))
                    << errors;
                continue;
            }
            if (ext == "pdf") {
                // 8 x 6 pixels at the resolution, at least 0.01 per inch: a
                // page past 14,400 points counts in larger user units, which
                // pdfinfo gives the page in points of.
                QByteArray info;
                ASSERT_TRUE(runTool(QStringLiteral("pdfinfo"), {job.out}, &info));
                const QRegularExpressionMatch m =
                    QRegularExpression(QStringLiteral("Page size: +([0-9.]+) x ([0-9.]+) pts"))
                        .match(QString::fromLatin1(info));
                ASSERT_TRUE(m.hasMatch()) << info.toStdString();
                const double xp = sized ? std::max(perInch(s.x), 0.01) : 72, yp = sized ? std::max(perInch(s.y), 0.01) : 72;
                const double width = 8 * 72 / xp, height = 6 * 72 / yp;
                const double unit = std::max(1.0, std::max(width, height) / 14400);
                EXPECT_NEAR(m.captured(1).toDouble(), width / unit, 0.01 * std::max(1.0, width / unit)) << info.toStdString();
                EXPECT_NEAR(m.captured(2).toDouble(), height / unit, 0.01 * std::max(1.0, height / unit)) << info.toStdString();
                continue;
            }
            const QJsonObject& r = readings.at(ext == "odi" ? job.out + QStringLiteral(".tif") : job.out);
            const std::string all = QJsonDocument(r).toJson(QJsonDocument::Compact).toStdString();
            const auto number = [&](const char* key) { return r.value(QLatin1String(key)).toDouble(std::nan("")); };
            const auto perMetre = [&](double v) {
                return s.unit == 2 ? std::max(1.0, std::round(v / 0.0254)) : std::max(1.0, std::round(v * 100));
            };
            if (ext == "odi") {
                // The PNG's pixels per metre, read back per inch (as the
                // PNG reader reads a pHYs per metre) into the TIFF's
                // rationals, within a millionth.
                const double x = sized ? perMetre(s.x) * 0.0254 : s.x, y = sized ? perMetre(s.y) * 0.0254 : s.y;
                EXPECT_NEAR(number("IFD0:XResolution"), x, 1e-6 * x) << all;
                EXPECT_NEAR(number("IFD0:YResolution"), y, 1e-6 * y) << all;
                EXPECT_EQ(number("IFD0:ResolutionUnit"), sized ? 2 : 1) << all;
            } else if (ext == "png") {
                EXPECT_EQ(number("PNG-pHYs:PixelUnits"), sized ? 1 : 0) << all;
                EXPECT_EQ(number("PNG-pHYs:PixelsPerUnitX"), sized ? perMetre(s.x) : s.x) << all;
                EXPECT_EQ(number("PNG-pHYs:PixelsPerUnitY"), sized ? perMetre(s.y) : s.y) << all;
            } else if (ext == "bmp") {
                EXPECT_EQ(number("File:PixelsPerMeterX"), sized ? perMetre(s.x) : 2835) << all;
                EXPECT_EQ(number("File:PixelsPerMeterY"), sized ? perMetre(s.y) : 2835) << all;
            } else {
                constexpr double step = 1.0 / 65536;
                EXPECT_NEAR(number("Photoshop:XResolution"), sized ? std::max(perInch(s.x), step) : 72, step) << all;
                EXPECT_NEAR(number("Photoshop:YResolution"), sized ? std::max(perInch(s.y), step) : 72, step) << all;
                EXPECT_GT(number("Photoshop:XResolution"), 0) << all;
            }
        }
}

// A JPEG whose JFIF density and EXIF resolution disagree (Pillow's JFIF of
// 72 per inch or of unit 0, exiftool's EXIF of 300 x 150 per centimetre or
// per inch) is read at the EXIF resolution in its unit, as ImageMagick reads
// it (Pillow and GIMP read a JFIF density of a unit first), and every save
// says that one: the JPEG save's JFIF density and EXIF alike, the TIFF's
// fields, by exiftool; a JFIF density alone is read as it is.
TEST(MetadataTable, AJpegsExifResolutionWinsOverItsJfifDensityAsImageMagickReadsIt)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !haveTool("identify"))
        GTEST_SKIP() << "python3 with Pillow, exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(Pelor::Test::runPythonCode(
        Pelor::Test::Psd::psdPython(),
        QStringLiteral("import sys, numpy as np\nfrom PIL import Image\n"
                       "im = Image.fromarray(np.zeros((6, 8, 3), np.uint8))\n"
                       "for name in ('dpi72_cm', 'dpi72_inch', 'dpi72_alone'):\n"
                       "    im.save(sys.argv[1] + '/' + name + '.jpg', dpi=(72, 72))\n"
                       "im.save(sys.argv[1] + '/unit0_cm.jpg')\n"),
        {dir.path()}, {QStringLiteral("numpy"), QStringLiteral("PIL")}, nullptr, 120000));
    struct Row {
        const char* name;
        const char* unit; // exiftool's EXIF unit written, null for none
    };
    const Row rows[] = {{"dpi72_cm", "cm"}, {"dpi72_inch", "inches"}, {"unit0_cm", "cm"}, {"dpi72_alone", nullptr}};
    std::vector<Job> jobs;
    for (const Row& row : rows) {
        const QString file = dir.filePath(QLatin1String(row.name) + QStringLiteral(".jpg"));
        if (row.unit) {
            ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                                {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                 QStringLiteral("-IFD0:XResolution=300"), QStringLiteral("-IFD0:YResolution=150"),
                                 QStringLiteral("-IFD0:ResolutionUnit=") + QLatin1String(row.unit), file}));
        }
        for (const char* w : {"tif", "jpg"})
            jobs.push_back({file, file + QLatin1Char('.') + QLatin1String(w)});
    }
    runAll(jobs);
    QStringList files;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        files << job.out;
    }
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const QString file = dir.filePath(QLatin1String(row.name) + QStringLiteral(".jpg"));
        QByteArray magick;
        ASSERT_TRUE(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %y %U"), file},
                            &magick, nullptr, 60000));
        const QList<QByteArray> m = magick.trimmed().split(' ');
        ASSERT_EQ(m.size(), 3) << magick.toStdString();
        const int unit = m[2] == "PixelsPerCentimeter" ? 3 : 2;
        EXPECT_EQ(m[2], row.unit && QByteArray(row.unit) == "cm" ? "PixelsPerCentimeter" : "PixelsPerInch");
        const QJsonObject& tif = readings.at(file + QStringLiteral(".tif"));
        EXPECT_EQ(tif.value(QStringLiteral("IFD0:XResolution")).toDouble(), m[0].toDouble());
        EXPECT_EQ(tif.value(QStringLiteral("IFD0:YResolution")).toDouble(), m[1].toDouble());
        EXPECT_EQ(tif.value(QStringLiteral("IFD0:ResolutionUnit")).toInt(), unit);
        const QJsonObject& jpg = readings.at(file + QStringLiteral(".jpg"));
        EXPECT_EQ(jpg.value(QStringLiteral("JFIF:XResolution")).toDouble(), m[0].toDouble());
        EXPECT_EQ(jpg.value(QStringLiteral("JFIF:YResolution")).toDouble(), m[1].toDouble());
        EXPECT_EQ(jpg.value(QStringLiteral("JFIF:ResolutionUnit")).toInt(), unit - 1);
        EXPECT_EQ(jpg.value(QStringLiteral("IFD0:XResolution")).toDouble(), m[0].toDouble());
        EXPECT_EQ(jpg.value(QStringLiteral("IFD0:ResolutionUnit")).toInt(), unit);
    }
}

// A resolution of no unit (the pixels' aspect ratio, no size) that is not
// square, from every reader of one (TIFF's unit 1, PNG's pHYs and JFIF's
// density of unit 0), through the writers that hold no such ratio (BMP, PSD,
// PSB, PDF): each save tells it in one line, naming the resolution its file
// says, which the file holds (exiftool; pdfinfo's page of a point a pixel);
// a square one, and every writer that keeps a ratio (JPEG, TIFF, PNG,
// WebP), says nothing of it; the TGA save, which holds no resolution at all,
// tells the ratio as not kept. Before, the four saves wrote 72 per inch,
// square pixels, without a word, and the TGA save said nothing.
TEST(MetadataTable, AnAspectRatioThatIsNotSquareIsToldByEverySaveThatHoldsNone)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !haveTool("pdfinfo"))
        GTEST_SKIP() << "python3 with Pillow and tifffile, exiftool and pdfinfo are needed";
    QTemporaryDir dir;
    const QString script =
        QString::fromStdString(Pelor::Test::sourceFile("tests/tools/resolution_sources.py").string());
    ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, dir.path()}, nullptr, nullptr, 120000));
    const std::vector<std::pair<const char*, bool>> sources = {
        {"tif_none.tif", true}, {"png_none.png", true}, {"jpg_none.jpg", true}, {"tif_square.tif", false}};
    const std::vector<std::string> told = {"bmp", "psd", "psb", "pdf"};
    const std::vector<std::string> silent = {"jpg", "tif", "png", "webp", "tga"};
    std::vector<Job> jobs;
    for (const auto& [file, _] : sources)
        for (const std::vector<std::string>* list : {&told, &silent})
            for (const std::string& w : *list)
                jobs.push_back({dir.filePath(QLatin1String(file)),
                                dir.filePath(QLatin1String(file)) + QLatin1Char('.') + QString::fromStdString(w)});
    runAll(jobs);
    QStringList files;
    for (const Job& job : jobs)
        if (!job.out.endsWith(QLatin1String(".pdf")))
            files << job.out;
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.out.toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        const std::string w = QFileInfo(job.out).suffix().toStdString();
        const bool notSquare = job.in.contains(QLatin1String("none"));
        const bool tells = notSquare && contains(told, w);
        const int lines = int(job.errors.count("aspect ratio"));
        EXPECT_EQ(lines, tells || (notSquare && w == "tga") ? 1 : 0) << job.errors.toStdString();
        if (notSquare && w == "tga") {
            EXPECT_TRUE(job.errors.contains("the pixels' aspect ratio 1 : 2 (a resolution of no unit) is not kept "
                                            "(the TGA writer writes no resolution)"))
                << job.errors.toStdString();
        }
        if (tells) {
            EXPECT_TRUE(job.errors.contains("the pixels' aspect ratio 1 : 2 (a resolution of no unit) is not kept"))
                << job.errors.toStdString();
            EXPECT_TRUE(job.errors.contains("the file says 72 per inch across and down")) << job.errors.toStdString();
        }
        if (w == "pdf") {
            QByteArray info;
            ASSERT_TRUE(runTool(QStringLiteral("pdfinfo"), {job.out}, &info));
            EXPECT_TRUE(info.contains("Page size:       8 x 6 pts")) << info.toStdString();
            continue;
        }
        const QJsonObject& r = readings.at(job.out);
        if (w == "bmp") {
            EXPECT_EQ(r.value(QStringLiteral("File:PixelsPerMeterX")).toDouble(), 2835);
            EXPECT_EQ(r.value(QStringLiteral("File:PixelsPerMeterY")).toDouble(), 2835);
        } else if (w == "psd" || w == "psb") {
            EXPECT_EQ(r.value(QStringLiteral("Photoshop:XResolution")).toDouble(), 72);
            EXPECT_EQ(r.value(QStringLiteral("Photoshop:YResolution")).toDouble(), 72);
        }
    }
}

// A resolution at either end of a TIFF RATIONAL (4294967295/1 across,
// 1/4294967295 down, per inch, by tifffile; Pillow and libtiff read them so)
// and an exposure of 1/16000 s, by exiftool, through every writer of
// rationals: exiftool reads each back as in the source, and the JPEG's JFIF
// density is the nearest its 16-bit fields hold, 65535 x 1. Before, the
// TIFF, JPEG and native saves wrote 2147483647 across and 0 down, the JFIF
// density was 72 x 72 beside them, and the WebP and PSD saves wrote the
// exposure as 1/10000 (their fractions stopped at denominators of 10,000).
TEST(MetadataTable, RationalsAtTheEndsOfTheirFieldsComeBackFromEveryWriterOfThem)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool"))
        GTEST_SKIP() << "python3 with tifffile, and exiftool are needed";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("ends.tif"));
    ASSERT_TRUE(Pelor::Test::runPythonCode(Pelor::Test::Psd::psdPython(),
                              QStringLiteral("import sys, numpy as np, tifffile\n"
                                             "tifffile.imwrite(sys.argv[1], np.zeros((6, 8, 3), np.uint8), "
                                             "photometric='rgb', resolution=((4294967295, 1), (1, 4294967295)), "
                                             "resolutionunit=2)\n"),
                              {source}, {QStringLiteral("numpy"), QStringLiteral("tifffile")}, nullptr, 120000));
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-ExposureTime=1/16000"), source}));
    std::vector<Job> jobs, again;
    for (const std::string& w : kExifWriters)
        jobs.push_back({source, source + QLatin1Char('.') + QString::fromStdString(w)});
    runAll(jobs);
    QStringList files{source};
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".tif")});
        else
            files << job.out;
    }
    runAll(again);
    files << again.front().out;
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-n"),
                                 QStringLiteral("-XResolution"), QStringLiteral("-YResolution"),
                                 QStringLiteral("-ResolutionUnit"), QStringLiteral("-ExposureTime")});
    const auto text = [](const QJsonObject& o, const char* key) {
        return o.value(QLatin1String(key)).toVariant().toString().toStdString();
    };
    const QJsonObject& original = readings.at(source);
    ASSERT_EQ(text(original, "IFD0:XResolution"), "4294967295");
    ASSERT_EQ(text(original, "ExifIFD:ExposureTime"), "6.25e-05");
    for (const QString& file : files.mid(1)) {
        SCOPED_TRACE(file.toStdString());
        const QJsonObject& r = readings.at(file);
        EXPECT_EQ(text(r, "ExifIFD:ExposureTime"), text(original, "ExifIFD:ExposureTime"));
        if (file.endsWith(QLatin1String(".psd")))
            continue; // its resolution is the resolution resource's
        for (const char* tag : {"IFD0:XResolution", "IFD0:YResolution", "IFD0:ResolutionUnit"})
            EXPECT_EQ(text(r, tag), text(original, tag)) << tag;
        if (file.endsWith(QLatin1String(".jpg"))) {
            EXPECT_EQ(text(r, "JFIF:XResolution"), "65535");
            EXPECT_EQ(text(r, "JFIF:YResolution"), "1");
            EXPECT_EQ(text(r, "JFIF:ResolutionUnit"), "1");
        }
    }
}

// Every date and time field a photograph holds (EXIF's, a date not whole
// among them; its sub-seconds and time offsets; GPS's; IPTC's dates and
// times of a zone other than universal time, of universal time and a date
// given to the month; XMP's), written by exiftool, through every writer
// that keeps metadata: each comes back as exiftool read it in the source,
// or its save says it is not kept; no save holds a date exiftool -validate
// finds amiss that the source does not; the camera's maker note is named
// by every save. Before: an IPTC time of +02:00 came back as +00:00 from
// the JPEG, TIFF and PSD saves, the WebP save wrote EXIF's dates as
// "2009-07-21T13:03:20.000" (exiftool: "Invalid date/time format"), the
// date not whole came back empty, the JPEG and TIFF saves wrote the time
// offsets under ExifVersion 0230 (they came with 0231), a WebP's EXIF as
// exiftool writes it (its first directory at 16) was not read at all, the
// native save dropped every value held as a date or a time (the EXIF dates
// read whole, IPTC's dates, its times of universal time) without a word,
// and the maker note went unnamed.
TEST(MetadataTable, EveryDateAndTimeFieldComesBackFromEveryWriterOrIsTold)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("source.jpg"));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Pelor::Test::sourceFile("tests/data/rocket.jpg").string()),
                            source));
    // A Canon photograph's maker note, where rawtran-doc's is installed
    // (the maker note goes with its Make).
    const QString camera = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
    const bool makerNote = QFile::exists(camera);
    if (makerNote) {
        ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsfromfile"),
                             camera, QStringLiteral("-Make"), QStringLiteral("-MakerNotes"), source},
                            nullptr, nullptr, 120000));
    }
    ASSERT_TRUE(runTool(
        QStringLiteral("exiftool"),
        {QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-overwrite_original"),
         QStringLiteral("-DateTimeOriginal=2009:07:21 13:03:20"), QStringLiteral("-CreateDate#=2009:07:  :  :  "),
         QStringLiteral("-SubSecTime=11"), QStringLiteral("-SubSecTimeOriginal=25"),
         QStringLiteral("-SubSecTimeDigitized=37"), QStringLiteral("-OffsetTime=+01:00"),
         QStringLiteral("-OffsetTimeOriginal=+02:00"), QStringLiteral("-OffsetTimeDigitized=-03:30"),
         QStringLiteral("-GPSDateStamp=2009:07:21"), QStringLiteral("-GPSTimeStamp=11:03:20"),
         QStringLiteral("-IPTC:DateCreated=2009:07:21"), QStringLiteral("-IPTC:TimeCreated=13:03:20+02:00"),
         QStringLiteral("-IPTC:DigitalCreationDate=2009:07:00"),
         QStringLiteral("-IPTC:DigitalCreationTime=14:04:21-05:00"), QStringLiteral("-IPTC:ReleaseDate=2010:01:02"),
         QStringLiteral("-IPTC:ReleaseTime=08:00:00+00:00"), QStringLiteral("-IPTC:ExpirationDate=2011:12:31"),
         QStringLiteral("-IPTC:ExpirationTime=23:59:59-08:00"),
         QStringLiteral("-XMP-xmp:CreateDate=2009:07:21 13:03:20+02:00"),
         QStringLiteral("-XMP-xmp:MetadataDate=2010:01:02 03:04:05Z"),
         QStringLiteral("-XMP-photoshop:DateCreated=2009:07"),
         QStringLiteral("-XMP-exif:DateTimeOriginal=2009:07:21 13:03:20.25+02:00"), source},
        nullptr, nullptr, 120000));

    // The native save is read back through its PSD save.
    const std::vector<std::string> all = {"jpg", "tif", "webp", "psd", "pelor"};
    const std::vector<std::string> directories = {"jpg", "tif", "psd", "pelor"};
    const struct Row {
        const char* key;  // exiftool's group and name
        const char* told; // the save's word for it
        std::vector<std::string> kept;
    } rows[] = {
        {"ExifIFD:DateTimeOriginal", "DateTimeOriginal", all},
        {"ExifIFD:CreateDate", "DateTimeDigitized", all},
        {"ExifIFD:SubSecTime", "SubSecTime", all},
        {"ExifIFD:SubSecTimeOriginal", "SubSecTimeOriginal", all},
        {"ExifIFD:SubSecTimeDigitized", "SubSecTimeDigitized", all},
        {"ExifIFD:OffsetTime", "OffsetTime", all},
        {"ExifIFD:OffsetTimeOriginal", "OffsetTimeOriginal", all},
        {"ExifIFD:OffsetTimeDigitized", "OffsetTimeDigitized", all},
        {"GPS:GPSDateStamp", "GPSDateStamp", all},
        {"GPS:GPSTimeStamp", "GPSTimeStamp", all},
        {"IPTC:DateCreated", "DateCreated", directories},
        {"IPTC:TimeCreated", "TimeCreated", directories},
        {"IPTC:DigitalCreationDate", "DigitalCreationDate", directories},
        {"IPTC:DigitalCreationTime", "DigitalCreationTime", directories},
        {"IPTC:ReleaseDate", "ReleaseDate", directories},
        {"IPTC:ReleaseTime", "ReleaseTime", directories},
        {"IPTC:ExpirationDate", "ExpirationDate", directories},
        {"IPTC:ExpirationTime", "ExpirationTime", directories},
        {"XMP-xmp:CreateDate", "XMP packet", all},
        {"XMP-xmp:MetadataDate", "XMP packet", all},
        {"XMP-photoshop:DateCreated", "XMP packet", all},
        {"XMP-exif:DateTimeOriginal", "XMP packet", all},
    };

    // The same EXIF written by exiftool into a WebP (whose reader holds
    // its dates as text) as a second source; its picture is our WebP save
    // of the photograph without metadata.
    const QString webp = dir.filePath(QStringLiteral("source.webp"));
    std::vector<Job> plain{{QString::fromStdString(Pelor::Test::sourceFile("tests/data/rocket.jpg").string()), webp}};
    runAll(plain);
    ASSERT_EQ(plain.front().code, 0) << plain.front().errors.toStdString();
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsfromfile"),
                         source, QStringLiteral("-exif:all"), webp},
                        nullptr, nullptr, 120000));

    const QString out = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(QDir().mkpath(out));
    // Each source through every writer of EXIF (`all`), the native saves
    // read back as their PSD saves, whose words join theirs: a maker note a
    // WebP read holds is kept in the native file as read and named by the
    // save of it.
    const Saves s = saveEach(dir.path(), out, {QStringLiteral("source.jpg"), QStringLiteral("source.webp")});
    for (const Job& job : s.jobs)
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
    const std::vector<Job> jobs(s.jobs.begin(), s.jobs.begin() + std::ptrdiff_t(2 * all.size()));
    const auto readOf = [&s](const Job& job) { return s.read.at(job.out); };
    QStringList files = filesRead(s);
    files << source << webp;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    const std::map<QString, QStringList> warnings = exiftoolWarnings(files);
    for (const Row& r : rows) {
        ASSERT_FALSE(readings.at(source).value(QLatin1String(r.key)).isUndefined()) << r.key << " is in the source";
        for (const Job& job : jobs) {
            const QJsonValue expected = readings.at(job.in).value(QLatin1String(r.key));
            if (expected.isUndefined())
                continue; // the WebP holds EXIF alone
            const std::string writer = job.out.section(QLatin1Char('.'), -1).toStdString();
            SCOPED_TRACE(std::string(r.key) + ": " + job.in.section(QLatin1Char('/'), -1).toStdString() + " through ." +
                         writer);
            const QJsonValue value = readings.at(readOf(job)).value(QLatin1String(r.key));
            if (contains(r.kept, writer)) {
                EXPECT_EQ(textOf(value).toStdString(), textOf(expected).toStdString());
            } else {
                EXPECT_TRUE(value.isUndefined()) << textOf(value).toStdString();
                EXPECT_TRUE(toldNotKept(s.words.at(job.out), r.told)) << s.words.at(job.out).toStdString();
            }
        }
    }
    const auto dateWarnings = [&](const QString& file) {
        QStringList found;
        for (const QString& w : warnings.count(file) ? warnings.at(file) : QStringList())
            // A date's form, or a time offset of a version the save does
            // not claim ("OffsetTimeOriginal requires ExifVersion 0231").
            if (w.contains(QLatin1String("date"), Qt::CaseInsensitive) || w.contains(QLatin1String("ExifVersion")))
                found << w;
        return found;
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.out.toStdString());
        const QStringList before = dateWarnings(job.in);
        for (const QString& w : dateWarnings(readOf(job)))
            EXPECT_TRUE(before.contains(w)) << w.toStdString();
        if (makerNote) {
            EXPECT_TRUE(toldNotKept(s.words.at(job.out), "MakerNote")) << s.words.at(job.out).toStdString();
        }
    }
}

// Every IPTC dataset of records 1 and 2 that exiftool writes, as exiftool
// writes it into a JPEG (APP13), a TIFF (tag 33723) and a PSD (resource
// 1028), once in Windows-1252 without the UTF-8 mark and once in UTF-8
// under it (1:90), with repeated datasets, values at their datasets'
// largest sizes (ObjectName's 64 bytes, Caption's 2,000) and past them
// (Keywords of 70, Headline of 300), binary data (the rasterized caption,
// the preview) and numbers, through every writer (JPEG, TIFF, PSD, the
// native save read back through its PSD save, WebP and PNG): each comes
// back as exiftool read it in the source from every writer of IPTC, or
// the save says it is not kept (WebP and PNG hold no IPTC; the character
// set and the records' versions are how the block is made). Before: the
// envelope's datasets (1:5 to 1:122) were read without their values and
// written empty (exiftool read FileFormat 0, Destination ""), the preview's
// numbers (2:200, 2:201) and the binary data were read as text to their
// first zero byte, Province-State (2:95) was written as the Sub-location
// over it, and the datasets no name table holds (LocalCaption, JobID, the
// reference fields...) were left out, told.
TEST(MetadataTable, EveryIptcDatasetComesBackFromEveryWriterOfIptcOrIsTold)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    // exiftool's tag, our name of it (which a save that leaves it out
    // tells; null for a field of how the block is made) and its value: %1
    // stands for the kind's accented text, "|" parts a repeated dataset's
    // values, "#" asks exiftool for the value as a number.
    const struct Row {
        const char* tag;
        const char* told;
        const char* value;
    } rows[] = {
        {"EnvelopeRecordVersion", nullptr, "4"},
        {"Destination", "Destination", "Dest %1"},
        {"FileFormat", "FileFormat", "#11"},
        {"FileVersion", "FileFormatVersion", "2"},
        {"ServiceIdentifier", "ServiceIdentifier", "SVC"},
        {"EnvelopeNumber", "EnvelopeNumber", "12345678"},
        {"ProductID", "ProductID", "PID 1|PID 2"},
        {"EnvelopePriority", "EnvelopePriority", "5"},
        {"DateSent", "DateSent", "2021:03:04"},
        {"TimeSent", "TimeSent", "10:11:12+01:00"},
        {"UniqueObjectName", "UNO", "UNO-1"},
        {"ARMIdentifier", "ARMIdentifier", "1"},
        {"ARMVersion", "ARMVersion", "2"},
        {"ApplicationRecordVersion", nullptr, "4"},
        {"ObjectTypeReference", "ObjectTypeReference", "1:News"},
        {"ObjectAttributeReference", "ObjectAttributeReference", "001:Current|002:Analysis"},
        {"ObjectName", "ObjectName", "%1"}, // 64 bytes, below
        {"EditStatus", "EditStatus", "Edit %1"},
        {"EditorialUpdate", "EditorialUpdate", "#01"},
        {"Urgency", "Urgency", "3"},
        {"SubjectReference", "SubjectReference", "IPTC:01000000|IPTC:02000000"},
        {"Category", "Category", "ABC"},
        {"SupplementalCategories", "SupplementalCategory", "Supp %1|Supp two"},
        {"FixtureIdentifier", "FixtureIdentifier", "Fixture"},
        {"Keywords", "Keywords", "alpha %1|beta|gamma"}, // and one of 70 bytes, below
        {"ContentLocationCode", "ContentLocationCode", "NOR|SWE"},
        {"ContentLocationName", "ContentLocationName", "Place %1"},
        {"ReleaseDate", "ReleaseDate", "2021:05:06"},
        {"ReleaseTime", "ReleaseTime", "07:08:09+00:00"},
        {"ExpirationDate", "ExpirationDate", "2022:01:02"},
        {"ExpirationTime", "ExpirationTime", "13:14:15-05:00"},
        {"SpecialInstructions", "SpecialInstructions", "Instr %1"},
        {"ActionAdvised", "ActionAdvised", "#02"},
        {"ReferenceService", "Unknown (131117)", "RefSvc"},
        {"ReferenceDate", "Unknown (131119)", "2020:02:02"},
        {"ReferenceNumber", "Unknown (131122)", "87654321"},
        {"DateCreated", "DateCreated", "2019:12:31"},
        {"TimeCreated", "TimeCreated", "23:59:58+02:00"},
        {"DigitalCreationDate", "DigitalCreationDate", "2019:11:30"},
        {"DigitalCreationTime", "DigitalCreationTime", "01:02:03+00:00"},
        {"OriginatingProgram", "OriginatingProgram", "Prog"},
        {"ProgramVersion", "ProgramVersion", "1.2"},
        {"ObjectCycle", "ObjectCycle", "#a"},
        {"By-line", "Creator", "Author %1|Author two"},
        {"By-lineTitle", "Creator's jobtitle", "Job %1"},
        {"City", "City", "City %1"},
        {"Sub-location", "SubLocation", "Subloc %1"},
        {"Province-State", "ProvinceState", "Province %1"},
        {"Country-PrimaryLocationCode", "Country code", "NOR"},
        {"Country-PrimaryLocationName", "Country", "Country %1"},
        {"OriginalTransmissionReference", "OriginalTransmissionReference", "Trans %1"},
        {"Headline", "Headline", "%1"}, // 300 bytes, below
        {"Credit", "Credit", "Credit %1"},
        {"Source", "Source", "Source %1"},
        {"CopyrightNotice", "CopyrightNotice", "Copyright %1"},
        {"Contact", "Contact", "Contact %1|Contact two"},
        {"Caption-Abstract", "Caption", "%1"}, // 2,000 bytes, below
        {"LocalCaption", "Unknown (131193)", "Local %1"},
        {"Writer-Editor", "Writer", "Writer %1|Editor two"},
        {"RasterizedCaption", "RasterizedCaption", "<raster"},
        {"ImageType", "ImageType", "#2P"},
        {"ImageOrientation", "ImageOrientation", "#L"},
        {"LanguageIdentifier", "LanguageIdentifier", "en"},
        {"AudioType", "AudioType", "#1A"},
        {"AudioSamplingRate", "AudioSamplingRate", "044100"},
        {"AudioSamplingResolution", "AudioSamplingResolution", "16"},
        {"AudioDuration", "AudioDuration", "000130"},
        {"AudioOutcue", "AudioOutcue", "Outcue"},
        {"JobID", "Unknown (131256)", "Job1"},
        {"MasterDocumentID", "Unknown (131257)", "Master"},
        {"ShortDocumentID", "Unknown (131258)", "Short"},
        {"UniqueDocumentID", "Unknown (131259)", "Unique"},
        {"OwnerID", "Unknown (131260)", "Owner"},
        {"ObjectPreviewFileFormat", "ObjDataPreviewFileFormat", "#11"},
        {"ObjectPreviewFileVersion", "ObjDataPreviewFileFormatVer", "1"},
        {"ObjectPreviewData", "ObjDataPreviewData", "<preview"},
        {"Prefs", "Unknown (131293)", "0:1:2:3"},
        {"ClassifyState", "Unknown (131297)", "CS"},
        {"SimilarityIndex", "Unknown (131300)", "SI"},
        {"DocumentNotes", "Unknown (131302)", "Notes %1"},
        {"DocumentHistory", "Unknown (131303)", "History"},
        {"ExifCameraInfo", "Unknown (131304)", "Camera"},
        {"CatalogSets", "Unknown (131327)", "Set one|Set two"},
    };
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QTemporaryDir& dir = folders.dir;
    const QString &in = folders.in, &out = folders.out;
    // The binary data: every byte value, zero among them; the rasterized
    // caption at its size of 1,444 bytes.
    QByteArray raster, preview;
    for (int i = 0; i < 1444; ++i)
        raster.append(char(i * 7));
    for (int i = 0; i < 600; ++i)
        preview.append(char(i));
    for (const auto& [name, bytes] :
         {std::pair<const char*, const QByteArray&>{"raster", raster}, {"preview", preview}}) {
        QFile file(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size());
    }

    // The three sources' pictures (a small JPEG's, saved as TIFF and PSD),
    // without metadata.
    ASSERT_TRUE(plainSources(dir.path(), QStringLiteral("plain"), {"jpg", "tif", "psd"}));

    const struct Kind {
        const char* name;
        QString accents;
        const char* charset; // exiftool's for IPTC
        bool utf8;
    } kinds[] = {{"cp1252", QStringLiteral("caf\u00e9 \u00a9 \u20ac"), "Latin", false},
                 {"utf8", QStringLiteral("\u0395\u03bb\u03bb\u03ac\u03b4\u03b1 \u6771\u4eac caf\u00e9"), "UTF8", true}};
    const std::vector<std::string> sources = {"jpg", "tif", "psd"};
    const std::vector<std::string> writers = {"jpg", "tif", "psd", "pelor", "webp", "png"};
    const std::vector<std::string> iptcWriters = {"jpg", "tif", "psd", "pelor"};
    std::vector<Job> jobs;
    for (const Kind& k : kinds) {
        // Text of a size in the kind's bytes.
        const auto sized = [&k](const QString& start, int bytes) {
            QString text = start;
            while ((k.utf8 ? text.toUtf8() : text.toLatin1()).size() < bytes)
                text += QLatin1Char('x');
            return text;
        };
        QStringList args{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-all="), QStringLiteral("-charset"),
                         QStringLiteral("iptc=") + QLatin1String(k.charset)};
        if (k.utf8)
            args << QStringLiteral("-IPTC:CodedCharacterSet=UTF8");
        for (const Row& r : rows) {
            QString value = QString::fromLatin1(r.value).arg(k.accents);
            if (!strcmp(r.tag, "ObjectName"))
                value = sized(k.accents, 64);
            else if (!strcmp(r.tag, "Headline"))
                value = sized(k.accents, 300);
            else if (!strcmp(r.tag, "Caption-Abstract"))
                value = sized(k.accents + QLatin1Char('\n'), 2000);
            else if (!strcmp(r.tag, "Keywords"))
                value += QLatin1Char('|') + sized(k.accents, 70);
            if (value.startsWith(QLatin1Char('<'))) {
                args << QStringLiteral("-IPTC:%1<=%2").arg(QLatin1String(r.tag), dir.filePath(value.mid(1)));
                continue;
            }
            const bool number = value.startsWith(QLatin1Char('#'));
            for (const QString& part : (number ? value.mid(1) : value).split(QLatin1Char('|')))
                args << QStringLiteral("-IPTC:%1%2=%3")
                            .arg(QLatin1String(r.tag), number ? QStringLiteral("#") : QString(), part);
        }
        for (const std::string& source : sources) {
            const QString file =
                QStringLiteral("%1/%2.%3").arg(in, QLatin1String(k.name), QString::fromStdString(source));
            ASSERT_TRUE(QFile::copy(dir.filePath(QStringLiteral("plain.") + QString::fromStdString(source)), file));
            ASSERT_TRUE(runTool(QStringLiteral("exiftool"), args + QStringList{file}, nullptr, nullptr, 120000));
            for (const std::string& w : writers)
                jobs.push_back({file, QStringLiteral("%1/%2-%3.%4")
                                          .arg(out, QLatin1String(k.name), QString::fromStdString(source),
                                               QString::fromStdString(w))});
        }
    }
    runAll(jobs);
    std::vector<Job> again;
    for (const Job& job : jobs)
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".psd")});
    runAll(again);
    QStringList files;
    std::map<QString, QByteArray> words;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
        words[job.out] = job.errors;
        files << job.in << (job.out.endsWith(QLatin1String(".pelor")) ? job.out + QStringLiteral(".psd") : job.out);
    }
    for (const Job& job : again) {
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << ": " << job.errors.toStdString();
        words[job.in] += job.errors;
    }
    files.removeDuplicates();
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    const auto toldIptc = [](const QByteArray& errors, const char* told) {
        for (const QByteArray& line : errors.split('\n'))
            if (line.contains("IPTC dataset") && line.contains(" not kept") &&
                (line.contains(QByteArray(" ") + told + ",") || line.contains(QByteArray(" ") + told + " ")))
                return true;
        return false;
    };
    for (const Job& job : jobs) {
        const std::string writer = job.out.section(QLatin1Char('.'), -1).toStdString();
        const QJsonObject& source = readings.at(job.in);
        const QJsonObject& saved = readings.at(writer == "pelor" ? job.out + QStringLiteral(".psd") : job.out);
        for (const Row& r : rows) {
            const QString key = QStringLiteral("IPTC:") + QLatin1String(r.tag);
            SCOPED_TRACE(key.toStdString() + " of " + job.in.section(QLatin1Char('/'), -1).toStdString() +
                         " through ." + writer);
            const QJsonValue expected = source.value(key);
            ASSERT_FALSE(expected.isUndefined()) << "exiftool wrote it into the source";
            const QJsonValue value = saved.value(key);
            if (contains(iptcWriters, writer)) {
                EXPECT_EQ(jsonOf(value), jsonOf(expected));
            } else {
                EXPECT_TRUE(value.isUndefined()) << textOf(value).toStdString();
                if (r.told) {
                    EXPECT_TRUE(toldIptc(words[job.out], r.told)) << words[job.out].toStdString();
                }
            }
        }
        if (contains(iptcWriters, writer)) {
            // The UTF-8 mark where the source has it, and nothing exiftool
            // finds amiss that it does not find in the source.
            EXPECT_EQ(saved.value(QStringLiteral("IPTC:CodedCharacterSet")).toString().toStdString(),
                      source.value(QStringLiteral("IPTC:CodedCharacterSet")).toString().toStdString());
            EXPECT_FALSE(words[job.out].contains("IPTC")) << words[job.out].toStdString();
        }
    }
}

// The ids of the image resources a save's words name as not kept, and how
// many lines name image resources.
std::set<int> namedResources(const QByteArray& errors, int& lines)
{
    static const QRegularExpression kId(QStringLiteral("\\b(\\d{4,5})\\b"));
    std::set<int> named;
    lines = 0;
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'))) {
        const int at = line.indexOf(QLatin1String(": the image resource"));
        if (at < 0)
            continue;
        ++lines;
        EXPECT_TRUE(line.contains(QLatin1String(" not kept (the "))) << line.toStdString();
        for (auto m = kId.globalMatch(line.mid(at)); m.hasNext();)
            named.insert(m.next().captured(1).toInt());
    }
    return named;
}

// The image resources no save writes, of a PSD of the editor's and of a
// JPEG's Photoshop segment (exiftool's copyright flag and URL beside its
// IPTC), through every writer (JPEG, TIFF, PSD, WebP, PNG, native): each
// save names in one line every resource of the file (by the format's
// layout, or exiftool's reading of the JPEG) that none writes, and no
// other; exiftool finds neither the copyright flag nor the URL in a save.
// Before, the PSD and native saves alone named a PSD's (the JPEG, TIFF,
// WebP and PNG saves left them out without a word), and a JPEG's went
// unnamed by every save.
TEST(MetadataTable, ThePhotoshopResourcesNoSaveWritesAreNamedByEverySave)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    QTemporaryDir dir;
    const QString jpeg = dir.filePath(QStringLiteral("flags.jpg"));
    ASSERT_TRUE(plainSources(dir.path(), QStringLiteral("flags"), {"jpg"}));
    ASSERT_TRUE(exiftoolWrites(jpeg, {QStringLiteral("-Photoshop:CopyrightFlag=true"),
                                      QStringLiteral("-Photoshop:URL=http://example.com/rights"),
                                      QStringLiteral("-IPTC:Keywords=kept")}));
    const QString psd = QString::fromStdString(Pelor::Test::sourceFile("tests/data/psd-editor/300dpi.psd").string());
    QFile psdFile(psd);
    ASSERT_TRUE(psdFile.open(QIODevice::ReadOnly));
    // The resources a save writes again, as read or anew (docs/formats.md:
    // the resolution, the target layer and the selection, the IPTC records,
    // the guides, the thumbnails, the global light, the profile, an indexed
    // picture's colours, the alpha identifiers, EXIF, XMP and the paths),
    // and the URL where it names the software, which a save writes there.
    const std::set<int> again = {1005, 1024, 1025, 1028, 1032, 1033, 1036, 1037, 1039,
                                 1046, 1047, 1049, 1053, 1058, 1059, 1060, 1069};
    std::set<int> psdLost;
    for (const Pelor::Test::Psd::ResourceBlock& b : Pelor::Test::Psd::splitResources(psdFile.readAll()).blocks)
        if (!again.count(b.id) && !(b.id >= 2000 && b.id <= 2998) &&
            !(b.id == 1035 && b.data == QByteArray("PELOR Canvora")))
            psdLost.insert(b.id);
    ASSERT_GE(psdLost.size(), 5u) << "the editor's file holds resources no save writes";
    const std::map<QString, std::set<int>> sources = {{jpeg, {1034, 1035}}, {psd, psdLost}};

    std::vector<Job> jobs;
    for (const auto& [source, lost] : sources)
        for (const char* w : {"jpg", "tif", "psd", "webp", "png", "pelor"})
            jobs.push_back({source, dir.filePath(QStringLiteral("out-%1.%2").arg(QFileInfo(source).completeBaseName(),
                                                                                  QLatin1String(w)))});
    runAll(jobs);
    QStringList files{jpeg};
    for (const Job& job : jobs)
        if (!job.out.endsWith(QLatin1String(".pelor")))
            files << job.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    ASSERT_FALSE(readings.at(jpeg).value(QStringLiteral("Photoshop:CopyrightFlag")).isUndefined());
    ASSERT_FALSE(readings.at(jpeg).value(QStringLiteral("Photoshop:URL")).isUndefined());
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.in.section(QLatin1Char('/'), -1).toStdString() + " to " +
                     job.out.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        int lines = 0;
        EXPECT_EQ(namedResources(job.errors, lines), sources.at(job.in)) << job.errors.toStdString();
        EXPECT_EQ(lines, 1) << job.errors.toStdString();
        if (job.in == jpeg && !job.out.endsWith(QLatin1String(".pelor"))) {
            const QJsonObject& r = readings.at(job.out);
            EXPECT_TRUE(r.value(QStringLiteral("Photoshop:CopyrightFlag")).isUndefined());
            const QJsonValue url = r.value(QStringLiteral("Photoshop:URL"));
            EXPECT_TRUE(url.isUndefined() || textOf(url) == QLatin1String("PELOR Canvora"))
                << textOf(url).toStdString();
        }
    }
}

// A TIFF's image resources (its ImageResources field, 34377), through every
// writer. Members: every resource of an editor's PSD (resolution 1005,
// print settings, halftoning and transfer functions, the IPTC records
// 1028, guides 1032, the thumbnail 1036, the global light 1037 and 1049,
// the profile 1039, slices 1050, version information 1057, EXIF 1058, XMP
// 1060, the caption digest, a path 2000, origin path information 3000,
// plug-in resources 4000 to 4002, print flags information 10000...), put in
// a TIFF by tifffile, once alone and once beside the directory's own
// resolution, IPTC (33723), profile (34675) and XMP (700) fields holding the
// same. The TIFF read takes in none of the resources (not the guides, not
// the path) but the IPTC records, the profile, EXIF and XMP where no field
// of the directory holds them: every save names, in one line, each one but the
// thumbnails (a save makes its own), those the directory's own fields carry
// and those the read takes in, and
// exiftool finds the named ones (the global light, the slices) in no save.
// The first file holds the editor's layers too (ImageSourceData, 37724),
// which the read does not take in: every save names them, and exiftool
// finds them in none. Before, every save left them all out without a word.
TEST(MetadataTable, ATiffsPhotoshopResourcesAreNamedByEverySave)
{
    if (!haveTool("exiftool") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool and tifffile are needed";
    QTemporaryDir dir;
    QFile psdFile(
        QString::fromStdString(Pelor::Test::sourceFile("tests/data/psd-editor/unicode_pathname.psd").string()));
    ASSERT_TRUE(psdFile.open(QIODevice::ReadOnly));
    const Pelor::Test::Psd::ResourceSection section = Pelor::Test::Psd::splitResources(psdFile.readAll());
    Pelor::Test::Psd::ResourceSection bare = section;
    bare.before.clear();
    bare.after.clear();
    const QByteArray resources = Pelor::Test::Psd::joinResources(bare).mid(4);
    const auto dataOf = [&](uint16_t id) {
        const int k = Pelor::Test::Psd::resourceIndex(section, id);
        return k < 0 ? QByteArray() : section.blocks[size_t(k)].data;
    };
    std::set<int> held;
    for (const Pelor::Test::Psd::ResourceBlock& b : section.blocks)
        if (!b.data.isEmpty())
            held.insert(b.id);
    for (const int id : {1005, 1028, 1032, 1036, 1037, 1039, 1050, 1057, 1060, 2000, 3000, 4000})
        ASSERT_TRUE(held.count(id)) << "the editor's file holds resource " << id;
    const QString alone = dir.filePath(QStringLiteral("alone.tif"));
    const QString beside = dir.filePath(QStringLiteral("beside.tif"));
    const QString blocks = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("resources.bin"), resources);
    const QString iptc = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("iptc.bin"), dataOf(1028));
    const QString icc = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("icc.bin"), dataOf(1039));
    const QString xmp = Pelor::Test::Tiff::writeFile(dir, QStringLiteral("xmp.bin"), dataOf(1060));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, numpy, tifffile\n"
                       "r, i, c, x = (open(p, 'rb').read() for p in sys.argv[3:7])\n"
                       "a = numpy.full((4, 4, 3), 128, numpy.uint8)\n"
                       "l = b'Adobe Photoshop Document Data Block\\0' + b'8BIMLayr' + bytes(4)\n"
                       "tifffile.imwrite(sys.argv[1], a, photometric='rgb',\n"
                       "    extratags=[(34377, 7, len(r), r, True), (37724, 7, len(l), l, True)])\n"
                       "tifffile.imwrite(sys.argv[2], a, photometric='rgb', resolution=(72, 72), resolutionunit=2,\n"
                       "    extratags=[(34377, 7, len(r), r, True), (33723, 7, len(i), i, True),\n"
                       "               (34675, 7, len(c), c, True), (700, 1, len(x), x, True)])\n"),
        {alone, beside, blocks, iptc, icc, xmp}));
    // The thumbnails are every save's own; the directory's own fields carry
    // the resolution (tifffile writes one in every file), the IPTC records,
    // the profile and XMP.
    // The IPTC records the resources hold alone (no tag 33723) are read as
    // the IPTC they are, as a PSD's and a JPEG's are.
    std::set<int> aloneLost = held;
    aloneLost.erase(1005);
    aloneLost.erase(1028);
    aloneLost.erase(1033);
    aloneLost.erase(1036);
    // The profile, EXIF and XMP held in the resources alone are read as a
    // PSD's are; beside the directory's own fields, those fields are (the
    // directory holds no EXIF of its own: the resource's is read in both).
    aloneLost.erase(1039);
    aloneLost.erase(1058);
    aloneLost.erase(1060);
    std::set<int> besideLost = aloneLost;
    const std::map<QString, std::set<int>> sources = {{alone, aloneLost}, {beside, besideLost}};

    std::vector<Job> jobs;
    for (const auto& [source, lost] : sources)
        for (const char* w : {"jpg", "tif", "psd", "webp", "png", "pelor"})
            jobs.push_back({source, dir.filePath(QStringLiteral("out-%1.%2").arg(QFileInfo(source).completeBaseName(),
                                                                                  QLatin1String(w)))});
    runAll(jobs);
    QStringList files{alone, beside};
    for (const Job& job : jobs)
        if (!job.out.endsWith(QLatin1String(".pelor")))
            files << job.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    for (const QString& source : {alone, beside}) {
        ASSERT_FALSE(readings.at(source).value(QStringLiteral("Photoshop:GlobalAngle")).isUndefined());
        ASSERT_FALSE(readings.at(source).value(QStringLiteral("Photoshop:SlicesGroupName")).isUndefined());
    }
    for (const QString& source : {alone, beside})
        ASSERT_FALSE(readings.at(source).value(QStringLiteral("IFD0:XResolution")).isUndefined());
    // exiftool gives the layers' field only when asked for it.
    const auto holdsLayers = [](const QString& file) {
        QByteArray output;
        runTool(QStringLiteral("exiftool"), {QStringLiteral("-s3"), QStringLiteral("-ImageSourceData"), file},
                &output, nullptr, 120000);
        return output.contains("Binary data");
    };
    ASSERT_TRUE(holdsLayers(alone));
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.in.section(QLatin1Char('/'), -1).toStdString() + " to " +
                     job.out.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        int lines = 0;
        EXPECT_EQ(namedResources(job.errors, lines), sources.at(job.in)) << job.errors.toStdString();
        EXPECT_EQ(lines, 1) << job.errors.toStdString();
        // The editor's layers (ImageSourceData, 37724) the first file holds.
        EXPECT_EQ(toldNotKept(job.errors, "the TIFF field ImageSourceData"), job.in == alone)
            << job.errors.toStdString();
        if (!job.out.endsWith(QLatin1String(".pelor"))) {
            const QJsonObject& r = readings.at(job.out);
            EXPECT_FALSE(holdsLayers(job.out));
            EXPECT_TRUE(r.value(QStringLiteral("Photoshop:GlobalAngle")).isUndefined());
            EXPECT_TRUE(r.value(QStringLiteral("Photoshop:SlicesGroupName")).isUndefined());
        }
    }
}

// Python that makes a Photoshop resource block (res) and a one-field XMP
// packet (xmp) for the sources of the resource tables below.
const char kResourcesPython[] =
    "def res(i, d, s=b'8BIM'):\n"
    "    return s + struct.pack('>H', i) + bytes(2) + struct.pack('>I', len(d)) + d + bytes(len(d) % 2)\n"
    "def xmp(t):\n"
    "    return ('<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">'\n"
    "        '<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description rdf:about=\"\"'\n"
    "        ' xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:format>%s</dc:format></rdf:Description>'\n"
    "        '</rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>' % t).encode()\n";

// The sources saved by the JPEG, TIFF, PSD, WebP and PNG writers, and
// exiftool's reading of the sources and of every save.
struct EveryWriterSaves {
    std::vector<Job> jobs;
    std::map<QString, QJsonObject> readings;

    // Every value exiftool finds in a file under a key that ends so
    // (":ProfileDescription" in every group).
    std::set<QString> all(const QString& file, const QString& keyEnd) const
    {
        std::set<QString> found;
        const QJsonObject& r = readings.at(file);
        for (auto it = r.begin(); it != r.end(); ++it)
            if (it.key().endsWith(keyEnd))
                found.insert(textOf(it.value()));
        return found;
    }
};

EveryWriterSaves saveThroughEveryWriter(const QTemporaryDir& dir, const QStringList& sources)
{
    EveryWriterSaves saves;
    for (const QString& source : sources)
        for (const char* w : {"jpg", "tif", "psd", "webp", "png"})
            saves.jobs.push_back({source, dir.filePath(QStringLiteral("out-%1.%2").arg(
                                              QFileInfo(source).completeBaseName(), QLatin1String(w)))});
    runAll(saves.jobs);
    QStringList files = sources;
    for (const Job& job : saves.jobs)
        files << job.out;
    saves.readings = exiftoolReadings(files);
    return saves;
}

// exiftool's values of one tag in every group of a file, one a line (two
// groups of one name, which its JSON holds once).
QByteArray exiftoolLines(const QString& tag, const QString& file)
{
    QByteArray lines;
    runTool(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-s3"), QLatin1Char('-') + tag, file},
            &lines, nullptr, 60000);
    return lines;
}

// Every place a file format holds a metadata item, as the readers take it.
// Members (the item, then where each format may hold it):
// - ICC profile: TIFF tag 34675 and resource 1039 of the ImageResources
//   field (34377); JPEG APP2 ICC_PROFILE; PNG iCCP; WebP ICCP; PSD 1039.
// - XMP: TIFF tag 700 and resource 1060; JPEG APP1 (and extended XMP);
//   PNG iTXt "XML:com.adobe.xmp"; WebP "XMP "; PSD 1060.
// - EXIF: TIFF tag 34665 and resource 1058; JPEG APP1 Exif; PNG eXIf;
//   WebP EXIF; PSD 1058/1059.
// - IPTC: TIFF tag 33723 and resource 1028; JPEG APP13 1028; PSD 1028.
// - Resolution: TIFF XResolution/ResolutionUnit and resource 1005; JPEG
//   JFIF density and EXIF resolution; PNG pHYs; PSD 1005.
// - Comments: JPEG COM; PNG tEXt/zTXt/iTXt.
// This table holds the TIFF's two places of the profile and of XMP, by
// tifffile: the resource alone, and the resource beside the directory's own
// field holding another profile (sRGB beside "Compatible with Adobe RGB
// (1998)") and another packet. exiftool reads both of each in the source;
// the save of every writer holds the one the read took, by exiftool's
// reading. The resource alone is read (ImageMagick reads the same
// profile and packet); beside the directory's field, the field wins: it is
// the one libtiff's readers take (they read no resource), and ImageMagick
// takes its packet too (its profile it takes from the resource, which it
// reads last). The PNG writer writes no XMP and says so. Before, the
// resources alone were named as not kept by every save, and the saves held
// no profile and no packet.
TEST(MetadataTable, ATiffsProfileAndXmpAreReadFromItsImageResourcesWhereItsOwnFieldsHoldNone)
{
    if (!haveTool("exiftool") || !haveTool("identify") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool, ImageMagick and tifffile are needed";
    const QString srgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    const QString adobe = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    if (!QFileInfo::exists(srgb) || !QFileInfo::exists(adobe))
        GTEST_SKIP() << "the profiles of icc-profiles-free are needed";
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.tif"));
    const QString beside = dir.filePath(QStringLiteral("beside.tif"));
    const QString signed_ = dir.filePath(QStringLiteral("signed.tif"));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, struct, numpy, tifffile\n") + QLatin1String(kResourcesPython) +
            QStringLiteral(
            "a, b = (open(p, 'rb').read() for p in sys.argv[3:5])\n"
            "r = res(1039, b) + res(1060, xmp('in the resource'))\n"
            "x = xmp('in the field')\n"
            "img = numpy.full((4, 4, 3), 128, numpy.uint8)\n"
            "tifffile.imwrite(sys.argv[1], img, photometric='rgb', extratags=[(34377, 7, len(r), r, True)])\n"
            "tifffile.imwrite(sys.argv[2], img, photometric='rgb', extratags=[(34377, 7, len(r), r, True),\n"
            "    (34675, 7, len(a), a, True), (700, 1, len(x), x, True)])\n"
            "s = res(1049, bytes(4), b'AgHg') + res(1039, b, b'MeSa') + res(1060, xmp('in the resource'), b'PHUT')\n"
            "tifffile.imwrite(sys.argv[5], img, photometric='rgb', extratags=[(34377, 7, len(s), s, True)])\n"),
        {alone, beside, srgb, adobe, signed_}));
    struct Row {
        QString source;
        QString profile; // the description of the profile the read takes
        QString format;  // the packet's dc:format the read takes
    };
    const std::vector<Row> rows = {
        {alone, QStringLiteral("Compatible with Adobe RGB (1998)"), QStringLiteral("in the resource")},
        {beside, QStringLiteral("sRGB"), QStringLiteral("in the field")},
        // The resources under the other signatures of the editor's family,
        // behind one more: read as those of "8BIM".
        {signed_, QStringLiteral("Compatible with Adobe RGB (1998)"), QStringLiteral("in the resource")},
    };
    // ImageMagick's reading of the resources alone.
    QByteArray magick;
    ASSERT_TRUE(runTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), alone}, &magick, nullptr, 60000));
    EXPECT_TRUE(magick.contains("icc:description: Compatible with Adobe RGB (1998)")) << magick.toStdString();
    EXPECT_TRUE(magick.contains("Profile-xmp:")) << magick.toStdString();

    const EveryWriterSaves saves = saveThroughEveryWriter(dir, {alone, beside, signed_});
    const std::vector<Job>& jobs = saves.jobs;
    const auto all = [&](const QString& file, const QString& key) { return saves.all(file, key); };
    const QString description = QStringLiteral(":ProfileDescription");
    const QString format = QStringLiteral(":Format");
    EXPECT_EQ(all(beside, description), (std::set<QString>{rows[0].profile, rows[1].profile}));
    // Both packets' dc:format go under one group, which JSON holds once.
    EXPECT_EQ(exiftoolLines(QStringLiteral("XMP-dc:Format"), beside),
              rows[1].format.toUtf8() + '\n' + rows[0].format.toUtf8() + '\n');
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.in.section(QLatin1Char('/'), -1).toStdString() + " to " +
                     job.out.section(QLatin1Char('/'), -1).toStdString());
        const Row& row = *std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.source == job.in; });
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        EXPECT_EQ(all(job.out, description), std::set<QString>{row.profile}) << job.errors.toStdString();
        // The PNG writer writes no XMP, and says so.
        const bool png = job.out.endsWith(QLatin1String(".png"));
        EXPECT_EQ(all(job.out, format), png ? std::set<QString>() : std::set<QString>{row.format})
            << job.errors.toStdString();
        EXPECT_EQ(toldNotKept(job.errors, "the XMP packet"), png) << job.errors.toStdString();
        int lines = 0;
        const std::set<int> named = namedResources(job.errors, lines);
        EXPECT_FALSE(named.count(1039) || named.count(1060)) << job.errors.toStdString();
    }
}

// The TIFF's two places of the resolution, by Pillow: the resolution
// resource (1005, 150 pixels per inch) alone, the directory holding no
// XResolution, and beside XResolution and ResolutionUnit of 300 per inch.
// ImageMagick reads 150 per inch in the first and 300 in the second (the
// field wins, as libtiff's readers take it); every save holds that, by
// exiftool's reading, and none names the resource. Before, the first was
// read at the default 72 per inch and every save named the resource.
TEST(MetadataTable, ATiffsResolutionIsReadFromItsImageResourcesWhereItHasNoXResolution)
{
    if (!haveTool("exiftool") || !haveTool("identify") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool, ImageMagick and Pillow are needed";
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.tif"));
    const QString beside = dir.filePath(QStringLiteral("beside.tif"));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral(
            "import sys, struct\n"
            "from PIL import Image, TiffImagePlugin\n"
            "d = struct.pack('>IHHIHH', 150 << 16, 1, 1, 150 << 16, 1, 1)\n"
            "r = b'8BIM' + struct.pack('>H', 1005) + bytes(2) + struct.pack('>I', len(d)) + d\n"
            "im = Image.new('RGB', (8, 8), (120, 60, 30))\n"
            "for path, dpi in ((sys.argv[1], None), (sys.argv[2], (300, 300))):\n"
            "    info = TiffImagePlugin.ImageFileDirectory_v2()\n"
            "    info[34377] = r\n"
            "    info.tagtype[34377] = 7\n"
            "    im.save(path, tiffinfo=info, **({'dpi': dpi} if dpi else {}))\n"),
        {alone, beside}));
    const std::vector<std::pair<QString, double>> rows = {{alone, 150}, {beside, 300}};
    std::vector<Job> jobs;
    for (const auto& [source, resolution] : rows) {
        QByteArray magick;
        ASSERT_TRUE(runTool(QStringLiteral("identify"), {QStringLiteral("-format"), QStringLiteral("%x %U"), source},
                            &magick, nullptr, 60000));
        EXPECT_EQ(magick.trimmed(), QByteArray::number(resolution) + " PixelsPerInch");
        for (const char* w : {"jpg", "tif", "psd"})
            jobs.push_back({source, dir.filePath(QStringLiteral("out-%1.%2").arg(QFileInfo(source).completeBaseName(),
                                                                                  QLatin1String(w)))});
    }
    runAll(jobs);
    QStringList files{alone, beside};
    for (const Job& job : jobs)
        files << job.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    ASSERT_TRUE(readings.at(alone).value(QStringLiteral("IFD0:XResolution")).isUndefined());
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.out.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        const double resolution =
            std::find_if(rows.begin(), rows.end(), [&](const auto& r) { return r.first == job.in; })->second;
        const QJsonObject& r = readings.at(job.out);
        const QString w = job.out.section(QLatin1Char('.'), -1);
        const QString group = w == QLatin1String("jpg")   ? QStringLiteral("JFIF")
                              : w == QLatin1String("tif") ? QStringLiteral("IFD0")
                                                          : QStringLiteral("Photoshop");
        EXPECT_EQ(r.value(group + QStringLiteral(":XResolution")).toDouble(), resolution);
        EXPECT_EQ(r.value(group + QStringLiteral(":YResolution")).toDouble(), resolution);
        if (w != QLatin1String("psd")) {
            EXPECT_EQ(r.value(group + QStringLiteral(":ResolutionUnit")).toString(), QStringLiteral("inches"));
        }
        int lines = 0;
        EXPECT_FALSE(namedResources(job.errors, lines).count(1005)) << job.errors.toStdString();
    }
}

// The JPEG's places of the same items, by Pillow: the Photoshop segments'
// (APP13) profile (1039), XMP (1060), resolution (1005) and EXIF (1058)
// alone, beside a JFIF density of no unit; and beside the file's own APP2
// profile (sRGB), APP1 packet, APP1 EXIF block and JFIF density of 300 per
// inch. exiftool reads both of
// each in the second; ImageMagick reads the resources alone as they hold
// them (150 pixels per inch, the EXIF block as its EXIF). The resources
// alone are read; beside the
// file's own segments, those win, as libjpeg's readers take them (they
// read no resource; ImageMagick takes its profile from APP2 and its packet
// from the resource, the segment it reads last). Every save holds what the
// read took, by exiftool's reading (the resolution in the JPEG and TIFF
// saves); the PNG writer writes no XMP and says so. Before, the resources
// alone were dropped without a word: the saves held sRGB, no packet, no
// Artist and 72 pixels per inch.
TEST(MetadataTable, AJpegsProfileXmpResolutionAndExifAreReadFromItsPhotoshopSegmentsWhereItsOwnHoldNone)
{
    if (!haveTool("exiftool") || !haveTool("identify") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool, ImageMagick and Pillow are needed";
    const QString srgb = QStringLiteral("/usr/share/color/icc/sRGB.icc");
    const QString adobe = QStringLiteral("/usr/share/color/icc/compatibleWithAdobeRGB1998.icc");
    if (!QFileInfo::exists(srgb) || !QFileInfo::exists(adobe))
        GTEST_SKIP() << "the profiles of icc-profiles-free are needed";
    QTemporaryDir dir;
    const QString alone = dir.filePath(QStringLiteral("alone.jpg"));
    const QString beside = dir.filePath(QStringLiteral("beside.jpg"));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, struct, io, numpy, tifffile\n"
                       "from PIL import Image\n"
                       "def block(artist):\n"
                       "    b = io.BytesIO()\n"
                       "    tifffile.imwrite(b, numpy.zeros((1, 1), numpy.uint8), extratags=[(315, 2, 0, artist, True)])\n"
                       "    return b.getvalue()\n") +
            QLatin1String(kResourcesPython) +
            QStringLiteral(
            "def seg(marker, payload):\n"
            "    return b'\\xff' + bytes([marker]) + struct.pack('>H', len(payload) + 2) + payload\n"
            "a, b = (open(p, 'rb').read() for p in sys.argv[3:5])\n"
            "r = res(1039, b) + res(1060, xmp('in the resource'))\n"
            "r += res(1005, struct.pack('>IHHIHH', 150 << 16, 1, 1, 150 << 16, 1, 1))\n"
            "r += res(1058, block('in the resource'))\n"
            "ps = seg(0xED, b'Photoshop 3.0\\0' + r)\n"
            "im = Image.new('RGB', (8, 8), (120, 60, 30))\n"
            "buf = io.BytesIO(); im.save(buf, 'JPEG', dpi=(0, 0)); j = buf.getvalue()\n"
            "open(sys.argv[1], 'wb').write(j[:2] + ps + j[2:])\n"
            "buf = io.BytesIO()\n"
            "im.save(buf, 'JPEG', dpi=(300, 300), icc_profile=a, exif=b'Exif\\0\\0' + block('in the segment'))\n"
            "j = buf.getvalue()\n"
            "k = j.index(b'\\xff\\xe2')\n"
            "x = seg(0xE1, b'http://ns.adobe.com/xap/1.0/\\0' + xmp('in the segment'))\n"
            "open(sys.argv[2], 'wb').write(j[:k] + x + ps + j[k:])\n"),
        {alone, beside, srgb, adobe}));
    struct Row {
        QString source;
        QString profile;    // the description of the profile the read takes
        QString format;     // the packet's dc:format the read takes
        double resolution; // pixels per inch
        QString artist;     // the EXIF block's Artist the read takes
    };
    const std::vector<Row> rows = {
        {alone, QStringLiteral("Compatible with Adobe RGB (1998)"), QStringLiteral("in the resource"), 150,
         QStringLiteral("in the resource")},
        {beside, QStringLiteral("sRGB"), QStringLiteral("in the segment"), 300, QStringLiteral("in the segment")},
    };
    QByteArray magick;
    ASSERT_TRUE(runTool(QStringLiteral("identify"),
                        {QStringLiteral("-format"), QStringLiteral("%x %U %[icc:description]"), alone}, &magick,
                        nullptr, 60000));
    EXPECT_EQ(magick.trimmed(), QByteArray("150 PixelsPerInch Compatible with Adobe RGB (1998)"));
    QByteArray verbose;
    ASSERT_TRUE(runTool(QStringLiteral("identify"), {QStringLiteral("-verbose"), alone}, &verbose, nullptr, 60000));
    EXPECT_TRUE(verbose.contains("Profile-exif:")) << verbose.toStdString();

    const EveryWriterSaves saves = saveThroughEveryWriter(dir, {alone, beside});
    const std::vector<Job>& jobs = saves.jobs;
    const std::map<QString, QJsonObject>& readings = saves.readings;
    const auto all = [&](const QString& file, const QString& key) { return saves.all(file, key); };
    const QString description = QStringLiteral(":ProfileDescription");
    const QString format = QStringLiteral(":Format");
    EXPECT_EQ(all(beside, description), (std::set<QString>{rows[0].profile, rows[1].profile}));
    EXPECT_EQ(exiftoolLines(QStringLiteral("XMP-dc:Format"), beside),
              rows[1].format.toUtf8() + '\n' + rows[0].format.toUtf8() + '\n');
    EXPECT_EQ(exiftoolLines(QStringLiteral("Artist"), beside),
              rows[1].artist.toUtf8() + '\n' + rows[0].artist.toUtf8() + '\n');
    for (const QString& source : {alone, beside})
        EXPECT_EQ(readings.at(source).value(QStringLiteral("Photoshop:XResolution")).toDouble(), 150.0);
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.in.section(QLatin1Char('/'), -1).toStdString() + " to " +
                     job.out.section(QLatin1Char('/'), -1).toStdString());
        const Row& row = *std::find_if(rows.begin(), rows.end(), [&](const Row& r) { return r.source == job.in; });
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        EXPECT_EQ(all(job.out, description), std::set<QString>{row.profile}) << job.errors.toStdString();
        const bool png = job.out.endsWith(QLatin1String(".png"));
        EXPECT_EQ(all(job.out, format), png ? std::set<QString>() : std::set<QString>{row.format})
            << job.errors.toStdString();
        EXPECT_EQ(toldNotKept(job.errors, "the XMP packet"), png) << job.errors.toStdString();
        const QJsonObject& r = readings.at(job.out);
        // The PNG writer writes no EXIF, and says so.
        EXPECT_EQ(r.value(QStringLiteral("IFD0:Artist")).toString(), png ? QString() : row.artist);
        EXPECT_EQ(toldNotKept(job.errors, "Artist"), png) << job.errors.toStdString();
        if (job.out.endsWith(QLatin1String(".jpg"))) {
            EXPECT_EQ(r.value(QStringLiteral("JFIF:XResolution")).toDouble(), row.resolution);
            EXPECT_EQ(r.value(QStringLiteral("JFIF:ResolutionUnit")).toString(), QStringLiteral("inches"));
        }
        if (job.out.endsWith(QLatin1String(".tif"))) {
            EXPECT_EQ(r.value(QStringLiteral("IFD0:XResolution")).toDouble(), row.resolution);
            EXPECT_EQ(r.value(QStringLiteral("IFD0:ResolutionUnit")).toString(), QStringLiteral("inches"));
        }
    }
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

// Two camera RAW files (DNGs of tests/fileformat/data/raw/make_dng.py) whose
// capture settings, lens and GPS data stand where a camera writes them,
// through every writer, each read by exiftool beside the source: every
// field the EXIF block holds comes back under its EXIF tag with the
// source's value in EXIF's form (ExposureTime "1/400", DateTimeOriginal
// "2009:07:21 13:03:20", GPSLatitude in degrees, minutes and seconds), in
// every writer that keeps EXIF (GPS in the WebP one's too), and a
// writer that does not keep one says so by its tag name; exiftool -validate
// finds nothing in a save that it does not find in the same writer's save
// of a JPEG holding the same fields. Before, the RAW reader's fields went
// under the decoder's names ("iso_speed", "shutter", "timestamp", the
// lens's and the GPS triples) and every save dropped them, telling them
// as "iso_speed, shutter, ... not kept"; the WebP save wrote the capture
// time as "1248181400" and the description as a UserComment.
TEST(MetadataTable, ACameraRawFilesCaptureFieldsGoOutUnderTheirExifTagsFromEveryWriter)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    if (!Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "Python with numpy and tifffile is needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QTemporaryDir& dir = folders.dir;
    const QString &in = folders.in, &out = folders.out;
    // A short exposure north-east above sea level; a long one south-west
    // below it.
    const char* const descriptions[] = {
        R"({"width": 48, "height": 32, "colorMatrix1": [1, 0, 0, 0, 1, 0, 0, 0, 1],
            "tags": [[315, "s", 0, "Jane Doe"], [270, "s", 0, "A harbour at noon"]],
            "exif": [[33434, "2I", 1, [1, 400]], [33437, "2I", 1, [56, 10]], [34855, "H", 1, 640],
                     [36867, "s", 0, "2009:07:21 13:03:20"], [37386, "2I", 1, [35, 1]],
                     [37381, "2I", 1, [497, 100]], [41989, "H", 1, 52], [42035, "s", 0, "Lensmaker"],
                     [42036, "s", 0, "Zoom 18-55mm"], [42037, "s", 0, "LS-40213"]],
            "gps": [[0, "B", 4, [2, 2, 0, 0]], [1, "s", 2, "N"], [2, "2I", 3, [48, 1, 51, 1, 2412, 100]],
                    [3, "s", 2, "E"], [4, "2I", 3, [2, 1, 21, 1, 792, 100]], [5, "B", 1, 0],
                    [6, "2I", 1, [3550, 100]], [7, "2I", 3, [13, 1, 3, 1, 20, 1]], [9, "s", 2, "A"]]})",
        R"({"width": 48, "height": 32, "colorMatrix1": [1, 0, 0, 0, 1, 0, 0, 0, 1],
            "tags": [[315, "s", 0, "Nils Holm"], [270, "s", 0, "Night sky"]],
            "exif": [[33434, "2I", 1, [5, 2]], [33437, "2I", 1, [14, 10]], [34855, "H", 1, 100],
                     [36867, "s", 0, "2021:12:31 23:59:58"], [37386, "2I", 1, [105, 2]],
                     [42036, "s", 0, "Prime 52.5mm"]],
            "gps": [[0, "B", 4, [2, 2, 0, 0]], [1, "s", 2, "S"], [2, "2I", 3, [33, 1, 52, 1, 4, 1]],
                    [3, "s", 2, "W"], [4, "2I", 3, [70, 1, 40, 1, 125, 10]], [5, "B", 1, 1],
                    [6, "2I", 1, [125, 1]], [7, "2I", 3, [23, 1, 59, 1, 58, 1]]]})",
    };
    QStringList sources;
    const QString script =
        QString::fromStdString(Pelor::Test::sourceFile("tests/fileformat/data/raw/make_dng.py").string());
    for (size_t k = 0; k < std::size(descriptions); ++k) {
        const QString json = dir.filePath(QStringLiteral("camera%1.json").arg(k));
        QFile file(json);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(descriptions[k]);
        file.close();
        sources << QStringLiteral("camera%1.dng").arg(k);
        ASSERT_TRUE(runTool(Pelor::Test::Psd::psdPython(), {script, json, in + QLatin1Char('/') + sources.back()},
                            nullptr, nullptr, 120000));
    }
    // The same fields in a JPEG, by exiftool: the warnings its saves may have.
    const QString jpeg = in + QStringLiteral("/beside.jpg");
    ASSERT_TRUE(QFile::copy(QString::fromStdString(Pelor::Test::sourceFile("tests/data/rocket.jpg").string()), jpeg));
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-overwrite_original"), QStringLiteral("-tagsfromfile"),
                         in + QStringLiteral("/camera0.dng"), QStringLiteral("-exif:all"), QStringLiteral("-gps:all"),
                         jpeg},
                        nullptr, nullptr, 120000));
    Saves s = saveEach(in, out, sources + QStringList{QStringLiteral("beside.jpg")});
    for (const Job& job : s.jobs)
        EXPECT_EQ(job.code, 0) << job.in.toStdString() << " -> " << job.out.toStdString() << ": "
                               << job.errors.toStdString();
    std::vector<Job> png;
    for (const QString& source : sources)
        png.push_back({in + QLatin1Char('/') + source, QStringLiteral("%1/%2.png").arg(out, source)});
    runAll(png);

    const std::vector<std::string> all = {"jpg", "tif", "webp", "psd", "pelor"};
    // The lens is among the RAW reader's temporary values, which the
    // native format stores as it stores the other fields of the table (it
    // stored no temporary value, and told the lens as not kept).
    const std::vector<std::string>& lens = all;
    const struct Row {
        const char* key;  // exiftool's group and name, in the source and the saves
        const char* told; // the save's word for it
        std::vector<std::string> kept;
    } rows[] = {
        {"IFD0:ImageDescription", "ImageDescription", all},
        {"IFD0:Make", "Make", all},
        {"IFD0:Model", "Model", all},
        {"IFD0:Artist", "Artist", all},
        {"ExifIFD:ExposureTime", "ExposureTime", all},
        {"ExifIFD:FNumber", "FNumber", all},
        {"ExifIFD:ISO", "ISOSpeedRatings", all},
        {"ExifIFD:DateTimeOriginal", "DateTimeOriginal", all},
        {"ExifIFD:FocalLength", "FocalLength", all},
        {"ExifIFD:MaxApertureValue", "MaxApertureValue", lens},
        {"ExifIFD:FocalLengthIn35mmFormat", "FocalLengthIn35mmFilm", lens},
        {"ExifIFD:LensMake", "LensMake", lens},
        {"ExifIFD:LensModel", "LensModel", lens},
        {"ExifIFD:LensSerialNumber", "LensSerialNumber", lens},
        {"GPS:GPSLatitudeRef", "GPSLatitudeRef", all},
        {"GPS:GPSLatitude", "GPSLatitude", all},
        {"GPS:GPSLongitudeRef", "GPSLongitudeRef", all},
        {"GPS:GPSLongitude", "GPSLongitude", all},
        {"GPS:GPSAltitudeRef", "GPSAltitudeRef", all},
        {"GPS:GPSAltitude", "GPSAltitude", all},
        {"GPS:GPSTimeStamp", "GPSTimeStamp", all},
        {"GPS:GPSStatus", "GPSStatus", all},
    };
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    for (const Job& job : png)
        files << job.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    const std::map<QString, QStringList> warnings = exiftoolWarnings(files);
    const auto readOf = [&](const QString& saved) {
        const auto it = readings.find(s.read.count(saved) ? s.read.at(saved) : saved);
        return it == readings.end() ? QJsonObject() : it->second;
    };
    int compared = 0;
    for (const Row& r : rows)
        for (const QString& source : sources) {
            const QJsonValue expected = readings.at(in + QLatin1Char('/') + source).value(QLatin1String(r.key));
            if (expected.isUndefined())
                continue; // the second camera names no lens maker
            for (std::string writer : {"jpg", "tif", "webp", "psd", "pelor", "png"}) {
                const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(writer));
                SCOPED_TRACE(std::string(r.key) + ": " + source.toStdString() + " through ." + writer);
                const QJsonValue value = readOf(saved).value(QLatin1String(r.key));
                if (contains(r.kept, writer)) {
                    EXPECT_EQ(textOf(value).toStdString(), textOf(expected).toStdString());
                    ++compared;
                } else {
                    const QByteArray words = writer == "png" ? png[size_t(sources.indexOf(source))].errors
                                                             : s.words.at(saved);
                    EXPECT_TRUE(value.isUndefined()) << textOf(value).toStdString();
                    EXPECT_TRUE(toldNotKept(words, r.told)) << words.toStdString();
                }
            }
        }
    EXPECT_GT(compared, 150);
    // No decoder's own name is told as a field of the picture.
    for (const auto& [saved, words] : s.words)
        for (const char* name : {"iso_speed", "shutter", "aperture", "focal_len", "timestamp", "latref", "altitude"})
            EXPECT_FALSE(words.contains(name)) << saved.toStdString() << ": " << words.toStdString();
    for (const QString& source : sources)
        for (const std::string& writer : all) {
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(writer));
            const QString beside = QStringLiteral("%1/beside.jpg.%2").arg(out, QString::fromStdString(writer));
            const QString read = s.read.at(saved);
            const QStringList allowed = warnings.count(s.read.at(beside)) ? warnings.at(s.read.at(beside)) : QStringList();
            for (const QString& w : warnings.count(read) ? warnings.at(read) : QStringList())
                EXPECT_TRUE(allowed.contains(w)) << saved.toStdString() << ": " << w.toStdString();
        }
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

// What becomes of a first directory's field through a save.
enum class Fate {
    // A text of the table: exiftool finds it as in the source, or the save
    // names it ("the EXIF field DocumentName is not kept").
    Text,
    // Written by no save: every save names it in its one line of TIFF
    // fields, and exiftool finds it in none.
    Named,
    // The writer's own (the software) or one of the file's picture (its
    // coding, halftoning, colorimetry): no save names it or copies the
    // source's.
    Own,
};

struct TiffTagRow {
    int tag;
    const char* told;     // the name a save gives it
    const char* exiftool; // exiftool's key in the source; empty where it shows none of its own
    Fate fate;
};

// Members: a first directory's texts of the table (DocumentName, PageName,
// HostComputer, TargetPrinter, Make, Model, Artist, Copyright, XPTitle),
// the position on the page (XPosition, YPosition), PageNumber, a clipping
// path (ClipPath, XClipPathUnits), OPIProxy, ImageID, a printer's PrintIM,
// GeoTIFF's six fields, GDAL's two, DNG's texts in a plain TIFF
// (UniqueCameraModel, CameraSerialNumber), the maker-note data of DNG
// (DNGPrivateData) and Leaf (LeafPKTS), Windows' Padding and
// OffsetSchema, a private number no table names; the software and the
// fields of the picture (HalftoneHints, DotRange, Indexed,
// YCbCrCoefficients). The image resources (34377), the layers (37724),
// XMP, IPTC, the profile, EXIF and GPS have their own tables above.
const std::vector<TiffTagRow>& tiffTagRows()
{
    static const std::vector<TiffTagRow> rows = {
        {269, "DocumentName", "IFD0:DocumentName", Fate::Text},
        {285, "PageName", "IFD0:PageName", Fate::Text},
        {316, "HostComputer", "IFD0:HostComputer", Fate::Text},
        {337, "TargetPrinter", "IFD0:TargetPrinter", Fate::Text},
        {271, "Make", "IFD0:Make", Fate::Text},
        {272, "Model", "IFD0:Model", Fate::Text},
        {315, "Artist", "IFD0:Artist", Fate::Text},
        {33432, "Copyright", "IFD0:Copyright", Fate::Text},
        {40091, "XPTitle", "IFD0:XPTitle", Fate::Text},
        {286, "XPosition", "IFD0:XPosition", Fate::Named},
        {287, "YPosition", "IFD0:YPosition", Fate::Named},
        {297, "PageNumber", "IFD0:PageNumber", Fate::Named},
        {343, "ClipPath", "IFD0:ClipPath", Fate::Named},
        {344, "XClipPathUnits", "IFD0:XClipPathUnits", Fate::Named},
        {351, "OPIProxy", "IFD0:OPIProxy", Fate::Named},
        {32781, "ImageID", "IFD0:ImageID", Fate::Named},
        {50341, "PrintIM", "PrintIM:PrintIMVersion", Fate::Named},
        {33550, "ModelPixelScaleTag", "IFD0:PixelScale", Fate::Named},
        {33922, "ModelTiepointTag", "IFD0:ModelTiePoint", Fate::Named},
        {34264, "ModelTransformationTag", "IFD0:ModelTransform", Fate::Named},
        {34735, "GeoKeyDirectoryTag", "GeoTiff:GTModelType", Fate::Named},
        {34736, "GeoDoubleParamsTag", "", Fate::Named},
        {34737, "GeoAsciiParamsTag", "", Fate::Named},
        {42112, "GDALMetadata", "IFD0:GDALMetadata", Fate::Named},
        {42113, "GDALNoData", "IFD0:GDALNoData", Fate::Named},
        {50708, "UniqueCameraModel", "IFD0:UniqueCameraModel", Fate::Named},
        {50735, "CameraSerialNumber", "IFD0:CameraSerialNumber", Fate::Named},
        {50740, "DNGPrivateData", "", Fate::Named},
        {34310, "LeafPKTS", "", Fate::Named},
        {59932, "Padding", "IFD0:Padding", Fate::Named},
        {59933, "OffsetSchema", "IFD0:OffsetSchema", Fate::Named},
        {50000, "Unknown (50000)", "IFD0:Exif_0xc350", Fate::Named},
        {305, "Software", "IFD0:Software", Fate::Own},
        {321, "HalftoneHints", "IFD0:HalftoneHints", Fate::Own},
        {336, "DotRange", "IFD0:DotRange", Fate::Own},
        {346, "Indexed", "IFD0:Indexed", Fate::Own},
        {529, "YCbCrCoefficients", "IFD0:YCbCrCoefficients", Fate::Own},
    };
    return rows;
}

// The fields a save's one line of TIFF fields names ("the TIFF fields A, B
// and C are not kept (...)"), with the count of such lines.
std::set<std::string> namedTiffFields(const QByteArray& errors, int& lines)
{
    std::set<std::string> named;
    lines = 0;
    static const QRegularExpression kLine(QStringLiteral("the TIFF fields? (.+) (?:is|are) not kept \\("));
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kLine.match(line);
        if (!m.hasMatch())
            continue;
        ++lines;
        QString list = m.captured(1);
        const int last = list.lastIndexOf(QLatin1String(" and "));
        if (last >= 0)
            list.replace(last, 5, QStringLiteral(", "));
        for (const QString& name : list.split(QStringLiteral(", ")))
            named.insert(name.toStdString());
    }
    return named;
}

// A TIFF by tifffile whose first directory holds every row's field, through
// every writer: each text comes back as exiftool read it in the source or
// the save names it; every field no save writes is named by every save in
// one line and found by exiftool in none; the software and the picture's
// own fields are neither named nor copied. Before, every save left the
// position, the clipping path, GeoTIFF's and GDAL's fields, PrintIM, DNG's
// texts, the padding and the private field out without a word.
TEST(MetadataTable, EveryFieldOfATiffsFirstDirectoryIsKeptOrNamedByEverySave)
{
    if (!haveTool("exiftool") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool and tifffile are needed";
    QTemporaryDir dir;
    const QString source = dir.filePath(QStringLiteral("tags.tif"));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral(
            "import sys, numpy, tifffile\n"
            "a = numpy.full((4, 4, 3), 128, numpy.uint8)\n"
            "u16 = lambda t: t.encode('utf-16-le') + b'\\0\\0'\n"
            "tags = [(269, 2, 0, 'doc name'), (285, 2, 0, 'page name'), (316, 2, 0, 'host'),\n"
            "    (337, 2, 0, 'printer'), (271, 2, 0, 'maker'), (272, 2, 0, 'model'), (315, 2, 0, 'artist'),\n"
            "    (33432, 2, 0, 'rights'), (40091, 1, 0, u16('xp title')),\n"
            "    (286, 5, 1, (3, 2)), (287, 5, 1, (5, 4)), (297, 3, 2, (0, 1)),\n"
            "    (343, 1, 0, bytes(range(8))), (344, 4, 1, 100), (351, 3, 1, 1), (32781, 2, 0, 'image id'),\n"
            "    (50341, 7, 0, b'PrintIM\\x000300\\x00\\x00\\x00\\x00'),\n"
            "    (33550, 12, 3, (1.0, 1.0, 0.0)), (33922, 12, 6, (0, 0, 0, 500000.0, 4000000.0, 0)),\n"
            "    (34264, 12, 16, tuple(float(k == j) for k in range(4) for j in range(4))),\n"
            "    (34735, 3, 12, (1, 1, 0, 2, 1024, 0, 1, 1, 3076, 34736, 1, 0)), (34736, 12, 1, (1.0,)),\n"
            "    (34737, 2, 0, 'WGS 84|'), (42112, 2, 0, '<GDALMetadata></GDALMetadata>'), (42113, 2, 0, '-9999'),\n"
            "    (50708, 2, 0, 'camera'), (50735, 2, 0, 'serial'), (50740, 1, 0, b'Adobe\\0MakN' + bytes(20)),\n"
            "    (34310, 7, 0, bytes(8)), (59932, 7, 0, bytes(32)), (59933, 9, 1, 4242),\n"
            "    (50000, 2, 0, 'private'), (321, 3, 2, (10, 250)), (336, 1, 2, (0, 255)), (346, 3, 1, 0),\n"
            "    (529, 5, 3, (299, 1000, 587, 1000, 114, 1000))]\n"
            "tifffile.imwrite(sys.argv[1], a, photometric='rgb', software='tifffile.py',\n"
            "    extratags=[(t, y, n, v, True) for t, y, n, v in tags])\n"),
        {source}));
    std::vector<Job> jobs;
    for (const char* w : {"jpg", "tif", "psd", "webp", "png", "pelor"})
        jobs.push_back({source, dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(w)))});
    runAll(jobs);
    QStringList files{source};
    for (const Job& job : jobs)
        if (!job.out.endsWith(QLatin1String(".pelor")))
            files << job.out;
    std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-u")});
    std::set<std::string> named;
    for (const TiffTagRow& row : tiffTagRows()) {
        if (*row.exiftool) {
            ASSERT_FALSE(readings[source].value(QLatin1String(row.exiftool)).isUndefined())
                << row.exiftool << " in the source";
        }
        if (row.fate == Fate::Named)
            named.insert(row.told);
    }
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.out.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        int lines = 0;
        EXPECT_EQ(namedTiffFields(job.errors, lines), named) << job.errors.toStdString();
        EXPECT_EQ(lines, 1) << job.errors.toStdString();
        if (job.out.endsWith(QLatin1String(".pelor")))
            continue;
        const QJsonObject& r = readings[job.out];
        for (const TiffTagRow& row : tiffTagRows()) {
            SCOPED_TRACE(row.told);
            const QJsonValue in = readings[source].value(QLatin1String(row.exiftool));
            const QJsonValue out = r.value(QLatin1String(row.exiftool));
            switch (row.fate) {
            case Fate::Text:
                EXPECT_TRUE(out == in || toldNotKept(job.errors, row.told))
                    << textOf(out).toStdString() << "\n" << job.errors.toStdString();
                break;
            case Fate::Named:
                if (*row.exiftool) {
                    EXPECT_TRUE(out.isUndefined()) << textOf(out).toStdString();
                }
                break;
            case Fate::Own:
                EXPECT_FALSE(toldNotKept(job.errors, row.told)) << job.errors.toStdString();
                EXPECT_NE(out, in) << textOf(out).toStdString();
                break;
            }
        }
    }
}

// The IPTC records a TIFF holds in its ImageResources field alone
// (resource 1028, no tag 33723), little- and big-endian, through every
// writer: the writers of IPTC (JPEG, TIFF, PSD) keep the caption and the
// by-line as exiftool reads them in the source, the others name them, and
// no save names resource 1028. The TIFF save stores tag 33723 as LONG, the
// type exiftool writes it as: exiftool -validate finds no fault in it, and
// the records come back from it through the JPEG writer. Before, the read
// took the resource for one it did not read and every save named it, and
// the TIFF writer's UNDEFINED field was a "Non-standard format" to exiftool.
TEST(MetadataTable, TheIptcOfATiffsImageResourcesAloneIsReadAndTheTiffSaveTypesItAsExiftoolDoes)
{
    if (!haveTool("exiftool") || !haveTool("tiffdump") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool, tiffdump and tifffile are needed";
    QTemporaryDir dir;
    const QString little = dir.filePath(QStringLiteral("little.tif"));
    const QString big = dir.filePath(QStringLiteral("big.tif"));
    // Caption (2:120) and by-line (2:80) after the record version; an odd
    // block, padded in its resource.
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, struct, numpy, tifffile\n"
                       "d = lambda n, t: b'\\x1c\\x02' + bytes([n]) + struct.pack('>H', len(t)) + t\n"
                       "i = d(0, b'\\x00\\x04') + d(120, b'a caption') + d(80, b'a writer')\n"
                       "r = b'8BIM' + struct.pack('>H', 1028) + bytes(2) + struct.pack('>I', len(i)) + i\n"
                       "r += bytes(len(r) % 2)\n"
                       "a = numpy.full((4, 4, 3), 128, numpy.uint8)\n"
                       "for path, order in ((sys.argv[1], '<'), (sys.argv[2], '>')):\n"
                       "    tifffile.imwrite(path, a, photometric='rgb', byteorder=order,\n"
                       "        extratags=[(34377, 7, len(r), r, True)])\n"),
        {little, big}));
    std::vector<Job> jobs;
    for (const QString& source : {little, big})
        for (const char* w : {"jpg", "tif", "psd", "webp", "png", "pelor"})
            jobs.push_back({source, dir.filePath(QStringLiteral("out-%1.%2").arg(QFileInfo(source).completeBaseName(),
                                                                                  QLatin1String(w)))});
    runAll(jobs);
    // The TIFF saves through the JPEG writer.
    std::vector<Job> again;
    for (const QString& source : {little, big})
        again.push_back({dir.filePath(QStringLiteral("out-%1.tif").arg(QFileInfo(source).completeBaseName())),
                         dir.filePath(QStringLiteral("again-%1.jpg").arg(QFileInfo(source).completeBaseName()))});
    runAll(again);
    QStringList files{little, big};
    for (const std::vector<Job>* list : {&jobs, &again})
        for (const Job& job : *list)
            if (!job.out.endsWith(QLatin1String(".pelor")))
                files << job.out;
    const std::map<QString, QJsonObject> readings = exiftoolReadings(files);
    // exiftool groups the records inside the image resources as "IPTC2".
    const auto iptc = [&](const QString& file, const char* key) {
        const QJsonObject& r = readings.at(file);
        const QJsonValue v = r.value(QStringLiteral("IPTC:%1").arg(QLatin1String(key)));
        return v.isUndefined() ? r.value(QStringLiteral("IPTC2:%1").arg(QLatin1String(key))).toString() : v.toString();
    };
    const char* keys[] = {"Caption-Abstract", "By-line"};
    for (const QString& source : {little, big}) {
        EXPECT_EQ(iptc(source, keys[0]), QStringLiteral("a caption"));
        EXPECT_EQ(iptc(source, keys[1]), QStringLiteral("a writer"));
    }
    for (const std::vector<Job>* list : {&jobs, &again})
        for (const Job& job : *list) {
            SCOPED_TRACE(job.out.section(QLatin1Char('/'), -1).toStdString());
            EXPECT_EQ(job.code, 0) << job.errors.toStdString();
            int lines = 0;
            EXPECT_TRUE(namedResources(job.errors, lines).empty()) << job.errors.toStdString();
            const QString w = job.out.section(QLatin1Char('.'), -1);
            const bool keeps = w == QLatin1String("jpg") || w == QLatin1String("tif") || w == QLatin1String("psd");
            if (w != QLatin1String("pelor")) {
                for (const char* key : keys)
                    EXPECT_EQ(iptc(job.out, key) == iptc(list == &jobs ? job.in : little, key), keeps) << key;
            }
            EXPECT_EQ(toldNotKept(job.errors, "IPTC dataset"), !keeps && w != QLatin1String("pelor"))
                << job.errors.toStdString();
            if (w != QLatin1String("tif"))
                continue;
            QByteArray dump;
            ASSERT_TRUE(runTool(QStringLiteral("tiffdump"), {job.out}, &dump, nullptr, 60000));
            EXPECT_TRUE(dump.contains("33723 (0x83bb) LONG (4)")) << dump.toStdString();
            QByteArray validation;
            runTool(QStringLiteral("exiftool"),
                    {QStringLiteral("-validate"), QStringLiteral("-warning"), QStringLiteral("-a"), job.out},
                    &validation, nullptr, 60000);
            EXPECT_FALSE(validation.contains("0x83bb")) << validation.toStdString();
        }
}

// The EXIF block a TIFF holds in its ImageResources field (resource 1058,
// made by exiftool), once alone and once beside the directory's own Make
// and EXIF directory (LensModel) written by exiftool, through every writer
// of EXIF (the native save read back through its PSD save): exiftool reads
// both files' resource fields; each save holds the first directory's text,
// the EXIF field and the GPS fields as the file's own fields say where they
// hold one, else as the resource does (the resource's Artist and its GPS
// directory beside the file's own fields too), and no save names resource
// 1058; a camera's maker note in the block is named by every save. Before,
// the read left the resource out and every save named it, the maker, the
// lens and the position lost.
TEST(MetadataTable, ATiffsExifIsReadFromItsImageResourcesWhereItsOwnFieldsHoldNone)
{
    if (!haveTool("exiftool") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool and tifffile are needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QTemporaryDir& dir = folders.dir;
    const QString &in = folders.in, &out = folders.out;
    const QString block = dir.filePath(QStringLiteral("block.exif"));
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        {QStringLiteral("-q"), QStringLiteral("-o"), block, QStringLiteral("-IFD0:Make=resource maker"),
                         QStringLiteral("-IFD0:Artist=resource artist"),
                         QStringLiteral("-ExifIFD:LensModel=resource lens"),
                         QStringLiteral("-GPS:GPSMapDatum=resource datum"), QStringLiteral("-GPSLatitude=10.5"),
                         QStringLiteral("-GPSLatitudeRef=S")},
                        nullptr, nullptr, 120000));
    const QString alone = in + QStringLiteral("/alone.tif");
    const QString beside = in + QStringLiteral("/beside.tif");
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, struct, numpy, tifffile\n"
                       "e = open(sys.argv[1], 'rb').read()\n"
                       "r = b'8BIM' + struct.pack('>H', 1058) + bytes(2) + struct.pack('>I', len(e)) + e\n"
                       "r += bytes(len(r) % 2)\n"
                       "a = numpy.full((4, 4, 3), 128, numpy.uint8)\n"
                       "for path in sys.argv[2:4]:\n"
                       "    tifffile.imwrite(path, a, photometric='rgb', extratags=[(34377, 7, len(r), r, True)])\n"),
        {block, alone, beside}));
    ASSERT_TRUE(exiftoolWrites(beside, {QStringLiteral("-IFD0:Make=own maker"),
                                        QStringLiteral("-ExifIFD:LensModel=own lens")}));
    // exiftool reads the resource's fields, and beside them the file's own.
    EXPECT_EQ(exiftoolLines(QStringLiteral("Make"), alone).trimmed().toStdString(), "resource maker");
    EXPECT_EQ(exiftoolLines(QStringLiteral("LensModel"), alone).trimmed().toStdString(), "resource lens");
    for (const char* value : {"own maker", "resource maker"})
        EXPECT_TRUE(exiftoolLines(QStringLiteral("Make"), beside).contains(value)) << value;
    for (const char* value : {"own lens", "resource lens"})
        EXPECT_TRUE(exiftoolLines(QStringLiteral("LensModel"), beside).contains(value)) << value;

    const Saves s = savedWell(in, out, {QStringLiteral("alone.tif"), QStringLiteral("beside.tif")});
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(filesRead(s), {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-n")});
    const struct Row {
        const char* key;
        const char* alone;
        const char* beside;
    } rows[] = {
        {"IFD0:Make", "resource maker", "own maker"},
        {"IFD0:Artist", "resource artist", "resource artist"},
        {"ExifIFD:LensModel", "resource lens", "own lens"},
        {"GPS:GPSMapDatum", "resource datum", "resource datum"},
        {"GPS:GPSLatitudeRef", "S", "S"},
        {"GPS:GPSLatitude", "10.5", "10.5"},
    };
    for (const QString& source : {QStringLiteral("alone.tif"), QStringLiteral("beside.tif")})
        for (const std::string& w : kExifWriters) {
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            SCOPED_TRACE(source.toStdString() + " to ." + w);
            const QJsonObject& r = readings.at(s.read.at(saved));
            for (const Row& row : rows)
                EXPECT_EQ(textOf(r.value(QLatin1String(row.key))).toStdString(),
                          source == QLatin1String("alone.tif") ? row.alone : row.beside)
                    << row.key;
            int lines = 0;
            EXPECT_FALSE(namedResources(s.words.at(saved), lines).count(1058)) << s.words.at(saved).toStdString();
        }

    // A camera's maker note in the resource's block, where rawtran-doc's
    // photograph is installed: no save writes one again, and every save
    // names it, as it names a PSD's.
    const QString camera = QStringLiteral("/usr/share/doc/rawtran/IMG_5952.CR2");
    if (!QFile::exists(camera))
        return;
    ASSERT_TRUE(exiftoolWrites(block, {QStringLiteral("-tagsfromfile"), camera, QStringLiteral("-Make"),
                                       QStringLiteral("-MakerNotes")}));
    const QString noted = in + QStringLiteral("/noted.tif");
    ASSERT_TRUE(QFile::copy(alone, noted));
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, struct, numpy, tifffile\n"
                       "e = open(sys.argv[1], 'rb').read()\n"
                       "r = b'8BIM' + struct.pack('>H', 1058) + bytes(2) + struct.pack('>I', len(e)) + e\n"
                       "r += bytes(len(r) % 2)\n"
                       "tifffile.imwrite(sys.argv[2], numpy.full((4, 4, 3), 128, numpy.uint8), photometric='rgb',\n"
                       "    extratags=[(34377, 7, len(r), r, True)])\n"),
        {block, noted}));
    EXPECT_TRUE(exiftoolLines(QStringLiteral("MakerNotes"), noted).contains("Binary data"))
        << "exiftool reads the maker note in the resource";
    const Saves notes = savedWell(in, out, {QStringLiteral("noted.tif")});
    for (const std::string& w : kExifWriters) {
        const QString saved = QStringLiteral("%1/noted.tif.%2").arg(out, QString::fromStdString(w));
        EXPECT_TRUE(toldNotKept(notes.words.at(saved), "MakerNote")) << w << ": " << notes.words.at(saved).toStdString();
    }
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

struct ExifFirstDirectoryRow {
    const char* told;     // the name a save gives it
    const char* exiftool; // exiftool's key in the source and in a save that keeps it
};

// Members: the fields of an EXIF block's first directory that no table of
// texts holds, one of each kind: the position on the page (XPosition), a
// printer's PrintIM, a private number no table names, a DNG field
// (UniqueCameraModel); and the summary texts every writer of EXIF keeps
// (Make, Artist, Copyright). The block also holds EXIF, Interoperability
// and GPS directories, whose pointers are no field of their own. Sources:
// the block in a JPEG's APP1 segment, a PSD's resource 1058 and a WebP's
// EXIF chunk.
const std::vector<ExifFirstDirectoryRow>& exifFirstDirectoryRows()
{
    static const std::vector<ExifFirstDirectoryRow> rows = {
        {"XPosition", "IFD0:XPosition"},
        {"PrintIM", "PrintIM:PrintIMVersion"},
        {"Unknown (50000)", "IFD0:Exif_0xc350"},
        {"UniqueCameraModel", "IFD0:UniqueCameraModel"},
        {"Make", "IFD0:Make"},
        {"Artist", "IFD0:Artist"},
        {"Copyright", "IFD0:Copyright"},
    };
    return rows;
}

// How many of a save's lines of EXIF or TIFF fields not kept ("the EXIF
// fields A, B and C are not kept (...)") name each field.
std::map<std::string, int> namedFirstDirectoryFields(const QByteArray& errors)
{
    std::map<std::string, int> named;
    static const QRegularExpression kLine(QStringLiteral("the (?:EXIF|TIFF) fields? (.+) (?:is|are) not kept \\("));
    for (const QString& line : QString::fromUtf8(errors).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = kLine.match(line);
        if (!m.hasMatch())
            continue;
        QString list = m.captured(1);
        const int last = list.lastIndexOf(QLatin1String(" and "));
        if (last >= 0)
            list.replace(last, 5, QStringLiteral(", "));
        for (const QString& name : list.split(QStringLiteral(", ")))
            ++named[name.toStdString()];
    }
    return named;
}

// One EXIF block, made by tifffile with the rows' first-directory fields
// and given EXIF, Interoperability and GPS directories by exiftool, in a
// JPEG, a PSD and a WebP, through every writer: each row's field comes back
// as exiftool read it in the source, or the save names it in exactly one
// line, never both; a native save that names it not keeps it for the next
// save, which keeps or names it. Before, the JPEG and PSD reads' position,
// PrintIM, private number and DNG field went out of every save without a
// word, the WebP save of a WebP put XPosition in the EXIF directory, where
// it is no position on the page, and the other saves of a WebP named the
// private number "tag:c350".
TEST(MetadataTable, EveryFieldOfAnExifBlocksFirstDirectoryIsKeptOrNamedByEverySave)
{
    if (!haveTool("exiftool") || Pelor::Test::Tiff::python().isEmpty())
        GTEST_SKIP() << "exiftool and tifffile are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral(
            "import sys, io, struct, numpy, tifffile\n"
            "from PIL import Image\n"
            "b = io.BytesIO()\n"
            "tags = [(286, 5, 1, (3, 2)), (50341, 7, 0, b'PrintIM\\x000300\\x00\\x00\\x00\\x00'),\n"
            "    (50000, 2, 0, 'private'), (50708, 2, 0, 'camera'), (315, 2, 0, 'artist'),\n"
            "    (33432, 2, 0, 'rights'), (271, 2, 0, 'maker')]\n"
            "tifffile.imwrite(b, numpy.zeros((1, 1), numpy.uint8),\n"
            "    extratags=[(t, y, n, v, True) for t, y, n, v in tags])\n"
            "block = b.getvalue()\n"
            "im = Image.new('RGB', (8, 8), (120, 60, 30))\n"
            "im.save(sys.argv[1] + '/src.jpg', exif=b'Exif\\x00\\x00' + block)\n"
            "im.save(sys.argv[1] + '/src.webp', exif=b'Exif\\x00\\x00' + block, lossless=True)\n"
            "def res(i, d):\n"
            "    return (b'8BIM' + struct.pack('>H', i) + b'\\0\\0' + struct.pack('>I', len(d)) + d +\n"
            "        (b'\\0' if len(d) % 2 else b''))\n"
            "r = res(1058, block)\n"
            "psd = b'8BPS' + struct.pack('>H', 1) + bytes(6) + struct.pack('>HIIHH', 3, 8, 8, 8, 3)\n"
            "psd += struct.pack('>I', 0) + struct.pack('>I', len(r)) + r + struct.pack('>I', 0)\n"
            "psd += struct.pack('>H', 0) + bytes([120] * 64 + [60] * 64 + [30] * 64)\n"
            "open(sys.argv[1] + '/src.psd', 'wb').write(psd)\n"),
        {dir.path()}));
    const QStringList sources{dir.filePath(QStringLiteral("src.jpg")), dir.filePath(QStringLiteral("src.psd")),
                              dir.filePath(QStringLiteral("src.webp"))};
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        QStringList{QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                    QStringLiteral("-GPSLatitude=10"), QStringLiteral("-GPSLatitudeRef=N"),
                                    QStringLiteral("-ExposureTime=0.01"), QStringLiteral("-InteropIndex=R98")} +
                            sources,
                        nullptr, nullptr, 120000));
    std::vector<Job> jobs;
    for (const QString& source : sources)
        for (const char* w : {"jpg", "tif", "psd", "webp", "png", "pelor"})
            jobs.push_back({source, dir.filePath(QStringLiteral("%1.%2").arg(QFileInfo(source).suffix(),
                                                                              QLatin1String(w)))});
    runAll(jobs);
    // The next save of each native file.
    std::vector<Job> again;
    for (const Job& job : jobs)
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".webp")});
    runAll(again);
    QStringList files = sources;
    for (const std::vector<Job>* list : {&jobs, &again})
        for (const Job& job : *list)
            if (!job.out.endsWith(QLatin1String(".pelor")))
                files << job.out;
    std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-u")});
    for (const QString& source : sources)
        for (const ExifFirstDirectoryRow& row : exifFirstDirectoryRows())
            ASSERT_FALSE(readings[source].value(QLatin1String(row.exiftool)).isUndefined())
                << row.exiftool << " in " << source.toStdString();
    const auto next = [&](const Job& job) -> const Job* {
        for (const Job& a : again)
            if (a.in == job.out)
                return &a;
        return nullptr;
    };
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.out.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        const std::map<std::string, int> named = namedFirstDirectoryFields(job.errors);
        const QJsonObject& source = readings[job.in];
        for (const ExifFirstDirectoryRow& row : exifFirstDirectoryRows()) {
            SCOPED_TRACE(row.told);
            const auto it = named.find(row.told);
            const int lines = it == named.end() ? 0 : it->second;
            EXPECT_LE(lines, 1) << job.errors.toStdString();
            const QJsonValue in = source.value(QLatin1String(row.exiftool));
            if (const Job* second = next(job)) {
                if (lines == 1)
                    continue;
                // Kept with the document: the next save keeps or names it.
                SCOPED_TRACE("its WebP save");
                const auto n = namedFirstDirectoryFields(second->errors);
                const bool kept = readings[second->out].value(QLatin1String(row.exiftool)) == in;
                const auto nt = n.find(row.told);
                EXPECT_EQ(int(kept) + (nt == n.end() ? 0 : nt->second), 1) << second->errors.toStdString();
                continue;
            }
            const QJsonObject& r = readings[job.out];
            const bool kept = r.value(QLatin1String(row.exiftool)) == in;
            EXPECT_EQ(int(kept) + lines, 1) << textOf(r.value(QLatin1String(row.exiftool))).toStdString() << "\n"
                                            << job.errors.toStdString();
        }
        // The position on the page is a first directory's, never the EXIF
        // directory's.
        EXPECT_TRUE(readings[job.out].value(QLatin1String("ExifIFD:XPosition")).isUndefined());
    }
    // A save that keeps no metadata (its Exif feature turned off) names the
    // fields no save writes all the same, of every source: the WebP read
    // files them with the first directory's, as the JPEG and PSD reads do.
    // Before, a WebP's went under its EXIF fields, which such a save leaves
    // out without a word.
    for (const QString& source : sources)
        for (const char* key : {"Jpeg/UsedExif", "Tiff/UsedExif", "Webp/UsedExif"}) {
            const QString extension = QString::fromLatin1(key).section(QLatin1Char('/'), 0, 0).toLower();
            const QString out = dir.filePath(QStringLiteral("%1-none.%2").arg(QFileInfo(source).suffix(), extension));
            SCOPED_TRACE(out.section(QLatin1Char('/'), -1).toStdString());
            const ConvertRun run = convertWith({QStringLiteral("--save-option"),
                                                QString::fromLatin1(key) + QStringLiteral("=false"), source, out});
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            const std::map<std::string, int> named = namedFirstDirectoryFields(run.errors);
            for (const char* told : {"PrintIM", "Unknown (50000)", "UniqueCameraModel"}) {
                const auto it = named.find(told);
                EXPECT_EQ(it == named.end() ? 0 : it->second, 1) << told << "\n" << run.errors.toStdString();
            }
        }
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

// Every text field of every carrier, each holding text past Latin-1 (an
// accent, a sharp s, Japanese, an emoji outside the BMP) as exiftool writes
// it into a JPEG, a TIFF, a PSD and a WebP: the ASCII fields of the first
// directory (UTF-8; the artist and the description with blanks before
// them, the description after it too; the Copyright's photographer's and
// editor's texts), the XP fields, the UserComment, the IPTC datasets under
// the UTF-8 mark (a keyword repeated; one with a zero byte inside, one
// ended by zero bytes) and the XMP's language alternatives
// (x-default and two others), sequence and bag. Through every writer of
// EXIF (the native save read back through its PSD save) each comes back as
// exiftool reads it in the source, or the save tells it is not kept (the
// WebP save's IPTC). Before, every save took the blanks off the start of
// the artist and of the description (and the description's end), which
// exiftool reads as the text's own (the native save did so longer), and
// the IPTC reader cut a text at its first zero byte, the rest of it lost.
TEST(MetadataTable, EveryTextFieldOfEveryEncodingComesBackAsExiftoolReadsItFromEveryWriter)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QTemporaryDir& dir = folders.dir;
    const QString &in = folders.in, &out = folders.out;
    const QStringList sources = {QStringLiteral("text.jpg"), QStringLiteral("text.tif"), QStringLiteral("text.psd"),
                                 QStringLiteral("text.webp")};
    ASSERT_TRUE(plainSources(in, QStringLiteral("text"), {"jpg", "tif", "psd", "webp"}));

    const QString t = QStringLiteral("caf\u00e9 \u00df \u65e5\u672c\u8a9e \U0001F600");
    // exiftool's tag and the value it writes.
    const std::vector<std::pair<QString, QString>> written = {
        {QStringLiteral("EXIF:ImageDescription"), QStringLiteral("  ") + t + QStringLiteral(" description  ")},
        {QStringLiteral("EXIF:Artist"), QStringLiteral("  ") + t + QStringLiteral(" artist")},
        {QStringLiteral("EXIF:Copyright"), t + QStringLiteral(" photographer\n") + t + QStringLiteral(" editor")},
        {QStringLiteral("EXIF:UserComment"), t + QStringLiteral(" comment")},
        {QStringLiteral("XPTitle"), t + QStringLiteral(" title")},
        {QStringLiteral("XPComment"), t + QStringLiteral(" comment")},
        {QStringLiteral("XPAuthor"), t + QStringLiteral(" author")},
        {QStringLiteral("XPKeywords"), t + QStringLiteral(";two")},
        {QStringLiteral("XPSubject"), t + QStringLiteral(" subject")},
        {QStringLiteral("IPTC:Caption-Abstract"), t + QStringLiteral(" caption")},
        {QStringLiteral("IPTC:Keywords"), t + QStringLiteral(" one")},
        {QStringLiteral("IPTC:Keywords"), QStringLiteral("two \u00df")},
        {QStringLiteral("IPTC:By-line"), QStringLiteral("  ") + t + QStringLiteral(" by-line")},
        {QStringLiteral("IPTC:CopyrightNotice"), t + QStringLiteral(" notice")},
        {QStringLiteral("IPTC:Headline"), t + QStringLiteral(" headline")},
        {QStringLiteral("XMP-dc:Title"), t + QStringLiteral(" title")},
        {QStringLiteral("XMP-dc:Title-fr"), QStringLiteral("titre \u00e9")},
        {QStringLiteral("XMP-dc:Title-ja"), QStringLiteral("\u984c \u65e5\u672c\u8a9e")},
        {QStringLiteral("XMP-dc:Description"), t + QStringLiteral(" description")},
        {QStringLiteral("XMP-dc:Description-de"), QStringLiteral("Beschreibung \u00df")},
        {QStringLiteral("XMP-dc:Rights"), t + QStringLiteral(" rights")},
        {QStringLiteral("XMP-dc:Rights-en-GB"), QStringLiteral("rights \u00a3")},
        {QStringLiteral("XMP-dc:Creator"), t + QStringLiteral(" one")},
        {QStringLiteral("XMP-dc:Creator"), QStringLiteral("two \u00e9")},
        {QStringLiteral("XMP-dc:Subject"), t + QStringLiteral(" one")},
        {QStringLiteral("XMP-dc:Subject"), QStringLiteral("two \U0001F600")},
    };
    QStringList args{QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("-overwrite_original"),
                     QStringLiteral("-charset"), QStringLiteral("iptc=UTF8"), QStringLiteral("-IPTC:CodedCharacterSet=UTF8")};
    for (const auto& [tag, value] : written)
        args << QLatin1Char('-') + tag + QLatin1Char('=') + value;
    // IPTC texts with a zero byte inside (exiftool reads the text after it
    // as the dataset's too) and zero bytes after them (which it takes off).
    for (const auto& [tag, bytes] : {std::pair<const char*, QByteArray>{"Source", QByteArray("before\0after \xc3\xa9", 15)},
                                     {"Credit", QByteArray("credit \xc3\x9f\0\0", 11)}}) {
        const QString file = dir.filePath(QLatin1String(tag));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        args << QStringLiteral("-IPTC:%1<=%2").arg(QLatin1String(tag), file);
    }
    for (const QString& source : sources) {
        QByteArray errors;
        ASSERT_TRUE(runTool(QStringLiteral("exiftool"), args + QStringList{in + QLatin1Char('/') + source}, nullptr,
                            &errors, 120000))
            << source.toStdString() << ": " << errors.toStdString();
    }

    const Saves s = savedWell(in, out, sources);
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-charset"),
                                 QStringLiteral("exif=UTF8"), QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")});
    // The fields of the carriers, by exiftool's group of them.
    const auto carried = [](const QString& key) {
        static const QStringList kTexts = {QStringLiteral("IFD0:ImageDescription"), QStringLiteral("IFD0:Artist"),
                                           QStringLiteral("IFD0:Copyright"),        QStringLiteral("IFD0:XPTitle"),
                                           QStringLiteral("IFD0:XPComment"),        QStringLiteral("IFD0:XPAuthor"),
                                           QStringLiteral("IFD0:XPKeywords"),       QStringLiteral("IFD0:XPSubject"),
                                           QStringLiteral("ExifIFD:UserComment")};
        return kTexts.contains(key) || key.startsWith(QLatin1String("IPTC:")) ||
               key.startsWith(QLatin1String("XMP-dc:"));
    };
    for (const QString& source : sources) {
        const QJsonObject& original = readings.at(in + QLatin1Char('/') + source);
        // The source holds what exiftool was asked to write: the blanks
        // at the starts, a field of every carrier (no IPTC in a WebP,
        // where exiftool writes none).
        const bool webpSource = source.endsWith(QLatin1String(".webp"));
        int held = 0;
        for (auto it = original.begin(); it != original.end(); ++it)
            held += carried(it.key()) ? 1 : 0;
        EXPECT_GE(held, webpSource ? 18 : 29) << source.toStdString();
        EXPECT_TRUE(original.value(QStringLiteral("IFD0:Artist")).toString().startsWith(QLatin1String("  caf")))
            << source.toStdString();
        EXPECT_EQ(original.value(QStringLiteral("XMP-dc:Title-ja")).toString().toStdString(),
                  QStringLiteral("\u984c \u65e5\u672c\u8a9e").toStdString());
        EXPECT_EQ(original.value(QStringLiteral("IPTC:CodedCharacterSet")).toString().toStdString(),
                  webpSource ? "" : "UTF8");
        for (const std::string& w : kExifWriters) {
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            const QByteArray& words = s.words.at(saved);
            for (auto it = original.begin(); it != original.end(); ++it) {
                if (!carried(it.key()))
                    continue;
                SCOPED_TRACE(it.key().toStdString());
                const QJsonValue value = r.value(it.key());
                if (w == "webp" && it.key().startsWith(QLatin1String("IPTC:"))) {
                    EXPECT_TRUE(value.isUndefined());
                    continue;
                }
                EXPECT_EQ(jsonOf(value), jsonOf(it.value()));
            }
            // No carrier's field is told lost but the WebP save's IPTC.
            for (const QByteArray& line : words.split('\n')) {
                if (line.contains(" not kept")) {
                    EXPECT_TRUE(line.contains("JPEG comment") ||
                                (w == "webp" && line.contains("IPTC dataset") && line.contains("Caption")))
                        << line.toStdString();
                }
            }
        }
    }
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

const std::vector<std::string> kTextWriters = {"jpg", "tif", "webp", "psd", "psb", "pelor"};

// Each source through each writer of kTextWriters, each save ending well,
// a native save read back through its PSD save: the file exiftool reads of
// each save, by the source and the writer.
std::map<std::pair<QString, std::string>, QString> savedByTextWriters(const QString& in, const QString& out,
                                                                      const QStringList& sources)
{
    std::vector<Job> jobs;
    for (const QString& source : sources)
        for (const std::string& w : kTextWriters)
            jobs.push_back({in + QLatin1Char('/') + source,
                            QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w))});
    runAll(jobs);
    std::vector<Job> again;
    for (const Job& job : jobs)
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".psd")});
    runAll(again);
    std::map<std::pair<QString, std::string>, QString> read;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        const QString source = QFileInfo(job.in).fileName();
        const std::string w = QFileInfo(job.out).suffix().toStdString();
        read[{source, w}] = w == "pelor" ? job.out + QStringLiteral(".psd") : job.out;
    }
    for (const Job& job : again)
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
    return read;
}

// The fixture picture as a JPEG, a TIFF, a PSD and a WebP in `in`, each
// then given the fields by exiftool (its -TAG=VALUE arguments).
bool textSources(const QString& in, const QStringList& fields, const QString& stem, QStringList* sources)
{
    sources->clear();
    const std::vector<const char*> extensions = {"jpg", "tif", "psd", "webp"};
    if (!plainSources(in, stem, extensions))
        return false;
    for (const char* e : extensions) {
        const QString file = QStringLiteral("%1/%2.%3").arg(in, stem, QLatin1String(e));
        if (!exiftoolWrites(file, QStringList{QStringLiteral("-m")} + fields))
            return false;
        *sources << QFileInfo(file).fileName();
    }
    return true;
}

// Texts with blanks around them and texts of blanks alone, in every text
// field of the first directory (the summary texts and the others), of the
// EXIF and GPS directories and of IPTC, as exiftool writes them into a
// JPEG, a TIFF, a PSD and a WebP: through every writer of EXIF (JPEG,
// TIFF, WebP, PSD, PSB and the native save, read back through its PSD
// save) each comes back as exiftool reads it in the source (the WebP save
// holds no IPTC, and says so). Before, the native save took the
// blanks off the summary texts (" Bob" came back "Bob"), and every save
// dropped a summary text or another first directory text of blanks alone,
// without a word.
TEST(MetadataTable, TextsOfBlanksAndTextsBetweenBlanksComeBackFromEveryWriterAsExiftoolReadsThem)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QString &in = folders.in, &out = folders.out;
    // exiftool's arguments of each set of sources.
    const std::vector<std::pair<QString, QStringList>> sets = {
        {QStringLiteral("between"),
         {QStringLiteral("-Artist= Bob"), QStringLiteral("-ImageDescription=  a description  "),
          QStringLiteral("-Make= maker"), QStringLiteral("-Model= model"), QStringLiteral("-Copyright= someone"),
          QStringLiteral("-DocumentName= a document "), QStringLiteral("-LensModel= lens "),
          QStringLiteral("-GPSMapDatum= datum "), QStringLiteral("-IPTC:By-line= by "),
          QStringLiteral("-IPTC:Caption-Abstract= caption ")}},
        {QStringLiteral("blanks"),
         {QStringLiteral("-Artist=   "), QStringLiteral("-ImageDescription=  "), QStringLiteral("-Make=   "),
          QStringLiteral("-Model= "), QStringLiteral("-Copyright=  "), QStringLiteral("-DocumentName=   "),
          QStringLiteral("-HostComputer= "), QStringLiteral("-PageName=  "), QStringLiteral("-LensModel=   "),
          QStringLiteral("-GPSMapDatum=  "), QStringLiteral("-IPTC:By-line=   "),
          QStringLiteral("-IPTC:Caption-Abstract=  ")}},
    };
    QStringList sources;
    for (const auto& [stem, fields] : sets) {
        QStringList made;
        ASSERT_TRUE(textSources(in, fields, stem, &made)) << stem.toStdString();
        sources << made;
    }
    const auto read = savedByTextWriters(in, out, sources);
    QStringList files;
    for (const auto& [key, file] : read)
        files << file;
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-charset"),
                                 QStringLiteral("exif=UTF8"), QStringLiteral("-charset"), QStringLiteral("iptc=UTF8")});
    for (const QString& source : sources) {
        const QJsonObject& original = readings.at(in + QLatin1Char('/') + source);
        const bool blanks = source.startsWith(QLatin1String("blanks"));
        const bool webpSource = source.endsWith(QLatin1String(".webp"));
        // The fields written, as exiftool reads them in the source, where
        // it keeps what it was asked to write (it reads Make, Model, Artist
        // and Copyright of blanks alone as empty texts, texts all the same;
        // it writes no IPTC into a WebP).
        QStringList written;
        for (const QString& argument : sets[blanks ? 1 : 0].second) {
            const QString tag = argument.mid(1, argument.indexOf(QLatin1Char('=')) - 1).section(QLatin1Char(':'), -1);
            const QString group = tag == QLatin1String("LensModel")                    ? QStringLiteral("ExifIFD")
                                  : tag == QLatin1String("GPSMapDatum")                ? QStringLiteral("GPS")
                                  : argument.startsWith(QLatin1String("-IPTC:")) ? QStringLiteral("IPTC")
                                                                                 : QStringLiteral("IFD0");
            if (group == QLatin1String("IPTC") && webpSource)
                continue;
            written << group + QLatin1Char(':') + tag;
            EXPECT_TRUE(original.contains(written.back()))
                << source.toStdString() << " " << written.back().toStdString();
        }
        EXPECT_EQ(original.value(QStringLiteral("IFD0:DocumentName")).toString().toStdString(),
                  blanks ? "   " : " a document ")
            << source.toStdString();
        for (const std::string& w : kTextWriters) {
            SCOPED_TRACE((source + QStringLiteral(" to .") + QString::fromStdString(w)).toStdString());
            const QJsonObject& r = readings.at(read.at({source, w}));
            for (auto it = original.begin(); it != original.end(); ++it) {
                if (!written.contains(it.key()))
                    continue;
                SCOPED_TRACE(it.key().toStdString());
                if (w == "webp" && it.key().startsWith(QLatin1String("IPTC:"))) {
                    EXPECT_FALSE(r.contains(it.key()));
                    continue;
                }
                EXPECT_EQ(jsonOf(r.value(it.key())), jsonOf(it.value()));
            }
        }
    }
}

// Every kind of GPS field (the version's and the altitude reference's
// bytes, texts, rationals, a SHORT, undefined bytes), as exiftool writes
// them into a JPEG, a TIFF, a PSD and a WebP, through every writer of EXIF
// (the native save read back through its PSD save): each comes back as
// exiftool reads it in the source, by its number, and Pillow finds the
// WebP saves' GPS directory. Before, the WebP save
// wrote no GPS directory (and said so), and a WebP's GPSAltitudeRef of 1
// went out of every save as the byte of the digit "1" (49).
TEST(MetadataTable, EveryKindOfGpsFieldComesBackFromEveryWriterOfExif)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    const Folders folders;
    ASSERT_TRUE(folders.made());
    const QString &in = folders.in, &out = folders.out;
    const std::vector<const char*> extensions = {"jpg", "tif", "psd", "webp"};
    ASSERT_TRUE(plainSources(in, QStringLiteral("gps"), extensions));
    const QStringList fields = {
        QStringLiteral("-GPSVersionID=2.3.0.0"),     QStringLiteral("-GPSLatitudeRef=S"),
        QStringLiteral("-GPSLatitude=33.8675"),      QStringLiteral("-GPSLongitudeRef=W"),
        QStringLiteral("-GPSLongitude=70.6875"),     QStringLiteral("-GPSAltitudeRef#=1"),
        QStringLiteral("-GPSAltitude=35.5"),         QStringLiteral("-GPSTimeStamp=11:03:20"),
        QStringLiteral("-GPSDateStamp=2009:07:21"),  QStringLiteral("-GPSSatellites=7"),
        QStringLiteral("-GPSStatus#=A"),             QStringLiteral("-GPSMeasureMode=3"),
        QStringLiteral("-GPSDOP=1.5"),               QStringLiteral("-GPSSpeedRef#=K"),
        QStringLiteral("-GPSSpeed=12.5"),            QStringLiteral("-GPSImgDirectionRef=T"),
        QStringLiteral("-GPSImgDirection=270.25"),   QStringLiteral("-GPSMapDatum=WGS-84"),
        QStringLiteral("-GPSProcessingMethod=GPS"),  QStringLiteral("-GPSDifferential#=1"),
        QStringLiteral("-GPSHPositioningError=2.5"),
    };
    QStringList sources;
    for (const char* e : extensions) {
        sources << QStringLiteral("gps.") + QLatin1String(e);
        ASSERT_TRUE(exiftoolWrites(in + QLatin1Char('/') + sources.back(), QStringList{QStringLiteral("-m")} + fields));
    }
    const Saves s = savedWell(in, out, sources);
    QStringList files = filesRead(s);
    for (const QString& source : sources)
        files << in + QLatin1Char('/') + source;
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-G1"), QStringLiteral("-a"), QStringLiteral("-n")});
    for (const QString& source : sources) {
        const QJsonObject& original = readings.at(in + QLatin1Char('/') + source);
        int held = 0;
        for (auto it = original.begin(); it != original.end(); ++it)
            held += it.key().startsWith(QLatin1String("GPS:"));
        ASSERT_EQ(held, int(fields.size())) << source.toStdString() << " holds every field";
        EXPECT_EQ(original.value(QStringLiteral("GPS:GPSAltitudeRef")).toInt(), 1) << source.toStdString();
        for (const std::string& w : kExifWriters) {
            const QString saved = QStringLiteral("%1/%2.%3").arg(out, source, QString::fromStdString(w));
            const QJsonObject& r = readings.at(s.read.at(saved));
            for (const QString& key : original.keys()) {
                if (key.startsWith(QLatin1String("GPS:"))) {
                    EXPECT_EQ(jsonOf(r.value(key)), jsonOf(original.value(key)))
                        << key.toStdString() << " of " << source.toStdString() << " through ." << w;
                }
            }
            EXPECT_FALSE(toldNotKept(s.words.at(saved), "GPS")) << s.words.at(saved).toStdString();
        }
    }
    // Pillow finds the WebP saves' GPS directory where the first directory
    // points at it: the latitude's reference, the altitude's reference byte
    // and the altitude, the datum.
    if (Pelor::Test::Tiff::python().isEmpty())
        return;
    QStringList webps;
    for (const QString& source : sources)
        webps << QStringLiteral("%1/%2.webp").arg(out, source);
    QByteArray lines;
    ASSERT_TRUE(Pelor::Test::Tiff::runPython(
        QStringLiteral("import sys, json\n"
                       "from PIL import Image\n"
                       "for p in sys.argv[1:]:\n"
                       "    g = Image.open(p).getexif().get_ifd(0x8825)\n"
                       "    print(json.dumps([g.get(1), g.get(5, b'?')[0], float(g.get(6, 0)), g.get(18)]))\n"),
        webps, &lines));
    const QList<QByteArray> got = lines.trimmed().split('\n');
    ASSERT_EQ(got.size(), webps.size()) << lines.toStdString();
    for (int k = 0; k < got.size(); ++k)
        EXPECT_EQ(got[k].trimmed().toStdString(), R"(["S", 1, 35.5, "WGS-84"])") << webps[k].toStdString();
}

} // namespace MetadataTableTestFile

namespace MetadataTableTestFile {

// Every Orientation 1 to 8 from every place a file holds it, as exiftool
// reads it: the EXIF of a JPEG, a TIFF (tag 274), a PSD (resource 1058), a
// WebP (its EXIF chunk) and a PNG (eXIf), the XMP tiff:Orientation alone,
// and both disagreeing (the XMP one the next value), each written by
// exiftool into a picture Pillow (ImageMagick for the PSD) made. Each is
// converted to a TIFF, whose stored pixels (tifffile's, which no orientation
// turns) and Orientation tell what the reader did, judged against exiftool's
// reading of the source and what the program does by its documents: the
// EXIF field wins where both are there; the XMP one counts for a JPEG, a
// TIFF and a PSD alone, as ImageMagick's -auto-orient takes it (not a PNG's
// or a WebP's); the JPEG and TIFF readers turn the pixels upright (the save
// then says 1), the PSD, WebP and PNG readers keep them as stored with the
// turn as their orientation, which the TIFF save writes.
TEST(MetadataTable, EveryOrientationFromEveryPlaceIsReadAsExiftoolReadsIt)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !Pelor::Test::Psd::haveMagick())
        GTEST_SKIP() << "python3 with Pillow, exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    const QString make = QStringLiteral(R"py(
import subprocess
from PIL import Image
out = sys.argv[1]
image = Image.new("RGB", (6, 4))
image.putdata([(40 * x, 60 * y, 0 if x < 3 else 255) for y in range(4) for x in range(6)])
image.save("%s/plain.tif" % out)
for format in ("jpg", "tif", "psd", "webp", "png"):
    for place in ("exif", "xmp", "both"):
        paths = ["%s/%s%d.%s" % (out, place, n, format) for n in range(1, 9)]
        for path in paths:
            if format == "psd":
                subprocess.run(["convert", "%s/plain.tif" % out, "PSD:" + path], check=True, capture_output=True,
                               timeout=60)
            else:
                image.save(path, **{"jpg": {"quality": 100, "subsampling": 0}, "webp": {"lossless": True}}.get(format, {}))
        for n, path in zip(range(1, 9), paths):
            tags = (["-EXIF:Orientation=%d" % n] if place != "xmp" else []) + \
                   (["-XMP-tiff:Orientation=%d" % (n if place == "xmp" else n % 8 + 1)] if place != "exif" else [])
            subprocess.run(["exiftool", "-q", "-m", "-overwrite_original", "-n"] + tags + [path], check=True,
                           capture_output=True, timeout=60)
)py");
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(make, {dir.path()}));
    std::vector<Job> jobs;
    QStringList files;
    for (const char* format : {"jpg", "tif", "psd", "webp", "png"})
        for (const char* place : {"exif", "xmp", "both"})
            for (int n = 1; n <= 8; ++n) {
                const QString in =
                    dir.filePath(QStringLiteral("%1%2.%3").arg(QLatin1String(place)).arg(n).arg(QLatin1String(format)));
                jobs.push_back({in, in + QStringLiteral(".tif")});
                files << in << jobs.back().out;
            }
    runAll(jobs);
    // The turn that takes the stored picture to each save's stored pixels.
    const QString judge = QStringLiteral(R"py(
import json, tifffile
from PIL import Image
stored = Image.open(sys.argv[1]).convert("RGB")
turns = {1: None, 2: Image.FLIP_LEFT_RIGHT, 3: Image.ROTATE_180, 4: Image.FLIP_TOP_BOTTOM, 5: Image.TRANSPOSE,
         6: Image.ROTATE_270, 7: Image.TRANSVERSE, 8: Image.ROTATE_90}
found = {}
for path in sys.argv[2:]:
    a = tifffile.imread(path)[..., :3].astype(np.float64)
    fits = []
    for n, method in turns.items():
        b = np.asarray(stored if method is None else stored.transpose(method), dtype=np.float64)
        if b.shape == a.shape:
            fits.append((float(np.abs(a - b).mean()), n))
    best = min(fits)
    found[path] = best[1] if best[0] < 4 else 0
print(json.dumps(found))
)py");
    QStringList saves{dir.filePath(QStringLiteral("plain.tif"))};
    for (const Job& job : jobs)
        saves << job.out;
    QByteArray output;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(judge, saves, &output));
    const QJsonObject turned = QJsonDocument::fromJson(output).object();
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.in.section(QLatin1Char('/'), -1).toStdString());
        EXPECT_EQ(job.code, 0) << job.errors.toStdString();
        const QJsonObject& source = readings.at(job.in);
        const int exif = source.value(QStringLiteral("IFD0:Orientation")).toInt();
        const int xmp = source.value(QStringLiteral("XMP-tiff:Orientation")).toInt();
        const QString format = job.in.section(QLatin1Char('.'), -1);
        ASSERT_TRUE(exif || xmp) << "exiftool reads the orientation written";
        const bool xmpCounts = format == QLatin1String("jpg") || format == QLatin1String("tif") ||
                               format == QLatin1String("psd");
        const int turn = exif ? exif : xmpCounts ? xmp : 1;
        const bool turnsPixels = format == QLatin1String("jpg") || format == QLatin1String("tif");
        const int saved = readings.at(job.out).value(QStringLiteral("IFD0:Orientation")).toInt(1);
        EXPECT_EQ(turned.value(job.out).toInt(), turnsPixels ? turn : 1) << "exiftool: EXIF " << exif << ", XMP " << xmp;
        EXPECT_EQ(saved, turnsPixels ? 1 : turn) << "exiftool: EXIF " << exif << ", XMP " << xmp;
    }
}

// A picture whose only orientation is its XMP tiff:Orientation (3, 6 and
// 8, as exiftool writes it, as an attribute and as an element), of every
// reader of a format that carries XMP and an EXIF orientation: ImageMagick's
// -auto-orient turns a JPEG, a TIFF, a PSD and a PSB by it, and so do their
// readers (the JPEG and TIFF readers turn the pixels upright, the PSD
// reader keeps them as stored with the turn as their orientation); it
// turns no PNG (iTXt "XML:com.adobe.xmp") or WebP (its XMP chunk), nor do
// their readers. Every save (JPEG, TIFF, WebP, PSD, PSB, PNG and the native
// save, read back through its PSD save) shows as ImageMagick shows the
// source, none keeps the XMP property, and its EXIF Orientation is the turn
// its pixels still need (1 or none where they are upright); ImageMagick
// reads no WebP's or PSD's EXIF Orientation, so those saves are shown by
// -auto-orient with the field exiftool reads set (-orient). The PNG save of
// a PSD shows the pixels as stored and says so, as with an EXIF
// Orientation. Before, the JPEG reader read such a picture as stored, and
// then the TIFF and PSD readers: every save showed it unturned.
TEST(MetadataTable, APictureTurnedByItsXmpOrientationAloneShowsAsImageMagickShowsItThroughEveryWriter)
{
    if (!Pelor::Test::Psd::havePsdTools() || !haveTool("exiftool") || !Pelor::Test::Psd::haveMagick())
        GTEST_SKIP() << "python3 with Pillow, exiftool and ImageMagick are needed";
    QTemporaryDir dir;
    // A picture unlike itself under every turn, in every format; its XMP
    // orientation as exiftool writes it, and as an element in a packet of
    // its own. ImageMagick writes the PSD and the PSB.
    const QString make = QStringLiteral(R"py(
import subprocess
from PIL import Image
out = sys.argv[1]
image = Image.new("RGB", (32, 16))
image.putdata([(8 * x, 16 * y, 0 if x < 16 else 255) for y in range(16) for x in range(32)])
image.save("%s/plain.tif" % out)
def picture(path):
    if path.endswith(".psd") or path.endswith(".psb"):
        subprocess.run(["convert", "%s/plain.tif" % out, path[-3:].upper() + ":" + path], check=True,
                       capture_output=True, timeout=60)
    else:
        image.save(path, **({"quality": 95} if path.endswith((".jpg", ".webp")) else {}))
for format in ("jpg", "tif", "psd", "psb", "png", "webp"):
    for n in (3, 6, 8):
        path = "%s/a%d.%s" % (out, n, format)
        picture(path)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-n", "-XMP-tiff:Orientation=%d" % n, path],
                       check=True, capture_output=True, timeout=60)
        packet = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
                  '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" '
                  'xmlns:tiff="http://ns.adobe.com/tiff/1.0/"><tiff:Orientation>%d</tiff:Orientation>'
                  '</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end="w"?>' % n).encode()
        with open("%s/e%d.xmp" % (out, n), "wb") as f:
            f.write(packet)
        path = "%s/e%d.%s" % (out, n, format)
        picture(path)
        subprocess.run(["exiftool", "-q", "-overwrite_original", "-XMP<=%s/e%d.xmp" % (out, n), path],
                       check=True, capture_output=True, timeout=60)
)py");
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(make, {dir.path()}));
    const std::vector<std::string> formats = {"jpg", "tif", "psd", "psb", "png", "webp"};
    const std::vector<std::string> writers = {"jpg", "tif", "webp", "psd", "psb", "png", "pelor"};
    std::vector<Job> jobs, again;
    QStringList sources;
    for (const std::string& format : formats)
        for (const char* kind : {"a", "e"})
            for (int n : {3, 6, 8}) {
                const QString in = dir.filePath(
                    QStringLiteral("%1%2.%3").arg(QLatin1String(kind)).arg(n).arg(QString::fromStdString(format)));
                sources << in;
                for (const std::string& w : writers)
                    jobs.push_back({in, in + QLatin1Char('.') + QString::fromStdString(w)});
            }
    runAll(jobs);
    std::map<QString, QByteArray> words;
    for (const Job& job : jobs) {
        EXPECT_EQ(job.code, 0) << job.out.toStdString() << ": " << job.errors.toStdString();
        words[job.out] = job.errors;
        if (job.out.endsWith(QLatin1String(".pelor")))
            again.push_back({job.out, job.out + QStringLiteral(".psd")});
    }
    runAll(again);
    const auto readOf = [](const QString& out) {
        return out.endsWith(QLatin1String(".pelor")) ? out + QStringLiteral(".psd") : out;
    };
    QStringList files;
    for (const Job& job : jobs)
        files << readOf(job.out);
    const std::map<QString, QJsonObject> readings =
        exiftoolReadings(files + sources, {QStringLiteral("-n"), QStringLiteral("-G1"), QStringLiteral("-a")});
    const auto exifOrientation = [&](const QString& file) {
        return readings.at(file).value(QStringLiteral("IFD0:Orientation")).toInt(1);
    };
    // ImageMagick's -auto-orient of each source and save (a save ImageMagick
    // reads no EXIF Orientation of with exiftool's set), and the source as
    // stored, decoded by Pillow: their sizes and the mean differences from
    // the source's, per sample.
    const QString judge = QStringLiteral(R"py(
import json, subprocess
from concurrent.futures import ThreadPoolExecutor
from PIL import Image
names = ["TopLeft", "TopRight", "BottomRight", "BottomLeft", "LeftTop", "RightTop", "RightBottom", "LeftBottom"]
def shown(path, field, turn=True):
    png = path + (".shown.png" if turn else ".stored.png")
    orient = ["-orient", names[field - 1]] if field else []
    subprocess.run(["convert", path + ("[0]" if path.endswith((".psd", ".psb")) else "")] + orient +
                   (["-auto-orient"] if turn else []) + ["-flatten", png], check=True, capture_output=True, timeout=60)
    return np.asarray(Image.open(png).convert("RGB"), dtype=np.float64)
rows = [pair.split("\t") for pair in sys.argv[1:]]
def difference(a, b):
    return float(np.abs(a - b).mean()) if a.shape == b.shape else None
with ThreadPoolExecutor(4) as pool:
    sources = sorted({r[0] for r in rows})
    shownSources = dict(zip(sources, pool.map(lambda s: shown(s, 0), sources)))
    storedSources = dict(zip(sources, pool.map(lambda s: shown(s, 0, False), sources)))
    saves = list(pool.map(lambda r: shown(r[1], int(r[2])), rows))
found = {}
for (source, save, field), b in zip(rows, saves):
    a = shownSources[source]
    found[save] = {"source": list(a.shape[:2]), "save": list(b.shape[:2]), "difference": difference(a, b),
                   "storedDifference": difference(storedSources[source], b)}
print(json.dumps(found))
)py");
    QStringList pairs;
    for (const Job& job : jobs) {
        const QString save = readOf(job.out);
        const bool magickReadsExif = save.endsWith(QLatin1String(".jpg")) || save.endsWith(QLatin1String(".tif"));
        pairs << job.in + QLatin1Char('\t') + save + QLatin1Char('\t') +
                     QString::number(magickReadsExif ? 0 : exifOrientation(save));
    }
    QByteArray output;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(judge, pairs, &output));
    const QJsonObject judged = QJsonDocument::fromJson(output).object();
    constexpr double kAlike = 8.0;
    const auto alike = [&](const QJsonValue& difference) {
        return difference.isDouble() && difference.toDouble() < kAlike;
    };
    const auto sourceFormat = [](const QString& in) { return in.section(QLatin1Char('.'), -1); };
    for (const QString& source : sources) {
        // The source's turn is its XMP's alone.
        const QJsonObject& r = readings.at(source);
        EXPECT_TRUE(r.value(QStringLiteral("IFD0:Orientation")).isUndefined()) << source.toStdString();
        EXPECT_GE(r.value(QStringLiteral("XMP-tiff:Orientation")).toInt(), 3) << source.toStdString();
    }
    for (const Job& job : jobs) {
        const QString save = readOf(job.out);
        SCOPED_TRACE(save.toStdString());
        const QJsonObject j = judged.value(save).toObject();
        const std::string line = QJsonDocument(j).toJson(QJsonDocument::Compact).toStdString();
        const QString format = sourceFormat(job.in);
        const bool magickTurns = format != QLatin1String("png") && format != QLatin1String("webp");
        const bool keptAsStored = format == QLatin1String("psd") || format == QLatin1String("psb");
        const int n = job.in.section(QLatin1Char('.'), -2, -2).right(1).toInt();
        const bool turned = magickTurns && n != 3;
        EXPECT_EQ(j.value(QStringLiteral("source")).toArray(), turned ? QJsonArray({32, 16}) : QJsonArray({16, 32}))
            << "ImageMagick turns the source by its XMP alone where it reads the format's so: " << line;
        const QJsonObject& r = readings.at(save);
        EXPECT_TRUE(r.value(QStringLiteral("XMP-tiff:Orientation")).isUndefined()) << line;
        if (keptAsStored && job.out.endsWith(QLatin1String(".png"))) {
            // The PNG writer writes no EXIF: the pixels show as stored, told.
            EXPECT_TRUE(alike(j.value(QStringLiteral("storedDifference")))) << line;
            EXPECT_TRUE(toldNotKept(words[job.out], "Orientation")) << words[job.out].toStdString();
            continue;
        }
        // The save shows as the source shows, within a few levels of a lossy
        // save (a JPEG's, a WebP's): a turn or a mirror is tens away.
        EXPECT_TRUE(alike(j.value(QStringLiteral("difference")))) << line;
        EXPECT_EQ(exifOrientation(save), keptAsStored ? n : 1) << line;
        EXPECT_FALSE(toldNotKept(words[job.out], "Orientation")) << words[job.out].toStdString();
    }
}

} // namespace MetadataTableTestFile
