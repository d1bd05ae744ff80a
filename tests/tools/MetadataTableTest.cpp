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

#include "tests/common/SourceTree.h"
#include "tests/common/TestSupport.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"
#include "tests/tools/ResaveRoundTrip.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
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
        // The first directory's other texts: only the PSD writer, which
        // copies the directory it read, keeps them.
        {"IFD0:DocumentName", "DocumentName", "DocumentName", Rule::Exif, {"jpg", "tif", "psd"}, {"psd"}},
        {"IFD0:HostComputer", "HostComputer", "HostComputer", Rule::Exif, {"jpg", "tif", "psd"}, {"psd"}},
        {"ExifIFD:LensModel", "LensModel", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"ExifIFD:OwnerName", "CameraOwnerName", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "webp", "psd"}, kExifWriters},
        {"ExifIFD:UserComment", "UserComment", "EXIF directory fields", Rule::Exif, {"jpg", "tif", "psd"}, kExifWriters},
        {"GPS:GPSMapDatum", "GPSMapDatum", "GPS fields", Rule::Exif, {"jpg", "tif", "psd"}, kDirectoryWriters},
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

void runAll(std::vector<Job>& jobs)
{
    constexpr size_t kAtOnce = 4;
    for (size_t start = 0; start < jobs.size(); start += kAtOnce) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (size_t k = start; k < std::min(jobs.size(), start + kAtOnce); ++k) {
            running.push_back(std::make_unique<QProcess>());
            running.back()->start(QStringLiteral(PELOR_CONVERT), {jobs[k].in, jobs[k].out});
        }
        for (size_t k = start; k < std::min(jobs.size(), start + kAtOnce); ++k) {
            QProcess& p = *running[k - start];
            if (p.waitForStarted(10000) && p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
                jobs[k].code = p.exitCode();
            jobs[k].errors = p.readAllStandardError();
        }
    }
}

// exiftool's readings of the files, by path: binary values and texts that
// are no UTF-8 as "base64:..." (so that a byte that is no character shows
// as such).
std::map<QString, QJsonObject> exiftoolReadings(const QStringList& files)
{
    QByteArray output;
    runTool(QStringLiteral("exiftool"),
            QStringList{QStringLiteral("-json"), QStringLiteral("-b"), QStringLiteral("-G1"), QStringLiteral("-a")} +
                files,
            &output, nullptr, 120000);
    std::map<QString, QJsonObject> readings;
    for (const QJsonValue& v : QJsonDocument::fromJson(output).array())
        readings[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();
    return readings;
}

// A reading's text: a list's first item.
QString textOf(const QJsonValue& value)
{
    return value.isArray() ? value.toArray().first().toString() : value.toString();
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

} // namespace MetadataTableTestFile
