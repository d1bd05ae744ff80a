// WebP metadata: the "EXIF" and "XMP " chunks that Save writes from the
// document metadata (found by a RIFF chunk walk written here), the sections
// that LoadPlane and LoadMetaInfo make of them (the EXIF tags, the XMP
// packet cut to its x:xmpmeta element, standard fields taken from XMP by
// their namespaces in every form of the packet, the canvas size) and the
// missing-profile hint.

#include "fileformat/webp/FileFormatWebp.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/core/FileSaveOptionsWebp.h"
#include "tests/common/SourceTree.h"
#include "tests/common/TestApplication.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <webp/encode.h>

#include <map>

// Names of this file, apart from those of the files it is compiled with.
namespace WebpMetaDataTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using Pelor::ISize;
using Pelor::CMM::cProfile;
using Pelor::DataStorage::PixelPlane;
using Pelor::Document::MetaData;

// The chunks of a RIFF/WEBP file by identifier (the last of each kind).
std::map<QByteArray, QByteArray> riffChunks(const QByteArray& file)
{
    std::map<QByteArray, QByteArray> chunks;
    if (file.size() < 12 || file.left(4) != "RIFF" || file.mid(8, 4) != "WEBP")
        return chunks;
    for (qint64 at = 12; at + 8 <= file.size();) {
        const uint32_t size = qFromLittleEndian<uint32_t>(file.constData() + at + 4);
        chunks[file.mid(int(at), 4)] = file.mid(int(at) + 8, int(size));
        at += 8 + qint64(size) + (size & 1);
    }
    return chunks;
}

QByteArray save(const MetaData::ptr& md, bool usedExif)
{
    FileFormatWebp format;
    PixelPlane plane(Pelor::DataStorage::rgba8Format, ISize(5, 3));
    plane.channelForOverwrite(13)->fillRectMax(plane.rect());
    FileSaveOptionsPtr options =
        format.CreateSaveOptions(2, -1, plane.size(), unsigned(format.Capabilities()), 0, QString());
    auto* job = dynamic_cast<FileSaveOptionsWebp*>(options.get());
    job->SetUsedProfile(false);
    job->SetUsedExif(usedExif);
    job->m_lossless = true;
    format.SetPlaneForSave(options, plane, {}, md);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    job->m_device = &buffer;
    EXPECT_TRUE(format.Save(options, nullptr));
    return bytes;
}

QVariant value(const MetaData::ptr& md, const char* section, const char* name)
{
    const auto& s = md->GetSection(section);
    return s ? s->GetValue(name) : QVariant();
}

MetaData::ptr load(QByteArray bytes, bool full)
{
    QBuffer buffer(&bytes);
    FileFormatWebp format;
    MetaData::ptr md(new MetaData);
    if (full) {
        PixelPlane plane;
        cProfile::ptr_t profile;
        EXPECT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr));
    } else {
        EXPECT_TRUE(format.LoadMetaInfo(&buffer, md));
    }
    return md;
}

const QString kPacket = QStringLiteral(
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>"
    "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
    "<rdf:Description xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\""
    " xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
    "<tiff:Make>TiffMaker</tiff:Make><exif:Make>ExifMaker</exif:Make><tiff:Make>Later</tiff:Make>"
    "<dc:creator><rdf:Seq><rdf:li>Ann \u00e9</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
    "<exif:XResolution>300/2</exif:XResolution><tiff:Model></tiff:Model>"
    "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");

