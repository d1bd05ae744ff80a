// A file's own text, read by its format's rules and written valid in every
// writer, through canvora-convert run as users run it (with the locale
// codec it installs): a PSD layer's Pascal name is Mac Roman, as psd-tools
// reads it, and the save gives it a valid Unicode name with the Pascal
// bytes kept (a byte that is no UTF-8 was saved as an unpaired surrogate);
// an EXIF or TIFF ASCII field (Artist, Make, Copyright) is UTF-8 where it
// is UTF-8, else Windows-1252, and the JPEG, WebP, TIFF and PSD saves all
// hold that one text in UTF-8, as exiftool reads it (the WebP save wrote
// "J?rgen" and the JPEG save "J\xef\xbf\xbdrgen" for a Latin-1 "J\xfcrgen";
// a Make that was no UTF-8 was U+FFFD in every save).

#include "tests/common/SourceTree.h"
#include "tests/fileformat/psd/PsdTestSupport.h"
#include "tests/tools/ConvertTestSupport.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <utility>
#include <vector>

namespace StoredTextTestFile {

using namespace Pelor::Test::Convert;
using Pelor::Test::Tiff::haveTool;
using Pelor::Test::Tiff::runTool;

QByteArray fixture(const char* name)
{
    QFile file(QString::fromStdString(Pelor::Test::sourceFile(std::string("tests/data/faults/") + name).string()));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The fixture with its one text replaced by other bytes of the same length.
QString patched(const QTemporaryDir& dir, const char* name, const QByteArray& text, const QByteArray& by,
                const char* as)
{
    QByteArray bytes = fixture(name);
    const int at = bytes.indexOf(text);
    EXPECT_GE(at, 0);
    EXPECT_EQ(by.size(), text.size());
    bytes.replace(at, text.size(), by);
    const QString path = dir.filePath(QString::fromLatin1(as));
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size());
    return path;
}

struct ByteKind {
    const char* kind;
    QByteArray bytes;
};

TEST(StoredText, APascalNameIsMacRomanAndSavesAsAValidUnicodeNameBesideItsBytes)
{
    if (!Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "psd-tools is needed";
    const QByteArray read("Ebene \xe9");
    const ByteKind kinds[] = {
        {"Latin-1", QByteArray("Ebene \xe9")},       {"Windows-1252", QByteArray("Ebene \x80")},
        {"Mac Roman", QByteArray("Ebene \x8e")},     {"valid UTF-8", QByteArray("Eben\xc3\xa9!")},
        {"invalid UTF-8", QByteArray("Ebene\xc3(")},
    };
    // psd-tools' readings: the record's Pascal bytes, its Unicode name (as
    // UTF-16, which fails on an unpaired surrogate), and the source's
    // Pascal name as psd-tools decodes it.
    const QString code = QStringLiteral(
        "from psd_tools.constants import Tag\n"
        "def record(path):\n"
        "    return psd_tools.PSDImage.open(path)._record.layer_and_mask_information.layer_info.layer_records[0]\n"
        "saved = record(sys.argv[2])\n"
        "print(saved.name.encode('mac_roman').hex())\n"
        "print(saved.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME).encode('utf-16-be').hex())\n"
        "print(record(sys.argv[1]).name.encode('utf-16-be').hex())\n");
    QTemporaryDir dir;
    for (const ByteKind& k : kinds) {
        SCOPED_TRACE(k.kind);
        const QString in = patched(dir, "pascal_latin1.psd", read, k.bytes, "in.psd");
        const QString out = dir.filePath(QStringLiteral("out.psd"));
        const ConvertRun run = convertWith({in, out});
        ASSERT_EQ(run.code, 0) << run.errors.toStdString();
        QByteArray lines;
        ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(code, {in, out}, &lines));
        const QList<QByteArray> got = lines.trimmed().split('\n');
        ASSERT_EQ(got.size(), 3) << lines.toStdString();
        EXPECT_EQ(got[0], k.bytes.toHex()) << "the Pascal name as read";
        EXPECT_EQ(got[1], got[2]) << "the Unicode name is the Pascal name as Mac Roman";
    }
}

// exiftool's reading of each of the file's EXIF fields as its bytes (-b),
// field by field in one exiftool (each read its own command, joined by
// -execute, as separate runs read them); empty when exiftool fails.
std::vector<QByteArray> exiftoolFields(const QString& path, const char* const (&fields)[3])
{
    // What exiftool prints after each command's value (-echo3 adds the line's end).
    const QString mark = QStringLiteral("--- the field ends here ---");
    QStringList args;
    for (const char* field : fields) {
        if (!args.isEmpty())
            args << QStringLiteral("-execute");
        args << QStringLiteral("-b") << QStringLiteral("-EXIF:%1").arg(QLatin1String(field)) << path
             << QStringLiteral("-echo3") << mark;
    }
    QByteArray output;
    if (!runTool(QStringLiteral("exiftool"), args, &output))
        return {};
    const QByteArray end = mark.toLatin1() + '\n';
    std::vector<QByteArray> texts;
    for (int at = 0; at < output.size();) {
        const int next = output.indexOf(end, at);
        if (next < 0)
            return {};
        texts.push_back(output.mid(at, next - at));
        at = next + end.size();
    }
    return texts;
}

TEST(StoredText, AnAsciiFieldIsOneValidTextInEveryWriter)
{
    if (!haveTool("exiftool"))
        GTEST_SKIP() << "exiftool is needed";
    const QByteArray read("J\xfcrgen M\xfcller");
    struct Case {
        ByteKind source;
        QByteArray text; // UTF-8
    };
    const Case cases[] = {
        {{"Latin-1", QByteArray("J\xfcrgen M\xfcller")}, QByteArray("J\xc3\xbcrgen M\xc3\xbcller")},
        {{"Windows-1252", QByteArray("\x93J\xfcrgen\x94 M\xfcll")},
         QByteArray("\xe2\x80\x9cJ\xc3\xbcrgen\xe2\x80\x9d M\xc3\xbcll")},
        // Told apart from Windows-1252 by no rule: read as that.
        {{"Mac Roman", QByteArray("J\x9frgen M\x9fller")}, QByteArray("J\xc5\xb8rgen M\xc5\xb8ller")},
        {{"valid UTF-8", QByteArray("J\xc3\xbcrgen M\xc3\xbcl.")}, QByteArray("J\xc3\xbcrgen M\xc3\xbcl.")},
        {{"invalid UTF-8", QByteArray("J\xc3(gen M\xfcller")}, QByteArray("J\xc3\x83(gen M\xc3\xbcller")},
    };
    QTemporaryDir dir;
    const QString bytesFile = dir.filePath(QStringLiteral("bytes"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source.kind);
        const QString in = patched(dir, "artist_latin1.tif", read, c.source.bytes, "in.tif");
        // Make and Copyright hold the same bytes (exiftool writes a file's
        // bytes as they are).
        QFile bytes(bytesFile);
        ASSERT_TRUE(bytes.open(QIODevice::WriteOnly) && bytes.write(c.source.bytes) == c.source.bytes.size());
        bytes.close();
        ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                            {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-Make<=") + bytesFile, QStringLiteral("-Copyright<=") + bytesFile, in}));
        for (const char* extension : {"jpg", "webp", "tif", "psd"}) {
            SCOPED_TRACE(extension);
            const QString out = dir.filePath(QStringLiteral("out.%1").arg(QLatin1String(extension)));
            const ConvertRun run = convertWith({in, out});
            ASSERT_EQ(run.code, 0) << run.errors.toStdString();
            const char* const fields[] = {"Artist", "Make", "Copyright"};
            const std::vector<QByteArray> texts = exiftoolFields(out, fields);
            ASSERT_EQ(texts.size(), std::size(fields));
            for (size_t k = 0; k < texts.size(); ++k)
                EXPECT_EQ(texts[k], c.text) << fields[k];
        }
    }
}

// The EXIF UserComment of each character code, its UTF-16 units in either
// order in a file of either order (with or without a byte-order mark), and
// the Copyright's photographer's and editor's texts, in TIFFs (the tag
// directory reader) and WebPs (the EXIF block reader) of both orders: each
// save (JPEG, WebP, TIFF, PSD) holds what exiftool reads in the source,
// and exiftool reads in the source the text each row was made of. Before,
// units in the other order were read in the file's, their lone surrogates
// saved as U+FFFD, a WebP's units carried into a block of the other order,
// and the editor's copyright was lost (an editor's alone became the
// photographer's).
TEST(StoredText, EveryUserCommentAndBothCopyrightsReadInEverySaveAsExiftoolReadsThem)
{
    if (!haveTool("exiftool") || !Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "exiftool and Pillow are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Each row's sources: its text in a TIFF and a WebP of the row's order;
    // printed: the rows' names and texts.
    const QString script = QStringLiteral(R"py(
import json, os
sys.path.insert(0, sys.argv[2])
from metadata_sources import ASCII, UNDEFINED, picture, tag_block, webp_with
latin, mixed, cjk = "Gr\u00fc\u00dfe \u65e5\u672c", "Gr\u00fc\u00dfe \u65e5\u672c \U0001F600", "\u65e5\u672c\u8a9e"
one, two, editor = (b"Photographer (c)\0", "Photographer (c)"), (b"Photographer (c)\0Editor (c)\0",
    "Photographer (c)\nEditor (c)"), (b" \0Editor only\0", "\nEditor only")
rows = []
for order in "<>":
    own, other = ("utf-16-le", "utf-16-be") if order == "<" else ("utf-16-be", "utf-16-le")
    mark = b"\xfe\xff" if other == "utf-16-be" else b"\xff\xfe"
    name = "little-endian" if order == "<" else "big-endian"
    rows += [
        ("ASCII in a " + name + " file", order, b"ASCII\0\0\0Hello world", "Hello world", one),
        ("UNICODE in a " + name + " file's order", order, b"UNICODE\0" + mixed.encode(own), mixed, two),
        ("UNICODE in the other order in a " + name + " file", order, b"UNICODE\0" + latin.encode(other), latin,
         editor),
        ("UNICODE in the other order after its mark in a " + name + " file", order,
         b"UNICODE\0" + mark + cjk.encode(other), cjk, two),
        ("UNICODE of CJK in a " + name + " file's order", order, b"UNICODE\0" + cjk.encode(own), cjk, editor),
    ]
image = picture()
pixels = image.tobytes()
out = []
for k, (what, order, comment, text, (copyright, copyright_text)) in enumerate(rows):
    def pack(fmt, *v):
        return struct.pack(order + fmt, *v)
    ifd0 = [(33432, ASCII, len(copyright), copyright)]
    exif = [(37510, UNDEFINED, len(comment), comment)]
    layout = [(256, 3, 1, pack("H", 16)), (257, 3, 1, pack("H", 12)), (258, 3, 3, pack("HHH", 8, 8, 8)),
              (259, 3, 1, pack("H", 1)), (262, 3, 1, pack("H", 2)), (277, 3, 1, pack("H", 3)),
              (278, 3, 1, pack("H", 12))]
    with open(os.path.join(sys.argv[1], "%d.tif" % k), "wb") as f:
        f.write(tag_block([("ifd0", ifd0 + layout), ("exif", exif)], order, pixels))
    with open(os.path.join(sys.argv[1], "%d.webp" % k), "wb") as f:
        f.write(webp_with(image, tag_block([("ifd0", ifd0), ("exif", exif)], order)))
    out.append({"what": what, "comment": text, "copyright": copyright_text})
print(json.dumps(out))
)py");
    QByteArray printed;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(
        QStringLiteral("import struct\n") + script,
        {dir.path(), QString::fromStdString(Pelor::Test::sourceFile("tests/tools").string())}, &printed));
    const QJsonArray rows = QJsonDocument::fromJson(printed).array();
    ASSERT_EQ(rows.size(), 10);

    QStringList files;
    std::vector<std::pair<QString, int>> saves; // the save, its row
    for (int k = 0; k < rows.size(); ++k)
        for (const char* source : {"tif", "webp"}) {
            const QString in = dir.filePath(QStringLiteral("%1.%2").arg(k).arg(QLatin1String(source)));
            files << in;
            for (const char* extension : {"jpg", "webp", "tif", "psd"}) {
                const QString out = dir.filePath(
                    QStringLiteral("%1-%2.%3").arg(k).arg(QLatin1String(source), QLatin1String(extension)));
                const ConvertRun run = convertWith({in, out});
                ASSERT_EQ(run.code, 0) << run.errors.toStdString();
                files << out;
                saves.emplace_back(out, k);
            }
        }
    QByteArray output;
    ASSERT_TRUE(runTool(QStringLiteral("exiftool"),
                        QStringList{QStringLiteral("-json"), QStringLiteral("-UserComment"),
                                    QStringLiteral("-Copyright")} +
                            files,
                        &output, nullptr, 120000));
    std::map<QString, QJsonObject> read;
    for (const QJsonValue& v : QJsonDocument::fromJson(output).array())
        read[v.toObject().value(QStringLiteral("SourceFile")).toString()] = v.toObject();
    ASSERT_EQ(read.size(), size_t(files.size()));
    const auto expect = [&](const QString& file, int k) {
        const QJsonObject row = rows[k].toObject();
        SCOPED_TRACE(row.value(QStringLiteral("what")).toString().toStdString() + ": " + file.toStdString());
        for (const char* field : {"comment", "copyright"}) {
            const QString tag =
                qstrcmp(field, "comment") == 0 ? QStringLiteral("UserComment") : QStringLiteral("Copyright");
            EXPECT_EQ(read[file].value(tag).toString(), row.value(QLatin1String(field)).toString()) << field;
        }
    };
    for (int k = 0; k < rows.size(); ++k)
        for (const char* source : {"tif", "webp"})
            expect(dir.filePath(QStringLiteral("%1.%2").arg(k).arg(QLatin1String(source))), k);
    for (const auto& [save, k] : saves)
        expect(save, k);
}

} // namespace StoredTextTestFile

namespace StoredTextTestFile {

// An EXIF UserComment of UTF-16 units whose text begins with U+0000
// characters (its units in either order, the text past ASCII or ASCII
// alone), in a TIFF, a JPEG and a WebP of either byte order: every save
// (JPEG, TIFF, WebP, PSD, PSB, and the native save read back through its
// JPEG and its PSD saves) holds the comment's code and units as Pillow
// reads them in the source, in one order or the other. exiftool reads the
// text as empty, up to its first U+0000, in the source and every save
// alike. Before, the native save dropped the U+0000 characters (a stored
// text ends at its first), and a text of ASCII alone went out under the
// ASCII code, which ends at them.
TEST(StoredText, AUserCommentBeginningWithZeroUnitsKeepsItsUnitsInEverySave)
{
    if (!haveTool("exiftool") || !Pelor::Test::Psd::havePsdTools())
        GTEST_SKIP() << "exiftool and Pillow are needed";
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString make = QStringLiteral(R"py(
import json, os, struct, sys
sys.path.insert(0, sys.argv[2])
from metadata_sources import UNDEFINED, picture, segment, tag_block, jpeg_with, webp_with
image = picture()
out = []
for order in "<>":
    for k, text in enumerate(["\0\0Hi \u00e9", "\0\0\0Hi"]):
        comment = b"UNICODE\0" + text.encode("utf-16-le" if order == "<" else "utf-16-be")
        def pack(fmt, *v):
            return struct.pack(order + fmt, *v)
        layout = [(256, 3, 1, pack("H", 16)), (257, 3, 1, pack("H", 12)), (258, 3, 3, pack("HHH", 8, 8, 8)),
                  (259, 3, 1, pack("H", 1)), (262, 3, 1, pack("H", 2)), (277, 3, 1, pack("H", 3)),
                  (278, 3, 1, pack("H", 12))]
        exif = [("exif", [(37510, UNDEFINED, len(comment), comment)])]
        stem = os.path.join(sys.argv[1], "%s%d" % ("le" if order == "<" else "be", k))
        with open(stem + ".tif", "wb") as f:
            f.write(tag_block([("ifd0", layout)] + exif, order, image.tobytes()))
        with open(stem + ".jpg", "wb") as f:
            f.write(jpeg_with(image, segment(0xE1, b"Exif\0\0" + tag_block([("ifd0", [])] + exif, order))))
        with open(stem + ".webp", "wb") as f:
            f.write(webp_with(image, tag_block([("ifd0", [])] + exif, order)))
        for e in ("tif", "jpg", "webp"):
            out.append({"file": stem + "." + e, "text": text})
print(json.dumps(out))
)py");
    QByteArray printed;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(
        make, {dir.path(), QString::fromStdString(Pelor::Test::sourceFile("tests/tools").string())}, &printed));
    const QJsonArray sources = QJsonDocument::fromJson(printed).array();
    ASSERT_EQ(sources.size(), 12);

