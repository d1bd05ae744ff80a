// The Base64 device: the RFC 4648 test vectors against Qt's own encoder,
// byte-at-a-time writing, padding on close, decoding with blanks, seeking,
// open-mode rules and a target that refuses bytes.

#include "fileformat/core/Base64Device.h"
#include "fileformat/core/FileFormatError.h"

#include <QBuffer>

#include <gtest/gtest.h>

// Names of this file, apart from those of the files it is compiled with.
namespace Base64DeviceTestFile {

namespace {

using Pelor::Document::FileFormat::Base64Device;
using Pelor::Document::FileFormat::FileFormatError;

QByteArray encoded(const QByteArray& bytes, bool oneByOne)
{
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    {
        Base64Device device(&target);
        EXPECT_TRUE(device.open(QIODevice::WriteOnly));
        if (oneByOne) {
            for (char c : bytes)
                device.write(&c, 1);
        } else {
            device.write(bytes);
        }
        device.close();
    }
    return target.data();
}

TEST(Base64Device, WritesTheRfcVectorsAsQtEncodesThem)
{
    for (const char* text : {"", "f", "fo", "foo", "foob", "fooba", "foobar"}) {
        const QByteArray bytes(text);
        EXPECT_EQ(encoded(bytes, false), bytes.toBase64()) << text;
        EXPECT_EQ(encoded(bytes, true), bytes.toBase64()) << text;
    }
    // Every byte value, in a length that needs two padding characters.
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(char(i));
    all.append('x');
    EXPECT_EQ(encoded(all, false), all.toBase64());
}

TEST(Base64Device, NothingReachesTheTargetBeforeAGroupIsComplete)
{
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    Base64Device device(&target);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    device.write("ab", 2);
    EXPECT_TRUE(target.data().isEmpty());
    device.write("c", 1);
    EXPECT_EQ(target.data(), "YWJj");
    device.write("d", 1);
    // The destructor writes the last group.
}

TEST(Base64Device, ReadsSkippingBlanksAndPaddingGivesZeros)
{
    QBuffer target;
    target.setData("Zm9v\n YmFy\r\nZg==");
    target.open(QIODevice::ReadOnly);
    Base64Device device(&target);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(device.size(), 16 * 3 / 4);
    EXPECT_EQ(device.read(9), QByteArray("foobarf\0\0", 9));
    EXPECT_TRUE(device.atEnd());
    // Past the text: zero bytes.
    EXPECT_EQ(device.read(3), QByteArray(3, '\0'));
    // Seeking back and forward decodes from the start again.
    ASSERT_TRUE(device.seek(4));
    EXPECT_EQ(device.read(2), "ar");
    ASSERT_TRUE(device.seek(1));
    EXPECT_EQ(device.read(2), "oo");
}

TEST(Base64Device, OpenModesMustMatchAnOpenTarget)
{
    QBuffer target;
    target.open(QIODevice::ReadOnly);
    Base64Device device(&target);
    EXPECT_FALSE(device.open(QIODevice::WriteOnly));
    EXPECT_FALSE(device.isOpen());
    EXPECT_EQ(target.openMode() & QIODevice::ReadWrite, QIODevice::ReadOnly);
    ASSERT_TRUE(device.open(QIODevice::ReadOnly));
    EXPECT_EQ(device.write("abc", 3), -1);
    // A closed target is opened in the device's mode.
    QBuffer closed;
    Base64Device second(&closed);
    EXPECT_TRUE(second.open(QIODevice::WriteOnly));
    EXPECT_TRUE(closed.isOpen());
    Base64Device none(nullptr);
    EXPECT_FALSE(none.open(QIODevice::WriteOnly));
}

// A target that takes at most two bytes per write.
class ShortWriter : public QBuffer {
protected:
    qint64 writeData(const char* data, qint64 count) override { return QBuffer::writeData(data, std::min<qint64>(count, 2)); }
};

TEST(Base64Device, ATargetTakingFewerCharactersIsAWriteError)
{
    ShortWriter target;
    target.open(QIODevice::WriteOnly);
    Base64Device device(&target);
    ASSERT_TRUE(device.open(QIODevice::WriteOnly));
    EXPECT_THROW(device.write("abc", 3), FileFormatError);
    device.write("a", 1);
    EXPECT_THROW(device.close(), FileFormatError);
}

} // namespace

} // namespace Base64DeviceTestFile