TEST(WebpMetaData, XmpPacketIsStoredCutAndGivesStandardFields)
{
    Pelor::Test::coreApplication();
    MetaData::ptr md(new MetaData);
    md->GetSectionRW("/XMP")->SetValue("XMLPacket", kPacket);
    const QByteArray file = save(md, true);
    const auto chunks = riffChunks(file);
    ASSERT_TRUE(chunks.count("XMP "));
    EXPECT_EQ(chunks.at("XMP "), kPacket.toUtf8());

    const int start = kPacket.indexOf(QLatin1String("<x:xmpmeta"));
    const QString end = QStringLiteral("</x:xmpmeta>");
    const QString cut = kPacket.mid(start, kPacket.indexOf(end) + end.size() - start);
    for (bool full : {true, false}) {
        SCOPED_TRACE(full ? "LoadPlane" : "LoadMetaInfo");
        const MetaData::ptr back = load(file, full);
        EXPECT_EQ(value(back, "/XMP", "XMLPacket").toString(), cut);
        // An exif: value is final; a later tiff: one does not replace it.
        EXPECT_EQ(value(back, "/STD", "Make").toString(), QStringLiteral("ExifMaker"));
        EXPECT_EQ(value(back, "/STD", "Author").toString(), QStringLiteral("Ann \u00e9"));
        EXPECT_EQ(value(back, "/STD", "XResolution").toString(), QStringLiteral("150"));
        EXPECT_FALSE(value(back, "/STD", "Model").isValid()); // empty values are passed over
        EXPECT_EQ(value(back, "/STD", "Width").toInt(), 5);
        EXPECT_EQ(value(back, "/STD", "Height").toInt(), 3);
        EXPECT_EQ(value(back, "/TMP/FileHints", "MissingProfile").toBool(), full);
    }
}

