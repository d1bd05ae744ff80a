#pragma once

// A layered file read and saved through its own format, as canvora-convert
// converts it to a file of its own format with the save options the input
// chooses; that save read and saved again; and, for a PSD or PSB, the
// document read from it saved as a native document too, that read and
// saved again. The first save must read back, without damage where the
// file read without, and saved again it must give the same bytes: what a
// save drops or changes it does so once, and a difference between the two
// saves is something the reader or the writer does not keep of what the
// writer itself wrote. A native document is its own first save: the native
// file of any input, read and saved again unchanged, is the same bytes.
// The time of the save, which the writers stamp into the Exif block
// ("YYYY:MM:DD HH:MM:SS"), is the one difference allowed. Shared by the
// round-trip harness and the test that runs its seeds.

#include "document/DocumentData.h"
#include "document/layers/Layer.h"
#include "document/layers/LayerGroup.h"
#include "document/layers/LayerVisitor.h"
#include "tests/common/SaveTimes.h"
#include "tools/convert/ConvertFormats.h"
#include "tools/convert/Converter.h"
#include "tools/convert/SaveOptions.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

namespace Pelor::Test {

// The formats of the round trip, chosen by the first byte of an input modulo
// their count.
inline constexpr const char* kResaveFormats[] = {"pelor", "psd", "psb"};

// The save options the first byte chooses beside the format: bit k of the
// byte divided by the format count turns the k-th of these off (a key the
// format does not read is passed over). Seeds, whose byte is the format's
// index, save with every default.
inline constexpr const char* kResaveOptionKeys[] = {"UsedProfile", "UsedExif", "UsedAlpha", "UsedLayers",
                                                    "UsedDocPaths"};

// The work a document may ask for: its pixels times one more than its
// layers, summed over the file's documents. The readers bound what a file
// can ask for by the formats' limits; the round trip composites and writes
// every document three or four times, so that a bound on the work, whatever
// the page's shape, keeps each input's time within a small multiple of a
// few megapixels' work.
inline constexpr int64_t kResaveMaxWork = int64_t(1) << 23;

struct ResaveResult {
    bool compared = false; // the input read and its first save written
    std::string fault;     // what went wrong after the first save, or empty
};

// The options of the bits for the format of the extension.
inline Tools::Convert::SaveOptions resaveOptions(const QString& extension, unsigned bits)
{
    const bool native = extension == QLatin1String("pelor");
    Tools::Convert::SaveOptions options;
    for (size_t k = 0; k < std::size(kResaveOptionKeys); ++k) {
        // The native format keeps the profile and the metadata alone.
        if (!(bits >> k & 1) || (native && k >= 2))
            continue;
        options.push_back({QStringLiteral("%1/%2").arg(native ? QStringLiteral("Pelor") : QStringLiteral("PSD"),
                                                       QLatin1String(kResaveOptionKeys[k])),
                           QStringLiteral("false")});
    }
    return options;
}

// The work of the documents (kResaveMaxWork).
inline int64_t resaveWork(const Document::NamedDocumentList& documents)
{
    struct Count : Document::LayerVisitor {
        Count() : LayerVisitor(true, true) {}
        void VisitLayer(Document::Layer&) override { ++layers; }
        int64_t layers = 0;
    };
    int64_t work = 0;
    for (const Document::NamedDocument& named : documents.documents) {
        if (!named.document)
            continue;
        Count count;
        if (named.document->Root())
            named.document->Root()->Accept(count);
        const ISize size = named.document->Size();
        work += int64_t(std::max(size.w, 0)) * int64_t(std::max(size.h, 0)) * (count.layers + 1);
    }
    return work;
}

// The documents of IN; false with the reason in `message` (also for
// documents above the bound of work). `damage` receives what the read read
// with damage.
inline bool resaveRead(const QString& in, Document::NamedDocumentList& documents, QString& message,
                       QStringList& damage)
{
    if (!Tools::Convert::loadDocuments(in, documents, message, &damage))
        return false;
    if (resaveWork(documents) > kResaveMaxWork) {
        message = QStringLiteral("above the bound of work");
        return false;
    }
    return true;
}

// The documents and their picture saved as OUT through the format of OUT's
// extension.
inline bool resaveWrite(Document::NamedDocumentList& documents, const DataStorage::PixelPlane& picture,
                        const QString& out, const Tools::Convert::SaveOptions& options, QString& message)
{
    const std::unique_ptr<Document::FileFormat::FileFormatBase> format =
        Tools::Convert::formatForExtension(out.mid(out.lastIndexOf(QLatin1Char('.')) + 1));
    return format && Tools::Convert::savePicture(*format, documents, picture, out, message, options);
}

// The documents saved as OUT, their picture made as the converter makes it.
inline bool resaveWrite(Document::NamedDocumentList& documents, const QString& out,
                        const Tools::Convert::SaveOptions& options, QString& message)
{
    DataStorage::PixelPlane picture;
    return Tools::Convert::documentPicture(documents, picture, message) &&
           resaveWrite(documents, picture, out, options, message);
}

// The file's bytes with every Exif date and time made zeros.
inline QByteArray withoutSaveTimes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return withoutSaveTimes(file.readAll());
}

