#pragma once

// A layered file read, saved, read again and saved again through its own
// format, as canvora-convert converts it to a file of its own format: the
// first save must read back, without damage where the file read without,
// and the second save must write the same bytes. What a save drops or
// changes it does so once; a difference between the two saves is something
// the reader or the writer does not keep of what the writer itself wrote.
// The time of the save, which the writers stamp into the Exif block
// ("YYYY:MM:DD HH:MM:SS"), is the one difference allowed. Shared by the
// round-trip harness and the test that runs its seeds.

#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

namespace Pelor::Test {

// The formats of the round trip, chosen by the first byte of an input.
inline constexpr const char* kResaveFormats[] = {"pelor", "psd", "psb"};

// Documents above this many pixels are left after loading: the readers
// bound what a file can ask for, and the composite and the writer do the
// same work at any size.
inline constexpr int64_t kResaveMaxPixels = 512 * 512;

struct ResaveResult {
    bool compared = false; // the input read and its first save written
    std::string fault;     // what went wrong after the first save, or empty
};

// IN read and saved as OUT through the format of OUT's extension; false
// with the reason in `message` (also for a document above the bound).
// `damage` receives what the read read with damage.
inline bool resaveOnce(const QString& in, const QString& out, QString& message, QStringList& damage)
{
    Document::NamedDocumentList documents;
    if (!Tools::Convert::loadDocuments(in, documents, message, &damage))
        return false;
    const ISize canvas = documents.Current()->Size();
    if (int64_t(canvas.w) * int64_t(canvas.h) > kResaveMaxPixels) {
        message = QStringLiteral("above the bound");
        return false;
    }
    DataStorage::PixelPlane picture;
    if (!Tools::Convert::documentPicture(documents, picture, message))
        return false;
    const std::unique_ptr<Document::FileFormat::FileFormatBase> format =
        Tools::Convert::formatForExtension(out.mid(out.lastIndexOf(QLatin1Char('.')) + 1));
    return format && Tools::Convert::savePicture(*format, documents, picture, out, message);
}

// The file's bytes with every Exif date and time made zeros.
inline QByteArray withoutSaveTimes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray bytes = file.readAll();
    static const QRegularExpression stamp(QStringLiteral("\\d{4}:\\d{2}:\\d{2} \\d{2}:\\d{2}:\\d{2}"));
    // Every byte a character (the QByteArray overload stops at the first zero).
    const QString text = QString::fromLatin1(bytes.constData(), bytes.size());
    for (auto it = stamp.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        bytes.replace(m.capturedStart(), m.capturedLength(), QByteArray("0000:00:00 00:00:00"));
    }
    return bytes;
}

// IN saved as `first`, that saved as `second` (both with IN's extension).
inline ResaveResult resaveTwice(const QString& in, const QString& first, const QString& second)
{
    ResaveResult result;
    QString message;
    QStringList damage, againDamage;
    QFile::remove(first);
    QFile::remove(second);
    if (!resaveOnce(in, first, message, damage))
        return result;
    result.compared = true;
    if (!resaveOnce(first, second, message, againDamage)) {
        result.fault = "the first save does not read back and save: " + message.toStdString();
        return result;
    }
    if (damage.isEmpty() && !againDamage.isEmpty()) {
        result.fault = "the first save reads with damage: " + againDamage.join(QStringLiteral("; ")).toStdString();
        return result;
    }
    const QByteArray a = withoutSaveTimes(first), b = withoutSaveTimes(second);
    if (a != b) {
        int at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        result.fault = "the two saves differ from byte " + std::to_string(at) + " (" + std::to_string(a.size()) +
                       " and " + std::to_string(b.size()) + " bytes)";
    }
    return result;
}

// A harness input: a byte choosing the format, then the file, written into
// the folder and taken round.
inline ResaveResult resaveInput(const uint8_t* data, size_t size, const QString& folder, QString* format = nullptr)
{
    if (size < 1)
        return {};
    const QString extension = QLatin1String(kResaveFormats[data[0] % std::size(kResaveFormats)]);
    if (format)
        *format = extension;
    const QString in = folder + QStringLiteral("/in.") + extension;
    {
        QFile file(in);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char*>(data + 1), qint64(size - 1)) != qint64(size - 1))
            return {};
    }
    return resaveTwice(in, folder + QStringLiteral("/first.") + extension,
                       folder + QStringLiteral("/second.") + extension);
}

} // namespace Pelor::Test