// The grammar an XMP packet's standard fields may be written in: each
// form gives the fields its plain form gives, and exiftool reads the same
// values from it. The forms: properties as elements; as attributes of the
// rdf:Description; under other prefixes, and in a default namespace;
// one rdf:Description for each namespace; values written with character
// and entity references, CDATA sections, comments and processing
// instructions between their parts; a language alternative whose
// "x-default" item is not the first, and a list and an alternative laid
// out over indented lines (the first read only the prefixes as written,
// elements alone, and the first piece of a value, and took the blanks
// before an array for the value).
TEST(WebpMetaData, EveryFormOfAnXmpPacketGivesTheSameStandardFields)
{
    Pelor::Test::coreApplication();
    const QString head = QStringLiteral(
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">");
    const QString tail = QStringLiteral("</rdf:RDF></x:xmpmeta>");
    const QString ns = QStringLiteral(" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\""
                                      " xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"");
    const auto alt = [](const QString& item) {
        return QStringLiteral("<rdf:Alt><rdf:li xml:lang=\"x-default\">") + item + QStringLiteral("</rdf:li></rdf:Alt>");
    };
    const QString plain =
        head + QStringLiteral("<rdf:Description rdf:about=\"\"") + ns + QStringLiteral(">") +
        QStringLiteral("<tiff:Make>Can&amp;on &lt;1&gt;</tiff:Make><tiff:Model>X\u00e9 2</tiff:Model>"
                       "<xmp:CreatorTool>Tool 1</xmp:CreatorTool>"
                       "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
                       "<dc:title>") + alt(QStringLiteral("The title")) +
        QStringLiteral("</dc:title><dc:rights>") + alt(QStringLiteral("(c) R")) + QStringLiteral("</dc:rights>") +
        QStringLiteral("</rdf:Description>") + tail;
    // exiftool's reader departs from XML in two of the forms: it takes
    // comments and instructions inside a value for its text, and reads
    // neither a default namespace nor another prefix for "x:xmpmeta".
    const struct {
        const char* label;
        QString packet;
        bool exiftool = true;
    } forms[] = {
        {"elements", plain},
        {"attributes of the description",
         head + QStringLiteral("<rdf:Description rdf:about=\"\"") + ns +
             QStringLiteral(" tiff:Model='X\u00e9 2' xmp:CreatorTool=\"Tool 1\" tiff:Make=\"Can&amp;on &lt;1&gt;\">"
                            "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
                            "<dc:title>") + alt(QStringLiteral("The title")) +
             QStringLiteral("</dc:title><dc:rights>") + alt(QStringLiteral("(c) R")) +
             QStringLiteral("</dc:rights></rdf:Description>") + tail},
        {"other prefixes and a default namespace",
         QStringLiteral("<m:xmpmeta xmlns:m=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                        "<r:Description r:about=\"\" xmlns:t=\"http://ns.adobe.com/tiff/1.0/\" "
                        "xmlns:e=\"http://purl.org/dc/elements/1.1/\" t:Make=\"Can&amp;on &lt;1&gt;\">"
                        "<Model xmlns=\"http://ns.adobe.com/tiff/1.0/\">X\u00e9 2</Model>"
                        "<CreatorTool xmlns=\"http://ns.adobe.com/xap/1.0/\">Tool 1</CreatorTool>"
                        "<e:creator><r:Seq><r:li>Ann</r:li><r:li>Bob</r:li></r:Seq></e:creator>"
                        "<e:title><r:Alt><r:li xml:lang=\"x-default\">The title</r:li></r:Alt></e:title>"
                        "<e:rights><r:Alt><r:li xml:lang=\"x-default\">(c) R</r:li></r:Alt></e:rights>"
                        "</r:Description></r:RDF></m:xmpmeta>"),
         false},
        {"one description for each namespace",
         head + QStringLiteral("<rdf:Description rdf:about=\"\" xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\">"
                               "<tiff:Make>Can&amp;on &lt;1&gt;</tiff:Make><tiff:Model>X\u00e9 2</tiff:Model></rdf:Description>"
                               "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:CreatorTool=\"Tool 1\"/>"
                               "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\">"
                               "<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
                               "<dc:title>") + alt(QStringLiteral("The title")) + QStringLiteral("</dc:title><dc:rights>") +
             alt(QStringLiteral("(c) R")) + QStringLiteral("</dc:rights></rdf:Description>") + tail},
        {"references, CDATA sections, comments and instructions",
         QStringLiteral("<?xpacket begin=\"\uFEFF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<!-- packet -->\n") + head +
             QStringLiteral("<rdf:Description rdf:about=\"\"") + ns + QStringLiteral(">") +
             QStringLiteral("<tiff:Make>Can<![CDATA[&on]]><!-- c --> &#x3C;1<?pi x?>&#62;</tiff:Make>"
                            "<tiff:Model>X&#xE9;<!-- c --> 2</tiff:Model><xmp:CreatorTool><![CDATA[Tool 1]]></xmp:CreatorTool>"
                            "<dc:creator><!-- c --><rdf:Seq><?pi?><rdf:li>A<!-- c -->nn</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"
                            "<dc:title>") + alt(QStringLiteral("The <![CDATA[title]]>")) +
             QStringLiteral("</dc:title><dc:rights>") + alt(QStringLiteral("&#40;c) R")) + QStringLiteral("</dc:rights>") +
             QStringLiteral("</rdf:Description>") + tail + QStringLiteral("<?xpacket end=\"w\"?>"),
         false},
        {"indented, languages in another order",
         head + QStringLiteral("\n <rdf:Description rdf:about=\"\"") + ns +
             QStringLiteral(">\n  <tiff:Make>Can&amp;on &lt;1&gt;</tiff:Make>\n  <tiff:Model>X\u00e9 2</tiff:Model>\n"
                            "  <xmp:CreatorTool>Tool 1</xmp:CreatorTool>\n  <dc:creator>\n   <rdf:Seq>\n"
                            "    <rdf:li>Ann</rdf:li>\n    <rdf:li>Bob</rdf:li>\n   </rdf:Seq>\n  </dc:creator>\n"
                            "  <dc:title>\n   <rdf:Alt>\n    <rdf:li xml:lang=\"de\">Der Titel</rdf:li>\n"
                            "    <rdf:li xml:lang=\"x-default\">The title</rdf:li>\n   </rdf:Alt>\n  </dc:title>\n"
                            "  <dc:rights>\n   <rdf:Alt>\n    <rdf:li xml:lang=\"x-default\">(c) R</rdf:li>\n"
                            "   </rdf:Alt>\n  </dc:rights>\n </rdf:Description>\n") + tail},
    };
    const std::pair<const char*, const char*> fields[] = {
        {"Make", "Make"},     {"Model", "Model"},   {"Software", "CreatorTool"},
        {"Author", "Creator"}, {"Title", "Title"}, {"Copyright", "Rights"},
    };
    const QString expected[] = {QStringLiteral("Can&on <1>"), QStringLiteral("X\u00e9 2"), QStringLiteral("Tool 1"),
                                QStringLiteral("Ann"),        QStringLiteral("The title"),  QStringLiteral("(c) R")};
    // Python's parser with the RDF rules for these properties: an
    // attribute of a description or an element, an array's "x-default"
    // item or its first, the text of all its parts.
    const char* script = R"PY(
import json, sys
import xml.etree.ElementTree as ET
RDF = "{http://www.w3.org/1999/02/22-rdf-syntax-ns#}"
TIFF, DC, XMP = "{http://ns.adobe.com/tiff/1.0/}", "{http://purl.org/dc/elements/1.1/}", "{http://ns.adobe.com/xap/1.0/}"
props = {"Make": TIFF + "Make", "Model": TIFF + "Model", "CreatorTool": XMP + "CreatorTool",
         "Creator": DC + "creator", "Title": DC + "title", "Rights": DC + "rights"}
out = {}
for d in ET.fromstring(open(sys.argv[1], "rb").read()).iter(RDF + "Description"):
    for key, name in props.items():
        if key in out:
            continue
        if name in d.attrib:
            out[key] = d.attrib[name]
            continue
        e = d.find(name)
        if e is None:
            continue
        arrays = [c for c in e if c.tag in (RDF + "Alt", RDF + "Seq", RDF + "Bag")]
        if arrays:
            items = arrays[0].findall(RDF + "li")
            chosen = [i for i in items if i.get("{http://www.w3.org/XML/1998/namespace}lang") == "x-default"]
            out[key] = "".join((chosen or items)[0].itertext())
        else:
            out[key] = "".join(e.itertext())
print(json.dumps(out))
)PY";
    const bool haveExiftool = !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty();
    QTemporaryDir dir;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.label);
        MetaData::ptr md(new MetaData);
        md->GetSectionRW("/XMP")->SetValue("XMLPacket", form.packet);
        const MetaData::ptr back = load(save(md, true), false);
        for (size_t i = 0; i < std::size(fields); ++i)
            EXPECT_EQ(value(back, "/STD", fields[i].first).toString(), expected[i]) << fields[i].first;
        const QString path = dir.filePath(QStringLiteral("form.xmp"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(form.packet.toUtf8());
        }
        QProcess python;
        python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(script), path});
        ASSERT_TRUE(python.waitForFinished(30000) && python.exitCode() == 0) << python.readAllStandardError().toStdString();
        const QJsonObject oracle = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
        for (size_t i = 0; i < std::size(fields); ++i)
            EXPECT_EQ(oracle.value(QLatin1String(fields[i].second)).toString(), expected[i]) << fields[i].second;
        if (!haveExiftool || !form.exiftool)
            continue;
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"),
                       {QStringLiteral("-json"), QStringLiteral("-XMP-tiff:all"), QStringLiteral("-XMP-dc:all"),
                        QStringLiteral("-XMP-xmp:all"), path});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const QJsonObject theirs = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
        for (size_t i = 0; i < std::size(fields); ++i) {
            const QJsonValue v = theirs.value(QLatin1String(fields[i].second));
            EXPECT_EQ(v.isArray() ? v.toArray().at(0).toString() : v.toString(), expected[i]) << fields[i].second;
        }
    }

    // An EXIF comment is a language alternative too: laid out over lines, its
    // item is the comment, not the blanks before the array.
    MetaData::ptr md(new MetaData);
    const QString comment = head + QStringLiteral("\n <rdf:Description rdf:about=\"\" xmlns:exif=\"http://ns.adobe.com/exif/1.0/\">\n"
                                                  "  <exif:UserComment>\n   <rdf:Alt>\n    <rdf:li xml:lang=\"x-default\">Hello</rdf:li>\n"
                                                  "   </rdf:Alt>\n  </exif:UserComment>\n </rdf:Description>\n") + tail;
    md->GetSectionRW("/XMP")->SetValue("XMLPacket", comment);
    EXPECT_EQ(value(load(save(md, true), false), "/STD", "Comment").toString(), QStringLiteral("Hello"));
    if (haveExiftool) {
        const QString path = dir.filePath(QStringLiteral("comment.xmp"));
        {
            QFile out(path);
            ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
            out.write(comment.toUtf8());
        }
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-json"), QStringLiteral("-XMP-exif:all"), path});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const QJsonObject theirs = QJsonDocument::fromJson(exiftool.readAllStandardOutput()).array().at(0).toObject();
        EXPECT_EQ(theirs.value(QLatin1String("UserComment")).toString(), QStringLiteral("Hello"));
    }
}