// `saved` (a save of a document that read without damage when `clean`) read
// and saved again as `again`, with the same options: empty where it reads
// back and gives the same bytes, else what went wrong, in `what`'s words
// ("the first save").
inline std::string resaveAgain(const QString& saved, const QString& again, const Tools::Convert::SaveOptions& options,
                               bool clean, const char* what)
{
    QString message;
    QStringList damage;
    Document::NamedDocumentList documents;
    QFile::remove(again);
    if (!Tools::Convert::loadDocuments(saved, documents, message, &damage) ||
        !resaveWrite(documents, again, options, message))
        return std::string(what) + " does not read back and save: " + message.toStdString();
    if (clean && !damage.isEmpty())
        return std::string(what) + " reads with damage: " + damage.join(QStringLiteral("; ")).toStdString();
    const QByteArray a = withoutSaveTimes(saved), b = withoutSaveTimes(again);
    if (a == b)
        return {};
    int at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    return std::string(what) + " saved again differs from byte " + std::to_string(at) + " (" +
           std::to_string(a.size()) + " and " + std::to_string(b.size()) + " bytes)";
}

// IN read and saved as `first` (IN's extension) with the options, that saved
// again as `second`; a PSD or PSB also saved as the native `native`, that
// saved again as `nativeAgain`.
inline ResaveResult resaveTwice(const QString& in, const QString& first, const QString& second, const QString& native,
                                const QString& nativeAgain, unsigned bits = 0)
{
    ResaveResult result;
    QString message;
    QStringList damage;
    Document::NamedDocumentList documents;
    QFile::remove(first);
    QFile::remove(native);
    const QString extension = first.mid(first.lastIndexOf(QLatin1Char('.')) + 1);
    const Tools::Convert::SaveOptions options = resaveOptions(extension, bits);
    // One picture for both saves of the input, as each conversion of it
    // would make it.
    DataStorage::PixelPlane picture;
    if (!resaveRead(in, documents, message, damage) || !Tools::Convert::documentPicture(documents, picture, message) ||
        !resaveWrite(documents, picture, first, options, message))
        return result;
    result.compared = true;
    const bool toNative = extension != QLatin1String("pelor");
    const Tools::Convert::SaveOptions nativeOptions = resaveOptions(QStringLiteral("pelor"), bits);
    if (toNative && !resaveWrite(documents, picture, native, nativeOptions, message)) {
        result.fault = "the document does not save as a native file: " + message.toStdString();
        return result;
    }
    result.fault = resaveAgain(first, second, options, damage.isEmpty(), "the first save");
    if (result.fault.empty() && toNative)
        result.fault = resaveAgain(native, nativeAgain, nativeOptions, damage.isEmpty(), "the native save");
    return result;
}

// A harness input: a byte choosing the format and the save options, then
// the file, written into the folder and taken round.
inline ResaveResult resaveInput(const uint8_t* data, size_t size, const QString& folder, QString* format = nullptr)
{
    if (size < 1)
        return {};
    const size_t formats = std::size(kResaveFormats);
    const QString extension = QLatin1String(kResaveFormats[data[0] % formats]);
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
                       folder + QStringLiteral("/second.") + extension, folder + QStringLiteral("/native.pelor"),
                       folder + QStringLiteral("/again.pelor"), unsigned(data[0] / formats));
}

} // namespace Pelor::Test
