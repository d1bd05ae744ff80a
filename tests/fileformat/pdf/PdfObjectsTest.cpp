// The byte forms of the PDF values, dictionaries and streams, written after
// a writer's header and catalog and compared with the bytes the file
// format prescribes.

#include "fileformat/pdf/PdfDocumentWriter.h"

#include "fileformat/core/FileFormatError.h"
#include "tests/fileformat/VectorTestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace PdfObjectsTestFile {

namespace {

using namespace Pelor::Document::FileFormat;
using namespace Pelor::Document::FileFormat::PDF;
using Pelor::DataStorage::PixelPlane;

// A writer on a buffer; bytes() is what was written after the catalog.
class ValueBytes : public ::testing::Test {
protected:
    ValueBytes() : m_buffer(&m_data)
    {
        // The buffer must be open before the writer is made, since the writer's construction
        // already writes the header and catalog; m_start is taken after that to leave them out of
        // bytes().
        m_buffer.open(QIODevice::WriteOnly);
        m_writer = std::make_unique<DocumentWriter>(&m_buffer);
        m_start = m_data.size();
    }
    QByteArray bytes() const { return m_data.mid(m_start); }

    // The order of these members matters: the buffer points at m_data and the writer at the
    // buffer, so they are built in this order and destroyed in reverse.
    QByteArray m_data;
    QBuffer m_buffer;
    std::unique_ptr<DocumentWriter> m_writer;
    int m_start = 0;
};

struct ScalarCase {
    const char* what;
    Object value;
    QByteArray bytes;
};

TEST_F(ValueBytes, ScalarsStringsNamesArraysAndReferences)
{
    // Reals are rounded, but not to a fixed count of decimals: 72 / 299.9994 is 0.24000048 and
    // comes out as 0.24, while 7.2e-8 keeps its digits. Infinity has no PDF form and becomes 0. A
    // carriage return is escaped because a PDF reader takes a bare one as a line feed; a line feed
    // can stand as it is. Text strings are a byte order mark and big-endian UTF-16, escaped byte
    // by byte after encoding, so "(" gives 00 5C 28. Their lengths are passed since a literal
    // would end at the zero byte.
    const ScalarCase cases[] = {
        {"none", Object(), ""},
        {"true", Object::Boolean(true), "true"},
        {"false", Object::Boolean(false), "false"},
        {"integer", Object::Integer(-42), "-42"},
        {"real 0.24", Object::Real(72.0 / 300.0), "0.24"},
        {"real 1", Object::Real(1.0), "1"},
        {"real 0.75", Object::Real(72.0 / 96.0), "0.75"},
        {"real 72 / 299.9994", Object::Real(72.0 / (118.11 * 2.54)), "0.24"},
        {"tiny real without exponent", Object::Real(7.2e-8), "0.000000072"},
        {"large real without exponent", Object::Real(12345678.0), "12345678"},
        {"infinite real", Object::Real(1.0 / 0.0), "0"},
        {"plain byte string", Object::String("D:20240102"), "(D:20240102)"},
        {"escaped byte string", Object::String("a(b)c\\d\re\nf"), "(a\\(b\\)c\\\\d\\re\nf)"},
        {"text string A", Object::TextString(QStringLiteral("A")), QByteArray("(\xFE\xFF\x00\x41)", 6)},
        {"text string paren", Object::TextString(QStringLiteral("(")), QByteArray("(\xFE\xFF\x00\\\x28)", 7)},
        {"text string e acute", Object::TextString(QString::fromUtf8("\xC3\xA9")),
         QByteArray("(\xFE\xFF\x00\xE9)", 6)},
        {"name", Object::Name("DeviceRGB"), "/DeviceRGB"},
        {"array", MakeArray({Object::Integer(0), Object::Integer(0), Object::Integer(640), Object::Integer(480)}),
         "[ 0 0 640 480 ]"},
        {"empty array", MakeArray({}), "[ ]"},
        {"reference", Object::Reference(2, nullptr), "2 0 R"},
    };
    for (const ScalarCase& c : cases) {
        // One writer takes all the cases, so each is compared from where the previous one ended.
        const int before = m_data.size();
        m_writer->WriteValue(c.value);
        EXPECT_EQ(m_data.mid(before), c.bytes) << c.what;
    }
}

TEST_F(ValueBytes, CatalogDictionaryListsItsKeysInByteOrder)
{
    // Type is given first but Pages is written first: the order comes from the keys, not from the
    // caller.
    m_writer->WriteDictionary({{"Type", Object::Name("Catalog")}, {"Pages", Object::Reference(2, nullptr)}}, false);
    EXPECT_EQ(bytes(), QByteArray("<<\n   /Pages 2 0 R\n   /Type /Catalog\n>>"));
}

TEST_F(ValueBytes, NestedDictionaryStartsOnANewLineAfterAValue)
{
    const Object xobject = Object::Dictionary();
    const Object resources = Object::Dictionary({{"XObject", xobject}});
    m_writer->WriteDictionary({{"A", Object::Reference(4, nullptr)}, {"Resources", resources}}, false);
    // The space after a key stays before the line break, and a nested dictionary's brackets line
    // up with its key, its own keys three columns further in. An empty dictionary still takes two
    // lines.
    EXPECT_EQ(bytes(), QByteArray("<<\n   /A 4 0 R\n   /Resources \n   <<\n      /XObject \n      <<\n      >>\n   >>\n>>"));
}

TEST_F(ValueBytes, StreamOfBytesAndItsMeasuredLength)
{
    const QByteArray payload("0123456789abcdefghijklmnopqrstuvw");
    ASSERT_EQ(payload.size(), 33);
    Object stream = MakeStream({{"Length", Object::Integer(33)}}, payload);
    m_writer->WriteValue(stream);
    // The line break before endstream is not part of the 33 bytes that Length counts.
    EXPECT_EQ(bytes(), "<<\n   /Length 33\n>>\nstream\n" + payload + "\nendstream");

    // A Length reference receives the length; other kinds stay as they are.
    Object length = Object::Integer(0);
    // The reference carries a pointer to the object that receives the measured length, here 3 in
    // place of 0, so that object must outlive the write. This lets a length be written as an
    // object after its stream.
    Object second = MakeStream({{"Length", Object::Reference(9, &length)}}, QByteArray("xyz"));
    m_writer->WriteValue(second);
    EXPECT_EQ(length.kind, ObjectKind::Integer);
    EXPECT_EQ(length.integer, 3);
}

TEST_F(ValueBytes, PlaneStreamsHoldBigEndianColourSamplesWithoutAlpha)
{
    struct Case {
        uint32_t channels;
        int type;
        uint32_t written;
    };
    // The bit 0x2000 is alpha: the first two planes have it and must lose it in the stream, the
    // third has none and keeps all its channels.
    for (const Case& c : {Case{0x201C, -2, 0x1C}, Case{0x2002, -1, 0x2}, Case{0x01E0, -1, 0x1E0}}) {
        const PixelPlane plane = Pelor::Test::Vector::patternPlane(c.channels, c.type, 37, 5, c.channels);
        Object length = Object::Integer(0);
        const int before = m_data.size();
        m_writer->WriteValue(MakeStream({{"Length", Object::Reference(6, &length)}}, plane));
        const QByteArray out = m_data.mid(before);
        // The first match is the opening keyword, as only the dictionary precedes it. The end is
        // searched from the back because compressed bytes could happen to hold the same text.
        const int body = out.indexOf("stream\n") + 7;
        const int end = out.lastIndexOf("\nendstream");
        ASSERT_GT(body, 7);
        ASSERT_EQ(end, out.size() - 10);
        // The length is that of the compressed bytes, not of the samples.
        EXPECT_EQ(length.integer, end - body);
        QByteArray inflated;
        ASSERT_TRUE(Pelor::Test::Vector::inflateAll(out.mid(body, end - body), inflated));
        std::vector<uint8_t> expected = Pelor::Test::Vector::planeBytes(plane, c.written, c.type);
        // The expected 16-bit samples come in the machine's little-endian order, while PDF wants
        // the high byte first, so each pair is swapped before comparing.
        if (c.type == -2)
            for (size_t i = 0; i + 1 < expected.size(); i += 2)
                std::swap(expected[i], expected[i + 1]);
        ASSERT_EQ(size_t(inflated.size()), expected.size());
        EXPECT_EQ(0, memcmp(inflated.constData(), expected.data(), expected.size()));
    }
}

TEST(PdfSamples, OneRgb16PixelEntersTheFilterHighByteFirst)
{
    PixelPlane plane(Pelor::DataStorage::ChannelSet(0x1C), -2, Pelor::ISize(1, 1));
    // Six different bytes, so a swapped pair or exchanged channels would show. On a little-endian
    // machine 0x0102 lies in memory as 02 01 and must come out as 01 02.
    const uint16_t samples[3] = {0x0102, 0x0304, 0x0506};
    Pelor::DataStorage::setData(plane, plane.rect(), samples, 0,
                                Pelor::DataStorage::PixelFormat(Pelor::DataStorage::ChannelSet(0x1C), -2));
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    DocumentWriter writer(&buffer);
    const int before = data.size();
    writer.WriteValue(MakeStream({}, plane));
    const QByteArray out = data.mid(before);
    // The dictionary given is empty, without a Length to read, so the body is cut out by the
    // keywords: 7 characters for the opening one, 10 for the closing one with its line break.
    const int body = out.indexOf("stream\n") + 7;
    QByteArray inflated;
    ASSERT_TRUE(Pelor::Test::Vector::inflateAll(out.mid(body, out.size() - 10 - body), inflated));
    EXPECT_EQ(inflated, QByteArray("\x01\x02\x03\x04\x05\x06", 6));
}

} // namespace

} // namespace PdfObjectsTestFile