TEST(WebpMetaData, ExifChunkRoundTripsAndWinsOverXmp)
{
    Pelor::Test::coreApplication();
    MetaData::ptr md(new MetaData);
    md->GetSectionRW("/STD")->SetValue("Make", QStringLiteral("Canon"));
    md->GetSectionRW("/STD")->SetValue("Model", QStringLiteral("X1"));
    md->GetSectionRW("/XMP")->SetValue("XMLPacket", kPacket);
    const QByteArray file = save(md, true);
    const auto chunks = riffChunks(file);
    ASSERT_TRUE(chunks.count("EXIF"));
    const QByteArray exif = chunks.at("EXIF");
    ASSERT_GE(exif.size(), 8);
    EXPECT_EQ(exif.left(4), QByteArray("II*\0", 4)); // a TIFF structure, no "Exif" prefix
    EXPECT_TRUE(exif.contains(QByteArray("Canon\0", 6)));

    const MetaData::ptr back = load(file, true);
    EXPECT_EQ(value(back, "/STD", "Make").toString(), QStringLiteral("Canon"));
    EXPECT_EQ(value(back, "/STD", "Model").toString(), QStringLiteral("X1"));
    EXPECT_EQ(value(back, "/STD", "Author").toString(), QStringLiteral("Ann \u00e9"));
}

