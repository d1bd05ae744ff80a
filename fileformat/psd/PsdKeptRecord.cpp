// The fill and shape records a PSD read keeps with its layers, made into
// their kept bytes and checked on the way back.

#include "fileformat/psd/PsdKeptRecord.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdFileStruct.h"

#include <QBuffer>

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint8_t kLayout = 1;
constexpr int kFixedBytes = 24;
constexpr uint8_t kWithoutPixels = 1, kStrokeBlock = 2;
constexpr uint32_t kMaskFlags = 0x7;

void appendU32(QByteArray& bytes, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(uint8_t(value >> shift)));
}

uint32_t u32At(const QByteArray& bytes, int at)
{
    uint32_t value = 0;
    for (int k = 0; k < 4; ++k)
        value = value << 8 | uint8_t(bytes[at + k]);
    return value;
}

// "'PtFl'", or the number for a key that is not four printable characters.
QString keyText(uint32_t key)
{
    const QByteArray text = fourCCBytes(key);
    for (const char c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            return QStringLiteral("0x%1").arg(key, 8, 16, QLatin1Char('0'));
    return QStringLiteral("'%1'").arg(QString::fromLatin1(text));
}

bool isArtboardKey(uint32_t key)
{
    return key == fourCC("artb") || key == fourCC("artd") || key == fourCC("abdd");
}

bool printable(uint32_t key)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(key >> shift);
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

// The descriptor of a block (its version word first); throws
// FileFormatError where it does not read. `end` gets the bytes read.
ContainerNode::ptr blockDescriptor(const QByteArray& block, int64_t* end = nullptr, uint32_t* version = nullptr)
{
    QByteArray copy = block;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct file(&buffer, 1);
    const uint32_t v = file.ReadU32();
    if (version)
        *version = v;
    const ContainerNode::ptr root = ContainerNode::Create();
    if (v == 16)
        file.ReadDescriptor(root);
    if (end)
        *end = file.Pos();
    return root;
}

// Why a kept fill block does not check: its version word, a descriptor
// that reads to the block's end (but for padding) and what it fills with:
// the pattern a pattern fill names (in its own block, "PtFl", or as a stroke
// content block, "vscg", after the content's key), the noise form of a
// gradient fill ("GdFl"), the rectangle of an artboard ("artb", "artd",
// "abdd").
QString fillBlockTrouble(uint32_t key, const QByteArray& block)
{
    const bool content = key == fourCC("vscg");
    if (content && !block.startsWith("PtFl"))
        return QStringLiteral("its content is not a pattern fill");
    const QByteArray body = content ? block.mid(4) : block;
    try {
        int64_t end = 0;
        uint32_t version = 0;
        const ContainerNode::ptr root = blockDescriptor(body, &end, &version);
        if (version != 16)
            return QStringLiteral("its descriptor version is %1, not 16").arg(version);
        const int64_t left = int64_t(body.size()) - end;
        if (left > 3)
            return QStringLiteral("%1 its descriptor").arg(countOf(left, "byte follows", "bytes follow"));
        if (isArtboardKey(key)) {
            QString trouble;
            if (PsdFileStruct::ArtboardRect(root, &trouble).isEmpty())
                return trouble.isEmpty() ? QStringLiteral("its descriptor gives no artboard rectangle") : trouble;
            return QString();
        }
        // An object item holds its descriptor, named by its class.
        if (key == fourCC("GdFl")) {
            const ContainerNode::ptr gradient = root->Container(0)->Container("Grad")->Container(0);
            if (gradient->Container("GrdF")->Data("GrdF")->Value(0).toByteArray() != "ClNs")
                return QStringLiteral("its gradient is not a noise gradient");
            return QString();
        }
        const ContainerNode::ptr pattern = root->Container(0)->Container("Ptrn")->Container(0);
        if (pattern->Data("Idnt")->StringValue(0).isEmpty())
            return QStringLiteral("its descriptor names no pattern");
    } catch (const FileFormatError& e) {
        return QStringLiteral("its descriptor does not read: %1").arg(e.m_message);
    }
    return QString();
}

bool refuse(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

// The record's fields from its bytes, which hold at least the fixed ones
// and are of the known layout; `bits` gets its byte of bits. Why the fill
// block's length does not match what follows, else empty.
QString decodeFields(const QByteArray& bytes, PsdKeptRecord& read, uint8_t& bits)
{
    read.kind = uint8_t(bytes[1]);
    read.sourceKey = u32At(bytes, 2);
    read.flags = uint8_t(bytes[6]);
    bits = uint8_t(bytes[7]);
    read.withoutPixels = (bits & kWithoutPixels) != 0;
    read.strokeBlock = (bits & kStrokeBlock) != 0;
    read.fillKey = u32At(bytes, 8);
    read.maskKey = u32At(bytes, 12);
    read.maskFlags = u32At(bytes, 16);
    const uint32_t length = u32At(bytes, 20);
    if (uint64_t(length) != uint64_t(bytes.size() - kFixedBytes))
        return QStringLiteral("the record gives its fill block %1 where %2 follow")
            .arg(countOf(length, "byte", "bytes"))
            .arg(bytes.size() - kFixedBytes);
    read.fillBlock = bytes.mid(kFixedBytes);
    return QString();
}

// Why the fields every kind shares do not check, else empty.
QString sharedFieldsTrouble(const PsdKeptRecord& read, uint8_t bits)
{
    if (read.kind != PsdKeptRecord::Pixels && read.kind != PsdKeptRecord::Shapes &&
        read.kind != PsdKeptRecord::Artboard)
        return QStringLiteral("the record's kind is %1; kinds are 1 (pixels), 2 (shapes) and 3 (an artboard)")
            .arg(read.kind);
    if (read.sourceKey != 0 && !printable(read.sourceKey))
        return QStringLiteral("the record's name-source key %1 is not four characters").arg(keyText(read.sourceKey));
    if (read.maskKey != 0 && read.maskKey != fourCC("vmsk") && read.maskKey != fourCC("vsms"))
        return QStringLiteral("the record's vector-mask key is %1, not 'vmsk' or 'vsms'").arg(keyText(read.maskKey));
    if (read.maskFlags & ~kMaskFlags)
        return QStringLiteral("the record's vector-mask flags 0x%1 hold bits past 0x7").arg(read.maskFlags, 0, 16);
    if (bits & ~(kWithoutPixels | kStrokeBlock))
        return QStringLiteral("the record's bits 0x%1 hold bits past 0x3").arg(bits, 0, 16);
    return QString();
}

QString artboardTrouble(const PsdKeptRecord& read, uint8_t bits)
{
    if (!isArtboardKey(read.fillKey))
        return QStringLiteral("the artboard record's block key is %1, not 'artb', 'artd' or 'abdd'")
            .arg(keyText(read.fillKey));
    if (read.sourceKey != 0 || read.flags != 0 || bits != 0 || read.maskKey != 0 || read.maskFlags != 0)
        return QStringLiteral("the artboard record gives a layer's keys, flags or bits");
    const QString trouble = fillBlockTrouble(read.fillKey, read.fillBlock);
    if (!trouble.isEmpty())
        return QStringLiteral("the record's block %1: %2").arg(keyText(read.fillKey), trouble);
    return QString();
}

QString pixelsTrouble(const PsdKeptRecord& read, uint8_t bits)
{
    if (read.fillKey != fourCC("PtFl") && read.fillKey != fourCC("vscg") && read.fillKey != fourCC("GdFl"))
        return QStringLiteral("the record keeps the pixels of a %1 fill; only a pattern fill ('PtFl', or 'vscg' of "
                              "a pattern) or a noise gradient ('GdFl') is kept so")
            .arg(keyText(read.fillKey));
    if (bits != 0 || read.maskFlags != 0)
        return QStringLiteral("the record of pixels has shape bits 0x%1 or vector-mask flags 0x%2")
            .arg(bits, 0, 16)
            .arg(read.maskFlags, 0, 16);
    if (read.fillBlock.isEmpty())
        return QStringLiteral("the record of pixels keeps no fill block");
    const QString trouble = fillBlockTrouble(read.fillKey, read.fillBlock);
    if (!trouble.isEmpty())
        return QStringLiteral("the record's fill block %1: %2").arg(keyText(read.fillKey), trouble);
    return QString();
}

QString shapesTrouble(const PsdKeptRecord& read)
{
    if (read.fillKey != fourCC("SoCo") && read.fillKey != fourCC("GdFl") && read.fillKey != fourCC("vscg"))
        return QStringLiteral("the shape record's fill key is %1, not 'SoCo', 'GdFl' or 'vscg'")
            .arg(keyText(read.fillKey));
    if (!read.fillBlock.isEmpty())
        return QStringLiteral("the shape record keeps a fill block of %1; its fill is written from the shapes")
            .arg(countOf(read.fillBlock.size(), "byte", "bytes"));
    return QString();
}

} // namespace

IRect KeptArtboardRect(const PsdKeptRecord& record)
{
    if (record.kind != PsdKeptRecord::Artboard)
        return IRect();
    try {
        return PsdFileStruct::ArtboardRect(blockDescriptor(record.fillBlock));
    } catch (const FileFormatError&) {
        return IRect();
    }
}

KeptFileRecord KeepPsdRecord(const PsdKeptRecord& record)
{
    QByteArray bytes;
    bytes.reserve(kFixedBytes + record.fillBlock.size());
    bytes.append(char(kLayout));
    bytes.append(char(record.kind));
    appendU32(bytes, record.sourceKey);
    bytes.append(char(record.flags));
    bytes.append(char((record.withoutPixels ? kWithoutPixels : 0) | (record.strokeBlock ? kStrokeBlock : 0)));
    appendU32(bytes, record.fillKey);
    appendU32(bytes, record.maskKey);
    appendU32(bytes, record.maskFlags);
    appendU32(bytes, uint32_t(record.fillBlock.size()));
    bytes.append(record.fillBlock);
    return KeptFileRecord{kPsdRecordTag, bytes};
}

bool ReadPsdKeptRecord(const KeptFileRecord& kept, PsdKeptRecord& record, QString* why)
{
    if (kept.format != kPsdRecordTag)
        return refuse(why, QStringLiteral("the record is one of the format %1, not PSD's").arg(keyText(kept.format)));
    const QByteArray& bytes = kept.bytes;
    if (bytes.size() < kFixedBytes)
        return refuse(why, QStringLiteral("the record holds %1, fewer than the %2 of its fields")
                               .arg(countOf(bytes.size(), "byte", "bytes"))
                               .arg(kFixedBytes));
    if (uint8_t(bytes[0]) != kLayout)
        return refuse(why, QStringLiteral("the record's layout is %1; this reader knows %2")
                               .arg(uint8_t(bytes[0]))
                               .arg(kLayout));
    PsdKeptRecord read;
    uint8_t bits = 0;
    QString trouble = decodeFields(bytes, read, bits);
    if (trouble.isEmpty())
        trouble = sharedFieldsTrouble(read, bits);
    if (trouble.isEmpty())
        trouble = read.kind == PsdKeptRecord::Artboard ? artboardTrouble(read, bits)
                  : read.kind == PsdKeptRecord::Pixels ? pixelsTrouble(read, bits)
                                                       : shapesTrouble(read);
    if (!trouble.isEmpty())
        return refuse(why, trouble);
    record = std::move(read);
    return true;
}

} // namespace Pelor::Document::FileFormat
