// Texts of the native format, deflated through a codec of their own.

#include "fileformat/native/PelorCompressedText.h"

#include "fileformat/codecs/PelorZipCodecs.h"

#include <vector>

namespace Pelor::Document::FileFormat {

// Deflates the text through a codec made for this one record; ReadCompressedText takes the byte
// count and the stream back in the same order.
int64_t WriteCompressedText(BaseReadWrite& structure, const QString& text)
{
    const std::shared_ptr<Codecs::BaseCodec> kept = structure.Codec();
    structure.SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(&structure));
    int64_t bytes = 0;
    try {
        structure.WriteU32(uint32_t(text.size()) * 2);
        bytes = 4 + structure.EncodeU16(reinterpret_cast<const uint16_t*>(text.utf16()), int32_t(text.size()));
    } catch (...) {
        // A failed write must not leave the structure on the text's codec either.
        structure.SetCodec(kept);
        throw;
    }
    structure.SetCodec(kept);
    return bytes;
}

QString ReadCompressedText(BlockFileStruct& view)
{
    view.SetCodec(std::make_shared<Codecs::PelorZipPredCodec>(&view));
    const uint32_t bytes = view.ReadU32();
    const int64_t units = bytes / 2;
    // Empty but not null, so a caller can tell an empty text from a failed read.
    if (units == 0)
        return QStringLiteral("");
    // Tested before the buffer is allocated, so a damaged count cannot demand gigabytes; the first
    // bound also keeps the units within int32_t for the decoder.
    if (units > 0x3FFFFFFF || units * 2 > view.Remaining() * kMaxInflateRatio)
        return QString();
    std::vector<uint16_t> data(static_cast<size_t>(units));
    const int64_t got = ReadingPart([&] { return QStringLiteral("the text in %1").arg(view.Described()); },
                                    [&] { return view.DecodeU16(data.data(), int32_t(units)); });
    if (got != units)
        return QString();
    return QString::fromUtf16(data.data(), int(units));
}

} // namespace Pelor::Document::FileFormat