    // Each file read and the text its comment should hold.
    std::vector<std::pair<QString, QString>> judged;
    for (const QJsonValue& v : sources) {
        const QString in = v.toObject().value(QStringLiteral("file")).toString();
        const QString text = v.toObject().value(QStringLiteral("text")).toString();
        judged.emplace_back(in, text);
        for (const char* extension : {"jpg", "tif", "webp", "psd", "psb", "pelor"}) {
            const QString out = in + QLatin1Char('.') + QLatin1String(extension);
            const ConvertRun run = convertWith({in, out});
            ASSERT_EQ(run.code, 0) << out.toStdString() << ": " << run.errors.toStdString();
            if (qstrcmp(extension, "pelor") != 0) {
                judged.emplace_back(out, text);
                continue;
            }
            for (const char* again : {"jpg", "psd"}) {
                const QString back = out + QLatin1Char('.') + QLatin1String(again);
                const ConvertRun second = convertWith({out, back});
                ASSERT_EQ(second.code, 0) << back.toStdString() << ": " << second.errors.toStdString();
                judged.emplace_back(back, text);
            }
        }
    }
    // Pillow's reading of each file's UserComment (of a TIFF's own
    // directories, else of the EXIF block exiftool takes out), as hex.
    const QString read = QStringLiteral(R"py(
import json, subprocess, sys
from PIL import Image
found = {}
for path in sys.argv[1:]:
    if path.endswith(".tif"):
        exif = Image.open(path).getexif()
    else:
        block = subprocess.run(["exiftool", "-b", "-EXIF", path], capture_output=True).stdout
        exif = Image.Exif()
        if block:
            exif.load(block if block.startswith(b"Exif") else b"Exif\0\0" + block)
    found[path] = exif.get_ifd(0x8769).get(37510, b"").hex()
print(json.dumps(found))
)py");
    QStringList files;
    for (const auto& [file, text] : judged)
        files << file;
    QByteArray output;
    ASSERT_TRUE(Pelor::Test::Psd::runPsdPython(read, files, &output));
    const QJsonObject comments = QJsonDocument::fromJson(output).object();
    for (const auto& [file, text] : judged) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray bytes = QByteArray::fromHex(comments.value(file).toString().toLatin1());
        ASSERT_TRUE(bytes.startsWith(QByteArray("UNICODE\0", 8))) << bytes.toHex().toStdString();
        const QByteArray units = bytes.mid(8);
        QString little, big;
        for (int i = 0; i + 1 < units.size(); i += 2) {
            little.append(QChar(char16_t(uint8_t(units[i]) | uint8_t(units[i + 1]) << 8)));
            big.append(QChar(char16_t(uint8_t(units[i]) << 8 | uint8_t(units[i + 1]))));
        }
        EXPECT_TRUE(little == text || big == text) << units.toHex().toStdString();
    }
}

} // namespace StoredTextTestFile
