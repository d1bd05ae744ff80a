#pragma once

// A device in front of another (the target): bytes written to it reach the
// target as Base64 text (RFC 4648 alphabet, "=" padding, no line breaks);
// bytes read from it are decoded from the target's Base64 text.
//
// Edge rules:
//  - Writing sends four characters per three bytes as soon as they are
//    complete; close (or destruction) writes the last one or two bytes with
//    "==" or "=". A target that takes fewer characters throws
//    FileFormatError "Write error!" (the destructor swallows it).
//  - Reading skips backspace, tab, line feed, carriage return and blank;
//    "=", a character the target cannot give and any other character
//    outside the alphabet count as the value 0, so reading past the text
//    yields zero bytes.
//  - open opens a closed target in the same mode; an open target must be
//    open for what this device is opened for. The device is unbuffered.
//  - size is the text length times 3 / 4; the text length is the one given
//    to the constructor, or the target's size at opening when 0.

#include <QIODevice>

#include <cstdint>

namespace Pelor::Document::FileFormat {

class Base64Device : public QIODevice {
public:
    explicit Base64Device(QIODevice* target, int64_t length = 0);
    ~Base64Device() override;

    bool open(OpenMode mode) override;
    void close() override;
    qint64 size() const override;
    bool seek(qint64 position) override;
    bool atEnd() const override;

protected:
    qint64 readData(char* data, qint64 count) override;
    qint64 writeData(const char* data, qint64 count) override;

private:
    // Writes the characters of the pending one or two bytes with padding.
    void writeLastGroup();
    void writeChars(const char* chars, int count);

    QIODevice* m_target;
    int64_t m_start = 0;
    int64_t m_length;
    uint32_t m_bits = 0;
    int m_pending = 0;
};

} // namespace Pelor::Document::FileFormat
