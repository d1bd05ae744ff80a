// Typed binary reading and writing: every width in both byte orders against
// records packed by Python's struct (data/make_typed_io.py), hand-computed
// bytes for the swap rules, short and failing devices, the codec binding,
// and a format entry point that turns a short read into its error text.

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FileFormatError.h"

#include "tests/filter/ParameterTreeSupport.h"
#include "tests/fileformat/FormatTestData.h"

#include <QBuffer>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

// Names of this file, apart from those of the files it is compiled with.
namespace BaseReadWriteTestFile {

namespace {

using Pelor::Document::FileFormat::BaseReadWrite;
using Pelor::Document::FileFormat::FileFormatError;

// Each mark repeats one byte, so its value is the same whichever way its two bytes are stored. The
// tests pass II for little-endian data and MM for big-endian data.
constexpr uint16_t II = 0x4949;
constexpr uint16_t MM = 0x4D4D;

// The open is checked with EXPECT because a function that returns a value cannot use ASSERT. If
// the file does not open, its name is reported and the result is empty, so the byte comparisons
// that follow fail too.
QByteArray fixture(const char* name)
{
    QFile file(Pelor::Test::formatDataPath(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// A buffer device over a copy of the bytes.
struct Device {
    explicit Device(const QByteArray& bytes, QIODevice::OpenMode mode = QIODevice::ReadWrite)
    {
        // The buffer works on the member, not on the caller's array, so written bytes can be
        // checked in `data`. The buffer must be attached before it is opened.
        data = bytes;
        buffer.setBuffer(&data);
        buffer.open(mode);
    }
    // Declared before the buffer that points at it, so it is destroyed after it.
    QByteArray data;
    QBuffer buffer;
};

// Gives the error text as a value, so that one EXPECT_EQ checks both that something was thrown and
// what it says. The fallback text makes a missing exception fail the comparison. Exceptions of
// other types pass through to the test framework.
std::string errorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const FileFormatError& e) {
        return e.m_message.toStdString();
    }
    return "(nothing thrown)";
}

// The file and the mark belong together: the mark must name the order the file was packed in.
struct OrderCase {
    const char* file;
    uint16_t mark;
};

class TypedRecord : public ::testing::TestWithParam<OrderCase> {};

// The calls follow the layout of the record, so their order cannot change. Offsets: 8-bit at 0,
// 16-bit at 1, 24-bit at 3, 32-bit at 6, 64-bit at 10, float at 18, double at 22, signed 16-bit at
// 30, three 16-bit at 32, two 32-bit at 38, text at 46.
TEST_P(TypedRecord, ReadsEveryWidthAsPythonPackedIt)
{
    Device d(fixture(GetParam().file));
    BaseReadWrite s(&d.buffer, GetParam().mark);
    EXPECT_EQ(s.ReadU8(), 0xA5);
    EXPECT_EQ(s.ReadU16(), 0x1234);
    uint8_t u24[3] = {};
    ASSERT_EQ(s.ReadU24Array(u24, 1), 1);
    // Joins the bytes lowest first: 0x0C, 0x0B, 0x0A give 0x0A0B0C. Both files must give this
    // value, so the big-endian element has to be reversed on reading.
    EXPECT_EQ(u24[0] | (u24[1] << 8) | (u24[2] << 16), 0x0A0B0C) << "24-bit elements come back in memory order LE";
    EXPECT_EQ(s.ReadU32(), 0xDEADBEEFu);
    EXPECT_EQ(s.ReadU64(), 0x0123456789ABCDEFull);
    EXPECT_EQ(s.ReadFloat(), -1.5e-3f);
    EXPECT_EQ(s.ReadDouble(), 3.141592653589793);
    // Decoding through the codec moves the same device position, so the reads after it carry on at
    // offset 32.
    int16_t s16 = 0;
    ASSERT_EQ(s.Codec()->DecodeS16(&s16, 1), 1);
    EXPECT_EQ(s16, -2);
    uint16_t u16s[3] = {};
    ASSERT_EQ(s.DecodeU16(u16s, 3), 3);
    EXPECT_EQ(u16s[0], 1);
    EXPECT_EQ(u16s[1], 0x0203);
    EXPECT_EQ(u16s[2], 0xFFFE);
    uint32_t u32s[2] = {};
    ASSERT_EQ(s.ReadU32Array(u32s, 2), 2);
    EXPECT_EQ(u32s[0], 7u);
    EXPECT_EQ(u32s[1], 0x80000001u);
    // Asking for 100 bytes and getting 6 shows that the record ends here. The explicit length
    // keeps the closing zero in the expected array.
    EXPECT_EQ(s.Read(100), QByteArray("Pelor\0", 6));
}

TEST_P(TypedRecord, WritesTheBytesPythonPacked)
{
    const QByteArray expected = fixture(GetParam().file);
    // The braces matter: with round brackets this line would declare a function.
    Device d{QByteArray()};
    BaseReadWrite s(&d.buffer, GetParam().mark);
    EXPECT_EQ(s.WriteU8(0xA5), 1);
    EXPECT_EQ(s.WriteU16(0x1234), 2);
    // WriteBytes does not swap, so the test lays out the 24-bit value by hand for each order.
    const uint8_t u24le[3] = {0x0C, 0x0B, 0x0A};
    const uint8_t u24be[3] = {0x0A, 0x0B, 0x0C};
    EXPECT_EQ(s.WriteBytes(GetParam().mark == II ? u24le : u24be, 3), 3);
    EXPECT_EQ(s.WriteU32(0xDEADBEEF), 4);
    EXPECT_EQ(s.WriteU64(0x0123456789ABCDEFull), 8);
    EXPECT_EQ(s.WriteFloat(-1.5e-3f), 4);
    EXPECT_EQ(s.WriteDouble(3.141592653589793), 8);
    // -2 cast to 16 bits is 0xFFFE, the same two bytes that the reading test decodes as a signed
    // value.
    EXPECT_EQ(s.WriteU16(uint16_t(-2)), 2);
    const uint16_t u16s[3] = {1, 0x0203, 0xFFFE};
    EXPECT_EQ(s.EncodeU16(u16s, 3), 6);
    const uint32_t u32s[2] = {7, 0x80000001};
    EXPECT_EQ(s.Codec()->EncodeU32(u32s, 2), 8);
    s.WriteCString("Pelor");
    // Compared as hex text, so a mismatch prints readably and shows at which byte it starts.
    EXPECT_EQ(d.data.toHex().toStdString(), expected.toHex().toStdString());
}

TEST_P(TypedRecord, ReadsAtOffsetsWithoutMovingThePosition)
{
    Device d(fixture(GetParam().file));
    BaseReadWrite s(&d.buffer, GetParam().mark);
    // Parks the position away from the start, so that a read at an offset which failed to restore
    // it would show in the Pos() checks.
    ASSERT_TRUE(s.Seek(3));
    // The offset is passed by reference and moves on by the width read: 6 + 4 = 10, then 8, 4 and
    // 8 more bytes give 30. The reads can therefore be chained without setting it again.
    int64_t offset = 6;
    EXPECT_EQ(s.ReadU32At(offset), 0xDEADBEEFu);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(s.ReadU64At(offset), 0x0123456789ABCDEFull);
    EXPECT_EQ(s.ReadFloatAt(offset), -1.5e-3f);
    EXPECT_EQ(s.ReadDoubleAt(offset), 3.141592653589793);
    EXPECT_EQ(offset, 30);
    offset = 1;
    EXPECT_EQ(s.ReadU16At(offset), 0x1234);
    offset = 0;
    EXPECT_EQ(s.ReadU8At(offset), 0xA5);
    EXPECT_EQ(s.Pos(), 3);
    uint32_t u32s[2] = {};
    offset = 38;
    EXPECT_EQ(s.ReadU32ArrayAt(u32s, 2, offset), 2);
    EXPECT_EQ(u32s[1], 0x80000001u);
    EXPECT_EQ(offset, 46);
    EXPECT_EQ(s.Pos(), 3);
}

INSTANTIATE_TEST_SUITE_P(BothOrders, TypedRecord,
                         ::testing::Values(OrderCase{"typed-io-le.bin", II}, OrderCase{"typed-io-be.bin", MM}));

TEST(BaseReadWrite, OnlyTheBigEndianMarkGivesBigEndian)
{
    for (uint16_t mark : {uint16_t(0), II, uint16_t(0x1234), uint16_t(0x4D49), MM}) {
        // No bytes are read in this loop, so a null device is enough.
        BaseReadWrite s(nullptr, mark);
        EXPECT_EQ(s.m_byteOrder, mark == MM ? MM : II) << mark;
    }
    // A mark set later that is not exactly "II" reads big-endian.
    Device d(QByteArray("\x01\x02", 2));
    BaseReadWrite s(&d.buffer, II);
    // Assigning the member skips the constructor's choice between the two marks. The value differs
    // from II, so the bytes 01 02 read as 0x0102, where II would give 0x0201.
    s.m_byteOrder = 0x4948;
    EXPECT_EQ(s.ReadU16(), 0x0102);
}

TEST(BaseReadWrite, ShortSingleReadThrowsAndConsumesWhatItRead)
{
    Device d(QByteArray("\x07", 1));
    BaseReadWrite s(&d.buffer, MM);
    EXPECT_EQ(errorOf([&] { s.ReadU16(); }), "Read error!");
    // The one byte present is used up before the throw, so a caller that catches the error must
    // seek back itself to try again.
    EXPECT_EQ(s.Pos(), 1);
}

TEST(BaseReadWrite, ShortReadAtOffsetThrowsAndRestoresPositionAndOffset)
{
    Device d(QByteArray("\x01\x02\x03\x04\x05", 5));
    BaseReadWrite s(&d.buffer, MM);
    ASSERT_TRUE(s.Seek(2));
    // Offset 4 leaves one of the five bytes for a two-byte read. Unlike a read at the current
    // position, this one puts the position back before the error reaches the caller.
    int64_t offset = 4;
    EXPECT_EQ(errorOf([&] { s.ReadU16At(offset); }), "Read error!");
    EXPECT_EQ(offset, 4);
    EXPECT_EQ(s.Pos(), 2);
    // A negative offset fails in the seek, before any byte is read, and so gives a different text.
    offset = -3;
    EXPECT_EQ(errorOf([&] { s.ReadU32At(offset); }), "Seek error!");
    EXPECT_EQ(offset, -3);
    EXPECT_EQ(s.Pos(), 2);
}

TEST(BaseReadWrite, ShortArrayReadCountsWholeElementsSwapsThemAndZeroesTheUnreadTail)
{
    Device d(QByteArray("\x01\x02\x03\x04\x05", 5));
    BaseReadWrite s(&d.buffer, MM);
    uint16_t out[3];
    // Filled with 0xEE so that bytes the read leaves untouched cannot be mistaken for zeroed ones.
    std::memset(out, 0xEE, sizeof out);
    // Five bytes make two whole 16-bit elements and one byte over. Only whole elements are counted
    // and swapped.
    EXPECT_EQ(s.ReadU16Array(out, 3), 2);
    EXPECT_EQ(out[0], 0x0102);
    EXPECT_EQ(out[1], 0x0304);
    const auto* tail = reinterpret_cast<const uint8_t*>(&out[2]);
    EXPECT_EQ(tail[0], 0x05) << "the partial element keeps the byte read";
    EXPECT_EQ(tail[1], 0x00) << "no stale byte of the caller's buffer passes for data";

    uint8_t bytes[4];
    std::memset(bytes, 0xEE, sizeof bytes);
    // At the end of the device the count is 0, not an error, and the whole buffer is still zeroed.
    EXPECT_EQ(s.ReadBytes(bytes, 4), 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[3], 0);
}

// Each group of three is reversed by itself: with MM, 01 02 03 becomes 03 02 01 and the next group
// does not mix with it. With II the bytes stay as they are.
TEST(BaseReadWrite, TwentyFourBitElementsSwapAsThreeBytes)
{
    for (uint16_t mark : {II, MM}) {
        Device d(QByteArray("\x01\x02\x03\x04\x05\x06", 6));
        BaseReadWrite s(&d.buffer, mark);
        uint8_t out[6] = {};
        EXPECT_EQ(s.ReadU24Array(out, 2), 2);
        const uint8_t le[6] = {1, 2, 3, 4, 5, 6};
        const uint8_t be[6] = {3, 2, 1, 6, 5, 4};
        EXPECT_EQ(std::memcmp(out, mark == II ? le : be, 6), 0) << mark;
    }
}

TEST(BaseReadWrite, ArrayAtOffsetReportsAFailedSeekAsZero)
{
    Device d(QByteArray(16, '\x11'));
    BaseReadWrite s(&d.buffer, II);
    uint16_t out[4] = {};
    // Array reads report a bad offset by returning 0, where the single reads at an offset throw.
    // The caller has to check the count.
    int64_t offset = -1;
    EXPECT_EQ(s.ReadU16ArrayAt(out, 4, offset), 0);
    EXPECT_EQ(offset, -1);
    offset = 2;
    EXPECT_EQ(s.ReadU16ArrayAt(out, 4, offset), 4);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(out[3], 0x1111);
    // Two bytes are left from 14 to the end at 16. The offset advances by the bytes read, not by
    // the eight asked for.
    offset = 14;
    uint8_t bytes[8] = {};
    EXPECT_EQ(s.ReadBytesAt(bytes, 8, offset), 2);
    EXPECT_EQ(offset, 16);
    EXPECT_EQ(s.Pos(), 0);
}

// Counts the single 16-bit writes that big-endian array writes go through.
struct CountingWriter : BaseReadWrite {
    using BaseReadWrite::BaseReadWrite;
    // Array writes reach this override through the virtual call, so a derived class that changes
    // the single write also changes big-endian arrays.
    int64_t WriteU16(uint16_t value) override
    {
        ++calls;
        return BaseReadWrite::WriteU16(value);
    }
    int calls = 0;
};

TEST(BaseReadWrite, BigEndianArrayWritesGoThroughTheSingleWrite)
{
    const uint16_t values[4] = {0x0102, 0x0304, 0x0506, 0x0708};
    for (uint16_t mark : {II, MM}) {
        Device d{QByteArray()};
        CountingWriter s(&d.buffer, mark);
        EXPECT_EQ(s.WriteU16Array(values, 4), 8);
        // With II the array is written without any call to the single write, so an override of
        // WriteU16 does not see those elements.
        EXPECT_EQ(s.calls, mark == MM ? 4 : 0);
        EXPECT_EQ(d.data.toHex().toStdString(), mark == MM ? "0102030405060708" : "0201040306050807");
        // Zero and negative counts return 0 and do not throw.
        EXPECT_EQ(s.WriteU16Array(values, 0), 0);
        EXPECT_EQ(s.WriteU16Array(values, -5), 0);
    }
}

TEST(BaseReadWrite, CStringsEndWithOneZeroAndNullWritesNothing)
{
    Device d{QByteArray()};
    BaseReadWrite s(&d.buffer, II);
    s.WriteCString("");
    EXPECT_EQ(d.data, QByteArray(1, '\0'));
    // Null differs from the empty string: not even the closing zero is written, so the size stays
    // 1.
    s.WriteCString(nullptr);
    EXPECT_EQ(d.data.size(), 1);
}

TEST(BaseReadWrite, WritesADeviceRefusesThrowWriteError)
{
    Device d(QByteArray("abc"), QIODevice::ReadOnly);
    BaseReadWrite s(&d.buffer, MM);
    EXPECT_EQ(errorOf([&] { s.WriteU8(1); }), "Write error!");
    EXPECT_EQ(errorOf([&] { s.WriteU32(1); }), "Write error!");
    EXPECT_EQ(errorOf([&] { s.WriteBytes("xy", 2); }), "Write error!");
    const float f[2] = {1.f, 2.f};
    EXPECT_EQ(errorOf([&] { s.WriteFloatArray(f, 2); }), "Write error!");
    // Writing nothing succeeds even on a device that refuses writes.
    EXPECT_EQ(s.WriteBytes("xy", 0), 0);

    // Without a device the single reads and writes throw, but an array read returns -1. It still
    // zeroes the caller's buffer, so the old 9 is gone.
    BaseReadWrite none(nullptr, II);
    EXPECT_EQ(errorOf([&] { none.WriteU16(1); }), "Write error!");
    EXPECT_EQ(errorOf([&] { none.ReadU8(); }), "Read error!");
    uint8_t b[2] = {9, 9};
    EXPECT_EQ(none.ReadBytes(b, 2), -1);
    EXPECT_EQ(b[0], 0);
}

// A read end makes the reads at the current position stop there as at the
// device's end (short arrays, zeroed tails, single reads throwing); reads at
// an offset and seeks pass it, and lifting it reads on.
TEST(BaseReadWrite, AReadEndStopsReadsAtThePositionAsTheDevicesEndWould)
{
    Device d(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    BaseReadWrite s(&d.buffer, II);
    // The end is a position in the device, not a count from the current one: positions 0 to 4 can
    // be read.
    s.SetReadEnd(5);
    uint16_t out[3];
    std::memset(out, 0xEE, sizeof out);
    // Three elements need six bytes and five are allowed, so two are whole and the third keeps one
    // byte.
    EXPECT_EQ(s.ReadU16Array(out, 3), 2);
    EXPECT_EQ(out[1], 0x0403);
    const auto* tail = reinterpret_cast<const uint8_t*>(&out[2]);
    EXPECT_EQ(tail[0], 0x05);
    EXPECT_EQ(tail[1], 0x00) << "the byte past the end is not read";
    EXPECT_EQ(s.Pos(), 5);
    EXPECT_EQ(errorOf([&] { s.ReadU8(); }), "Read error!");
    uint8_t bytes[2] = {0xEE, 0xEE};
    EXPECT_EQ(s.ReadBytes(bytes, 2), 0);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_TRUE(s.Read(3).isEmpty());
    EXPECT_TRUE(s.ReadAll().isEmpty());
    // At an offset the end does not count, and the position stays.
    int64_t offset = 6;
    EXPECT_EQ(s.ReadU8At(offset), 0x07);
    EXPECT_EQ(s.Pos(), 5);
    // Seeking back leaves the end in place: from 1 up to 5 there are four bytes, although ten are
    // asked for.
    ASSERT_TRUE(s.Seek(1));
    EXPECT_EQ(s.Read(10), QByteArray("\x02\x03\x04\x05", 4));
    // -1 means no end. The position is still 5, so the last three bytes follow.
    s.SetReadEnd(-1);
    EXPECT_EQ(s.ReadEnd(), -1);
    EXPECT_EQ(s.ReadAll(), QByteArray("\x06\x07\x08", 3));
}

// Scoped read ends nest: an inner block's end holds inside it, the outer
// one again after it, and none after both, however the scopes are left.
TEST(BaseReadWrite, ScopedReadEndsNestAndGiveBackTheOuterEnd)
{
    Device d(QByteArray("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
    BaseReadWrite s(&d.buffer, II);
    {
        const BaseReadWrite::ScopedReadEnd outer(s, 6);
        try {
            // This end is a device position as well, so the first read gives two bytes and ReadU8
            // throws at 2. The scope is thus left by an exception, and its destructor must bring
            // back 6.
            const BaseReadWrite::ScopedReadEnd inner(s, 2);
            EXPECT_EQ(s.Read(8), QByteArray("\x01\x02", 2));
            s.ReadU8();
        } catch (const Pelor::Document::FileFormat::FileFormatError&) {
        }
        EXPECT_EQ(s.ReadEnd(), 6);
        EXPECT_EQ(s.Read(8), QByteArray("\x03\x04\x05\x06", 4));
        {
            // Without an end argument the scope lifts the limit for its lifetime, then restores
            // it.
            const BaseReadWrite::ScopedReadEnd lifted(s);
            EXPECT_EQ(s.ReadEnd(), -1);
        }
        EXPECT_EQ(s.ReadEnd(), 6);
    }
    EXPECT_EQ(s.ReadEnd(), -1);
    EXPECT_EQ(s.ReadAll(), QByteArray("\x07\x08", 2));
}

TEST(BaseReadWrite, ReadNeverReservesMoreThanTheDeviceHolds)
{
    Device d(QByteArray("\x01\x02\x03\x04", 4));
    BaseReadWrite s(&d.buffer, II);
    ASSERT_TRUE(s.Skip(1));
    // The count must be cut down to the three bytes left before memory is reserved. Otherwise a
    // huge length taken from a damaged file would ask for a terabyte.
    const QByteArray got = s.Read(int64_t(1) << 40);
    EXPECT_EQ(got, QByteArray("\x02\x03\x04", 3));
    EXPECT_GE(got.capacity(), 3);
    // A loose bound, since the exact capacity is up to Qt.
    EXPECT_LT(got.capacity(), 1 << 20);
    EXPECT_TRUE(s.Read(5).isEmpty());
    EXPECT_TRUE(s.Read(-1).isEmpty());
}

TEST(BaseReadWrite, ACopyHasItsOwnCodecUntilItTakesTheOriginals)
{
    Device a(QByteArray("AAAA"));
    Device b(QByteArray("BBBB"));
    BaseReadWrite first(&a.buffer, II);
    BaseReadWrite copy(first);
    EXPECT_EQ(copy.m_device, first.m_device);
    // A copy shares the device but gets a new codec, whose `file` points at the copy.
    EXPECT_NE(copy.Codec(), first.Codec());
    EXPECT_EQ(copy.Codec()->file, &copy);

    // A taken-over codec stays bound to the structure it was made for: the
    // copy, now over another device, decodes from the first one's device.
    copy.m_device = &b.buffer;
    // SetCodec does not rebind the codec. DecodeBytes therefore reads 'A' from the first device
    // while ReadU8 reads 'B' from the copy's own, and `first` must live as long as the copy
    // decodes through its codec.
    copy.SetCodec(first.Codec());
    EXPECT_EQ(copy.Codec(), first.Codec());
    char out[2] = {};
    EXPECT_EQ(copy.DecodeBytes(out, 2), 2);
    EXPECT_EQ(out[0], 'A');
    EXPECT_EQ(copy.ReadU8(), 'B');
}

// A format whose load reads past the end of its data.
struct ShortReadFormat : Pelor::Document::FileFormat::FileFormatBase {
    int ReservedA() override { return 0; }
    const char* Extension() override { return "srf"; }
    const char* FilterText() override { return "Short (*.srf)"; }
    bool Probe(QIODevice*) override { return true; }
    int Capabilities() override { return 1; }
    int FormatId() override { return 99; }
    bool LoadMetaInfo(QIODevice*, const Pelor::Document::MetaData::ptr&) override { return false; }
    bool LoadPlane(QIODevice* device, Pelor::DataStorage::PixelPlane&, Pelor::CMM::cProfile::ptr_t&,
                   Pelor::Document::MetaData::ptr&, QImage*, Pelor::DataStorage::ProgressData*) override
    {
        // RunGuarded turns an exception from the lambda into a false return, stores its text in
        // m_error and logs it. The two names are used for the log line.
        return RunGuarded("ShortReadFormat", "LoadPlane", [&] {
            BaseReadWrite s(device, MM);
            s.ReadU32();
            return true;
        });
    }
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
};

TEST(BaseReadWrite, AnEntryPointTurnsAShortReadIntoItsErrorText)
{
    // Must exist before the load, so that it catches the line logged there.
    Pelor::Test::LogCapture log("default");
    // Two bytes for a four-byte read, so the load fails on its first value.
    Device d(QByteArray("\x01\x02", 2));
    ShortReadFormat format;
    Pelor::DataStorage::PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr noMetadata;
    EXPECT_FALSE(format.LoadPlane(&d.buffer, plane, profile, noMetadata, nullptr, nullptr));
    EXPECT_EQ(format.m_error.toStdString(), "Read error!");
    const std::vector<std::string> lines = Pelor::Test::stdStrings(log.criticals());
    // Stops the test unless there is exactly one line, because the next check indexes it.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "ShortReadFormat::LoadPlane() : exception caught Read error!");
}

} // namespace

} // namespace BaseReadWriteTestFile