TEST(WebpMetaData, NoChunksWithoutTheFeatureOrMetadata)
{
    Pelor::Test::coreApplication();
    MetaData::ptr md(new MetaData);
    md->GetSectionRW("/STD")->SetValue("Make", QStringLiteral("Canon"));
    md->GetSectionRW("/XMP")->SetValue("XMLPacket", kPacket);
    for (const QByteArray& file : {save(md, false), save(MetaData::ptr(), true)}) {
        const auto chunks = riffChunks(file);
        EXPECT_FALSE(chunks.count("EXIF"));
        EXPECT_FALSE(chunks.count("XMP "));
    }
    // A packet of bytes or of text is written whole at any size: a chunk is
    // not a JPEG segment.
    const QByteArray open = "<x:xmpmeta xmlns:x='adobe:ns:meta/'>", close = "</x:xmpmeta>";
    for (const int size : {65503, 65504, 200000}) {
        const QByteArray packet = open + QByteArray(size - open.size() - close.size(), 'x') + close;
        md->GetSectionRW("/XMP")->SetValue("XMLPacket", packet);
        EXPECT_EQ(riffChunks(save(md, true))["XMP "].size(), size);
        md->GetSectionRW("/XMP")->SetValue("XMLPacket", QString::fromLatin1(packet));
        EXPECT_EQ(riffChunks(save(md, true))["XMP "].size(), size);
    }

    // A file without metadata chunks still gives its canvas size; null
    // metadata is refused.
    const QByteArray plain = save(MetaData::ptr(), false);
    const MetaData::ptr back = load(plain, false);
    EXPECT_EQ(value(back, "/STD", "Width").toInt(), 5);
    QByteArray copy = plain;
    QBuffer buffer(&copy);
    FileFormatWebp format;
    EXPECT_FALSE(format.LoadMetaInfo(&buffer, MetaData::ptr()));
}

// What the mux refuses in a file that the decoder reads (dwebp decodes each
// row's file) and exiftool reads every chunk of: VP8X flags of an ICC
// profile, EXIF data or an XMP packet that disagree with the chunks that
// follow, an alpha flag clear over an ALPH chunk (webpinfo calls both an
// error), a second EXIF and XMP chunk (webpinfo lets it be; Pillow reads
// the first). Before, each refused the whole file ("Bad File Format ... a
// chunk's size or order is not WebP's"); now the picture and the chunks are
// read, each disagreeing flag told as damage and each second chunk noted.
TEST(WebpMetaData, WhatTheMuxRefusesAndOtherReadersReadIsReadAndTold)
{
    Pelor::Test::coreApplication();
    const QByteArray opaque = riffChunks(save(MetaData::ptr(), false))["VP8L"];
    ASSERT_FALSE(opaque.isEmpty());
    // A lossy 5 x 3 frame with alpha: its ALPH and VP8 chunks.
    std::vector<uint8_t> rgba(5 * 3 * 4, 0x80);
    uint8_t* encoded = nullptr;
    const size_t encodedSize = WebPEncodeRGBA(rgba.data(), 5, 3, 20, 90, &encoded);
    ASSERT_GT(encodedSize, 0u);
    auto lossy = riffChunks(QByteArray(reinterpret_cast<const char*>(encoded), int(encodedSize)));
    WebPFree(encoded);
    ASSERT_FALSE(lossy["ALPH"].isEmpty());
    QFile iccFile(QString::fromStdString(Pelor::Test::sourceFile("tests/data/colour/ProPhotoRGB.icc").string()));
    ASSERT_TRUE(iccFile.open(QIODevice::ReadOnly));
    const QByteArray icc = iccFile.readAll();
    const QByteArray exif("MM\0*\0\0\0\x08\0\x01\x01\x0f\0\x02\0\0\0\x04" "Abc\0\0\0\0\0", 26);
    const QByteArray xmp = kPacket.toUtf8();
    const auto riffChunk = [](const char* fourcc, const QByteArray& data) {
        QByteArray size(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(data.size()), size.data());
        return QByteArray(fourcc, 4) + size + data + QByteArray(data.size() & 1, '\0');
    };
    // VP8X with the flags and the 5 x 3 canvas, then the chunks (bits 0x20
    // ICCP, 0x08 EXIF, 0x04 XMP), the frame with alpha where asked, and a
    // second EXIF and XMP chunk where asked; with `unknown`, a chunk of a
    // type WebP does not define, of an odd size and its pad byte, before
    // each of the others.
    const auto file = [&](uint8_t flags, uint8_t chunks, bool alpha, bool twice, bool unknown = false) {
        QByteArray vp8x(10, '\0');
        vp8x[0] = char(flags);
        vp8x[4] = char(4);
        vp8x[7] = char(2);
        const QByteArray other = unknown ? riffChunk("ABCD", "odd") : QByteArray();
        QByteArray body = "WEBP" + riffChunk("VP8X", vp8x);
        if (chunks & 0x20)
            body += other + riffChunk("ICCP", icc);
        body += other;
        body += alpha ? riffChunk("ALPH", lossy["ALPH"]) + riffChunk("VP8 ", lossy["VP8 "]) : riffChunk("VP8L", opaque);
        if (chunks & 0x08)
            body += other + riffChunk("EXIF", exif);
        if (chunks & 0x04)
            body += other + riffChunk("XMP ", xmp);
        body += other;
        if (twice)
            body += riffChunk("EXIF", QByteArray(exif).replace("Abc", "Xyz")) +
                    riffChunk("XMP ", QByteArray(xmp).replace("TiffMaker", "Another"));
        QByteArray size(4, '\0');
        qToLittleEndian<uint32_t>(uint32_t(body.size()), size.data());
        return "RIFF" + size + body;
    };
    const QString holdsNo = QStringLiteral("the VP8X chunk's flags say the file holds no %1, but an %2 chunk is "
                                           "there; it is read as it stands (webpinfo: Errors detected)");
    const QString holds = QStringLiteral("the VP8X chunk's flags say the file holds %1, but no %2 chunk is there "
                                         "(webpinfo: Errors detected)");
    const QString second = QStringLiteral("a second %1 chunk at byte %2 is not kept; the first is read, as Pillow "
                                          "reads it");
    const int end = file(0x2C, 0x2C, false, false).size();
    struct Case {
        const char* what;
        uint8_t flags, chunks;
        bool alpha, twice;
        QStringList damage, notes;
        bool unknown = false;
    };
    const Case cases[] = {
        {"flags and chunks agree", 0x2C, 0x2C, false, false, {}, {}},
        {"no flags, no chunks", 0, 0, false, false, {}, {}},
        {"alpha flag and ALPH", 0x10, 0, true, false, {}, {}},
        {"ICC flag clear", 0x0C, 0x2C, false, false, {holdsNo.arg("ICC profile", "ICCP")}, {}},
        {"EXIF flag clear", 0x24, 0x2C, false, false, {holdsNo.arg("EXIF data", "EXIF")}, {}},
        {"XMP flag clear", 0x28, 0x2C, false, false, {holdsNo.arg("XMP packet", "XMP")}, {}},
        {"alpha flag clear over ALPH", 0, 0, true, false, {holdsNo.arg("alpha channel", "ALPH")}, {}},
        {"every flag, no chunk", 0x2C, 0, false, false,
         {holds.arg("an ICC profile", "ICCP"), holds.arg("EXIF data", "EXIF"), holds.arg("an XMP packet", "XMP")},
         {}},
        {"a second EXIF and XMP chunk", 0x2C, 0x2C, false, true, {},
         {second.arg("EXIF", QLocale(QLocale::English).toString(end)),
          second.arg("XMP", QLocale(QLocale::English).toString(end + 8 + exif.size()))}},
        // Chunks of another type, of an odd size, before each chunk and
        // last: every chunk is still found (exiftool and dwebp read them).
        {"chunks of another type of odd size between them", 0x2C, 0x2C, false, false, {}, {}, true},
        {"chunks of another type before the frame with alpha", 0x10, 0, true, false, {}, {}, true},
    };
    const bool withTools = !QStandardPaths::findExecutable(QStringLiteral("exiftool")).isEmpty() &&
                           !QStandardPaths::findExecutable(QStringLiteral("dwebp")).isEmpty() &&
                           !QStandardPaths::findExecutable(QStringLiteral("webpinfo")).isEmpty();
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = file(c.flags, c.chunks, c.alpha, c.twice, c.unknown);
        QBuffer buffer(&bytes);
        FileFormatWebp format;
        MetaData::ptr md(new MetaData);
        PixelPlane plane;
        cProfile::ptr_t profile;
        ASSERT_TRUE(format.LoadPlane(&buffer, plane, profile, md, nullptr, nullptr)) << format.m_error.toStdString();
        EXPECT_EQ(plane.size(), ISize(5, 3));
        EXPECT_EQ(format.m_warnings.join(QLatin1Char('\n')).toStdString(), c.damage.join(QLatin1Char('\n')).toStdString());
        EXPECT_EQ(format.m_notes.join(QLatin1Char('\n')).toStdString(), c.notes.join(QLatin1Char('\n')).toStdString());
        // The frame's alpha, 0x80 where it has one.
        QByteArray alpha(5 * 3, '\0');
        Pelor::DataStorage::getData(plane, plane.rect(), alpha.data(), 0,
                                    Pelor::DataStorage::PixelFormat(Pelor::DataStorage::ChannelSet(0x2000), -1));
        EXPECT_EQ(uint8_t(alpha[0]), c.alpha ? 0x80 : 0xFF);
        const bool make = value(md, "/STD", "Make").toString() == QLatin1String("Abc");
        const bool packet = value(md, "/XMP", "XMLPacket").toString().contains(QLatin1String("TiffMaker"));
        const bool missing = value(md, "/TMP/FileHints", "MissingProfile").toBool();
        EXPECT_EQ(make, bool(c.chunks & 0x08));
        EXPECT_EQ(packet, bool(c.chunks & 0x04));
        EXPECT_EQ(missing, !(c.chunks & 0x20));
        if (!withTools)
            continue;
        const QString path = dir.filePath(QStringLiteral("flags.webp"));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        QProcess exiftool;
        exiftool.start(QStringLiteral("exiftool"), {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-s"), path});
        ASSERT_TRUE(exiftool.waitForFinished(30000));
        const QByteArray fields = exiftool.readAllStandardOutput();
        EXPECT_EQ(fields.contains("Make: Abc"), make) << fields.toStdString();
        EXPECT_EQ(fields.contains("Creator: Ann"), packet) << fields.toStdString();
        EXPECT_EQ(fields.contains("ProfileDescription:"), !missing) << fields.toStdString();
        QProcess dwebp;
        dwebp.start(QStringLiteral("dwebp"), {QStringLiteral("-quiet"), path, QStringLiteral("-o"),
                                              dir.filePath(QStringLiteral("d.png"))});
        ASSERT_TRUE(dwebp.waitForFinished(30000));
        EXPECT_EQ(dwebp.exitCode(), 0);
        QProcess webpinfo;
        webpinfo.start(QStringLiteral("webpinfo"), {path});
        ASSERT_TRUE(webpinfo.waitForFinished(30000));
        EXPECT_EQ(webpinfo.readAllStandardOutput().contains("Errors detected"), !c.damage.isEmpty());
    }
    if (!withTools)
        GTEST_SKIP() << "exiftool, dwebp and webpinfo are needed to compare with them";
}

} // namespace

} // namespace WebpMetaDataTestFile
