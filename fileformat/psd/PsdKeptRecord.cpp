// The fill and shape records a PSD read keeps with its layers, made into
// their kept bytes and checked on the way back.

#include "fileformat/psd/PsdKeptRecord.h"

#include "app/VisibleText.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdFileStruct.h"

#include <QBuffer>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

// The record of KeepPsdRecord starts with 24 fixed bytes, big-endian: layout at 0, kind at 1,
// name-source key at 2, flags at 6, bits at 7, fill key at 8, mask key at 12, mask flags at 16 and
// the block's length at 20. The fill block runs from 24 to the end. ReadPsdKeptRecord refuses
// another layout number, so a change to these positions needs a new number or old records would be
// misread.
constexpr uint8_t kLayout = 1;
constexpr int kFixedBytes = 24;
// Bits of the byte at offset 7. sharedFieldsTrouble refuses bits outside these two, so a record
// that uses a further bit is turned down instead of being read without it.
constexpr uint8_t kWithoutPixels = 1, kStrokeBlock = 2;
constexpr uint32_t kMaskFlags = 0x7;

void appendU32(QByteArray& bytes, uint32_t value)
{
    // Highest byte first, the order u32At reads: 0x01020304 is appended as 01 02 03 04, whatever
    // the byte order of the machine.
    for (int shift = 24; shift >= 0; shift -= 8)
        bytes.append(char(uint8_t(value >> shift)));
}

// Does no bounds check: the caller must have made sure that at + 4 bytes are there.
uint32_t u32At(const QByteArray& bytes, int at)
{
    uint32_t value = 0;
    // The cast to uint8_t matters where char is signed: a byte 0xFF would otherwise widen to
    // 0xFFFFFFFF and overwrite the bytes already gathered.
    for (int k = 0; k < 4; ++k)
        value = value << 8 | uint8_t(bytes[at + k]);
    return value;
}

// "'PtFl'", or the number for a key that is not four printable characters.
QString keyText(uint32_t key)
{
    const QByteArray text = fourCCBytes(key);
    // One unprintable byte turns the whole key into hex, so that a message never carries control
    // characters: the key 1 reads 0x00000001, padded to eight digits.
    for (const char c : text)
        if (uint8_t(c) < 0x20 || uint8_t(c) > 0x7E)
            return QStringLiteral("0x%1").arg(key, 8, 16, QLatin1Char('0'));
    return QStringLiteral("'%1'").arg(QString::fromLatin1(text));
}

bool isArtboardKey(uint32_t key)
{
    return key == fourCC("artb") || key == fourCC("artd") || key == fourCC("abdd");
}

// The descriptor of a block (its version word first); throws
// FileFormatError where it does not read. `end` gets the bytes read.
ContainerNode::ptr blockDescriptor(const QByteArray& block, int64_t* end = nullptr, uint32_t* version = nullptr)
{
    // The buffer reads from this copy, which has to outlive `file`. The returned tree is held by
    // its own pointer and outlasts both.
    QByteArray copy = block;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    PsdFileStruct file(&buffer, 1);
    const uint32_t v = file.ReadU32();
    if (version)
        *version = v;
    const ContainerNode::ptr root = ContainerNode::Create();
    // Another version leaves the tree empty and does not throw, so that descriptorTrouble can name
    // the version it found. `end` is then the position just after the version word.
    if (v == 16)
        file.ReadDescriptor(root);
    if (end)
        *end = file.Pos();
    return root;
}

// Why the body, its version word and a descriptor, does not check: a
// version other than 16, or bytes left after the descriptor but for
// padding; throws FileFormatError where the descriptor does not read. The
// descriptor goes into `root` when given.
QString descriptorTrouble(const QByteArray& body, ContainerNode::ptr* root = nullptr)
{
    int64_t end = 0;
    uint32_t version = 0;
    const ContainerNode::ptr read = blockDescriptor(body, &end, &version);
    if (version != 16)
        return QStringLiteral("its descriptor version is %1, not 16").arg(version);
    // Up to three bytes may follow, as a block is padded to a multiple of 4: with a descriptor
    // that ends at 50, a body of 53 bytes passes and one of 54 does not. Their values are not
    // looked at here; descriptorGrammarTrouble is the one that wants them zero.
    const int64_t left = int64_t(body.size()) - end;
    if (left > 3)
        return QStringLiteral("%1 its descriptor").arg(countOf(left, "byte follows", "bytes follow"));
    if (root)
        *root = read;
    return QString();
}

// Declared here because fillBlockTrouble needs it before its definition further down; both unnamed
// namespaces of a source file are the same one, so this names that function.
QString descriptorGrammarTrouble(const QByteArray& body, int words);

// Why a kept fill block does not check: its version word, a descriptor
// that reads to the block's end by the format's rules (no key given twice
// in one object, nothing but zeros after it) and what it fills with:
// the pattern a pattern fill names (in its own block, "PtFl", or as a stroke
// content block, "vscg", after the content's key), the noise form of a
// gradient fill ("GdFl"), the rectangle of an artboard ("artb", "artd",
// "abdd").
QString fillBlockTrouble(uint32_t key, const QByteArray& block)
{
    // A stroke content block begins with the four-character key of its content, and only then
    // comes the version word. The key is checked and cut off here, so that the rest reads like a
    // plain fill block.
    const bool content = key == fourCC("vscg");
    if (content && !block.startsWith("PtFl"))
        return QStringLiteral("its content is not a pattern fill");
    const QByteArray body = content ? block.mid(4) : block;
    try {
        ContainerNode::ptr root;
        QString trouble = descriptorTrouble(body, &root);
        // The body is read a second time for the stricter rules. The first pass supplies the tree
        // that the checks below look into, the second counts repeated keys and looks at the
        // padding.
        if (trouble.isEmpty())
            trouble = descriptorGrammarTrouble(body, 0);
        if (!trouble.isEmpty())
            return trouble;
        // The artboard case returns before the fill checks, since its descriptor holds a rectangle
        // and neither a gradient nor a pattern. An empty rectangle counts as trouble even where
        // ArtboardRect gives no reason of its own.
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
        // A descriptor that does not read becomes a reason like the others, so the callers have
        // just one kind of failure to handle: a text that is not empty.
        return QStringLiteral("its descriptor does not read: %1").arg(e.m_message);
    }
    return QString();
}

// Returns false so that a reader can leave with `return refuse(...)`. `why` may be null where the
// caller wants the answer without the reason.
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
    // The offsets must match the order in which KeepPsdRecord appends the fields. Nothing is
    // judged here but the length; the values are checked afterwards, kind by kind.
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
    // The length has to match exactly, so a cut record and one with extra bytes are both refused:
    // a record of 30 bytes must give its block 6. Both sides are widened to 64 bits so that a huge
    // length is compared as it stands.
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
    // The kind is settled first because ReadPsdKeptRecord picks the next check by it and takes
    // whatever is neither an artboard nor pixels for shapes.
    if (read.kind != PsdKeptRecord::Pixels && read.kind != PsdKeptRecord::Shapes &&
        read.kind != PsdKeptRecord::Artboard)
        return QStringLiteral("the record's kind is %1; kinds are 1 (pixels), 2 (shapes) and 3 (an artboard)")
            .arg(read.kind);
    // A key of 0 means that the record has none, here and for the vector mask below; only other
    // values are checked.
    if (read.sourceKey != 0 && !IsPrintableKey(read.sourceKey))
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
    // An artboard belongs to a group and uses just its key and block. The other fields must be
    // zero, as a value there would be dropped without a word.
    if (read.sourceKey != 0 || read.flags != 0 || bits != 0 || read.maskKey != 0 || read.maskFlags != 0)
        return QStringLiteral("the artboard record gives a layer's keys, flags or bits");
    const QString trouble = fillBlockTrouble(read.fillKey, read.fillBlock);
    if (!trouble.isEmpty())
        return QStringLiteral("the record's block %1: %2").arg(keyText(read.fillKey), trouble);
    return QString();
}

QString pixelsTrouble(const PsdKeptRecord& read, uint8_t bits)
{
    // These are the fills whose look is kept as pixels with the source block beside them. For
    // 'vscg' the key alone does not settle it: fillBlockTrouble still wants a pattern as its
    // content, so a noise gradient passes only as 'GdFl'.
    if (read.fillKey != fourCC("PtFl") && read.fillKey != fourCC("vscg") && read.fillKey != fourCC("GdFl"))
        return QStringLiteral("the record keeps the pixels of a %1 fill; only a pattern fill ('PtFl', or 'vscg' of "
                              "a pattern) or a noise gradient ('GdFl') is kept so")
            .arg(keyText(read.fillKey));
    if (bits != 0 || read.maskFlags != 0)
        return QStringLiteral("the record of pixels has shape bits 0x%1 or vector-mask flags 0x%2")
            .arg(bits, 0, 16)
            .arg(read.maskFlags, 0, 16);
    // Tested ahead of fillBlockTrouble so that an empty block gets a reason of its own and not one
    // about a descriptor that does not read.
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
    // The shapes themselves are the source of the fill on a save. A block kept beside them would
    // be a second description of the same fill that could disagree with the first, so here only
    // the key is kept.
    if (!read.fillBlock.isEmpty())
        return QStringLiteral("the shape record keeps a fill block of %1; its fill is written from the shapes")
            .arg(countOf(read.fillBlock.size(), "byte", "bytes"));
    return QString();
}

} // namespace

// Gives an empty rectangle for a record of another kind and for a block that does not read; no
// FileFormatError leaves it. Callers have to test for the empty rectangle. The checks of
// ReadPsdKeptRecord are not run again here.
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

// Writes the fields as given and checks none of them. A combination that the kind does not allow
// is written all the same, and it is ReadPsdKeptRecord that later refuses it.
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
    // Has to come before any indexing: the layout byte and the field offsets of decodeFields rely
    // on the 24 fixed bytes being there.
    if (bytes.size() < kFixedBytes)
        return refuse(why, QStringLiteral("the record holds %1, fewer than the %2 of its fields")
                               .arg(countOf(bytes.size(), "byte", "bytes"))
                               .arg(kFixedBytes));
    if (uint8_t(bytes[0]) != kLayout)
        return refuse(why, QStringLiteral("the record's layout is %1; this reader knows %2")
                               .arg(uint8_t(bytes[0]))
                               .arg(kLayout));
    // Everything is decoded into a local record, and `record` is assigned only once all checks
    // have passed. On false the caller's record is as it was.
    PsdKeptRecord read;
    uint8_t bits = 0;
    // The checks form a chain in which each step runs only while no trouble is found, so `why`
    // tells the first one: first the length, then the fields that all kinds share, then those of
    // the kind.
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

namespace {

// The layout number of the blocks record, counted apart from kLayout. Both sorts of record carry
// the tag kPsdRecordTag and both layouts are 1 now, so neither the tag nor the first byte tells
// them apart: the caller must know which one it holds and call the matching reader.
constexpr uint8_t kBlocksLayout = 1;

// The adjustment blocks of layer records and what a save calls them.
struct AdjustmentName {
    uint32_t key;
    const char* words;
};
// The table has two uses: the words go into messages, and being listed makes a key an adjustment
// for IsPsdAdjustmentKey and for the keys that ReadPsdKeptBlocks accepts as turned into pixels.
// Two keys may share their words, as 'brit' and 'CgEd' do.
constexpr AdjustmentName kAdjustments[] = {
    {fourCC("levl"), "levels"},         {fourCC("curv"), "curves"},
    {fourCC("expA"), "exposure"},       {fourCC("vibA"), "vibrance"},
    {fourCC("hue "), "hue/saturation"}, {fourCC("hue2"), "hue/saturation"},
    {fourCC("blnc"), "colour balance"}, {fourCC("blwh"), "black and white"},
    {fourCC("phfl"), "photo filter"},   {fourCC("mixr"), "channel mixer"},
    {fourCC("clrL"), "colour lookup"},  {fourCC("nvrt"), "invert"},
    {fourCC("post"), "posterize"},      {fourCC("thrs"), "threshold"},
    {fourCC("selc"), "selective colour"}, {fourCC("grdm"), "gradient map"},
    {fourCC("brit"), "brightness/contrast"}, {fourCC("CgEd"), "brightness/contrast"},
};

// The result points into the constant table, so it stays valid and is not to be freed; null means
// that the key is no adjustment.
const AdjustmentName* adjustmentNamed(uint32_t key)
{
    for (const AdjustmentName& name : kAdjustments)
        if (name.key == key)
            return &name;
    return nullptr;
}

// The fixed body size of a kept key; -1 for a body of any length.
int fixedBodySize(uint32_t key)
{
    // Keys that are not kept at all also end in -1, so -1 alone does not mean that a key is known;
    // PsdBlockGuardOf decides that.
    switch (key) {
    case fourCC("lclr"): return 8;
    case fourCC("fxrp"): return 16;
    case fourCC("lyid"):
    case fourCC("tsly"):
    case fourCC("vmgm"):
    case fourCC("infx"):
    case fourCC("knko"):
    case fourCC("lspf"):
    case fourCC("clbl"):
    case fourCC("lyvr"):
    case fourCC("sn2P"):
    case fourCC("vowv"):
    case fourCC("lmgm"): return 4;
    default: return -1;
    }
}

// Why a kept block's body does not check as a block of its key.
QString keptBodyTrouble(uint32_t key, const QByteArray& body)
{
    // A key with a fixed size is judged by the size alone. What its bytes may hold is left to
    // PsdKeptGrammarTrouble.
    const int fixed = fixedBodySize(key);
    if (fixed >= 0)
        return body.size() == fixed ? QString()
                                    : QStringLiteral("it holds %1, where the block has %2")
                                          .arg(countOf(body.size(), "byte", "bytes"))
                                          .arg(fixed);
    switch (key) {
    case fourCC("lsct"):
    case fourCC("lsdk"):
        return body.size() >= 4 ? QString() : QStringLiteral("it holds fewer than the 4 bytes of its type");
    // After the 8 bytes of version and flags, one path record gives 34 bytes, padded to 36: (36 -
    // 8) % 26 is 2 and passes. Two records give 60 and a remainder of 0. A body of just 8 bytes, a
    // mask without records, passes too.
    case fourCC("vmsk"):
    case fourCC("vsms"):
        // Path records of 26 bytes, padded to a multiple of 4.
        return body.size() >= 8 && (body.size() - 8) % 26 <= 3
                   ? QString()
                   : QStringLiteral("its %1 are not a version, flags and whole path records")
                         .arg(countOf(body.size(), "byte", "bytes"));
    case fourCC("lrFX"): return body.size() >= 4 ? QString() : QStringLiteral("it holds no version and count");
    // Only the smallest size is asked for here; the sizes of 100 and 136 bytes are a rule of
    // PsdKeptGrammarTrouble.
    case fourCC("hue2"):
        return body.size() >= 10 ? QString()
                                 : QStringLiteral("it holds fewer than the 10 bytes of its version and values");
    default: break;
    }
    // Descriptor blocks: after a version ("vogk"), a content key ("vscg")
    // or an effects version ("lfx2", "lmfx", "lfxs") where they have one.
    const bool word = key == fourCC("vogk") || key == fourCC("vscg") || key == fourCC("lfx2") ||
                      key == fourCC("lmfx") || key == fourCC("lfxs");
    // Keys not handled above are read as descriptors, so a newly kept key of another form needs a
    // case of its own in the switch. descriptorTrouble throws where the bytes do not read, and the
    // text of the exception becomes the reason.
    try {
        return descriptorTrouble(word ? body.mid(4) : body);
    } catch (const FileFormatError& e) {
        return QStringLiteral("its descriptor does not read: %1").arg(e.m_message);
    }
}

} // namespace

// The pointers lead into `blocks` of this object and keep their order. They go stale as soon as
// that vector grows, is assigned or dies. The divider's blocks are not searched.
std::vector<const PsdKeptBlock*> PsdKeptBlocks::Of(uint8_t guard) const
{
    std::vector<const PsdKeptBlock*> out;
    for (const PsdKeptBlock& block : blocks)
        if (block.guard == guard)
            out.push_back(&block);
    return out;
}

// Null where the key is not kept. ReadPsdKeptBlocks refuses a key that comes twice in a list, so
// for a record read there the first match is the only one.
const PsdKeptBlock* PsdKeptBlocks::Find(uint32_t key) const
{
    for (const PsdKeptBlock& block : blocks)
        if (block.key == key)
            return &block;
    return nullptr;
}

// A CRC-32 tells whether bytes have changed since they were read. The values are stored in kept
// records, so another algorithm would make every stored fingerprint differ from a fresh one. No
// bytes at all give 0.
uint32_t PsdFingerprint(const QByteArray& bytes)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData()), uInt(bytes.size())));
}

uint32_t PsdGuardFingerprint(uint8_t guard, const QByteArray& ours)
{
    // Other guards are compared to the byte. A mask too short for its version and flags has no
    // path records to round and is taken as it is.
    if (guard != GuardVectorMask || ours.size() < 8)
        return PsdFingerprint(ours);
    // The mask's paths without its flags (the flags a save writes go into
    // the block as read), the knots' coordinates (fractions of the page in
    // 8.24 fixed point) to a 65,536th of the page: the same mask read back
    // from the native format, whose doubles are placed again, writes the
    // same fingerprint.
    QByteArray coarse = ours;
    // Bytes 4 to 7 are the flags; zeroing them leaves the fingerprint to depend on the version and
    // the paths.
    for (int k = 4; k < 8; ++k)
        coarse[k] = '\0';
    for (int at = 8; at + 26 <= coarse.size(); at += 26) {
        const uint16_t selector = uint16_t(uint8_t(coarse[at]) << 8 | uint8_t(coarse[at + 1]));
        // Selectors 1, 2, 4 and 5 are the knots, the records that hold coordinates. The others
        // carry counts and rules, in which rounding would hide a real change, so they enter the
        // fingerprint exactly.
        if (selector != 1 && selector != 2 && selector != 4 && selector != 5)
            continue;
        // Each knot holds three points of two coordinates, six 32-bit values from byte 2 to byte
        // 25 of its record.
        for (int v = at + 2; v < at + 26; v += 4) {
            // The value is signed, as a knot may lie left of the page or above it.
            const int32_t fixed = int32_t(u32At(coarse, v));
            // Adding 128 before dropping 8 bits rounds to the nearest step: 8388608 (0.5 of the
            // page) and 8388624, 16 units further, both give 32768. The sum is made in 64 bits
            // because a value near the top of the 32-bit range would overflow.
            const uint32_t rounded = uint32_t((int64_t(fixed) + 128) >> 8);
            for (int k = 0; k < 4; ++k)
                coarse[v + k] = char(uint8_t(rounded >> (24 - 8 * k)));
        }
    }
    return PsdFingerprint(coarse);
}

// The name goes in as UTF-16 units, high byte first, so the result does not depend on the machine:
// "A" is hashed as 00 41, and a character outside the basic plane as its two surrogates. An empty
// name gives 0.
uint32_t PsdNameFingerprint(const QString& name)
{
    QByteArray units;
    units.reserve(name.size() * 2);
    for (const QChar c : name) {
        units.append(char(c.unicode() >> 8));
        units.append(char(c.unicode() & 0xFF));
    }
    return PsdFingerprint(units);
}

// Tells which part of a layer a kept block stands for, or -1 for a key that is not kept; GuardNone
// is a kept block tied to no such part. `shapes` says whether the layer is made of shapes: 'vstk'
// guards the stroke of such a layer and otherwise goes with the vector mask, and the fill blocks
// are kept for shapes only.
int PsdBlockGuardOf(uint32_t key, bool shapes)
{
    switch (key) {
    case fourCC("lclr"):
    case fourCC("lyid"):
    case fourCC("tsly"):
    case fourCC("infx"):
    case fourCC("lyvr"):
    case fourCC("sn2P"):
    case fourCC("vowv"):
    case fourCC("lmgm"):
    case fourCC("vmgm"):
    case fourCC("fxrp"): return GuardNone;
    case fourCC("hue2"):
    case fourCC("CgEd"): return GuardAdjustment;
    case fourCC("vmsk"):
    case fourCC("vsms"):
    case fourCC("vogk"): return GuardVectorMask;
    case fourCC("knko"): return GuardKnockout;
    case fourCC("lsct"):
    case fourCC("lsdk"): return GuardSection;
    case fourCC("SoCo"):
    case fourCC("GdFl"):
    case fourCC("vscg"): return shapes ? GuardFill : -1;
    case fourCC("vstk"): return shapes ? GuardStroke : GuardVectorMask;
    case fourCC("lfx2"):
    case fourCC("lmfx"):
    case fourCC("lfxs"):
    case fourCC("lrFX"): return GuardEffects;
    case fourCC("lspf"): return GuardLocks;
    case fourCC("clbl"): return GuardClipping;
    default: return -1;
    }
}

// An empty answer means that the key is none of these. ReadPsdKeptBlocks uses that as its test of
// a key, so a key added here is also accepted in records.
QString PsdPixelsOfWords(uint32_t key)
{
    if (key == fourCC("TySh") || key == fourCC("tySh"))
        return QStringLiteral("its type");
    if (IsPsdSmartObjectKey(key))
        return QStringLiteral("its smart object");
    if (const AdjustmentName* name = adjustmentNamed(key))
        return QStringLiteral("its %1 adjustment").arg(QLatin1String(name->words));
    return QString();
}

bool IsPsdAdjustmentKey(uint32_t key)
{
    return adjustmentNamed(key) != nullptr;
}

bool IsPsdSmartObjectKey(uint32_t key)
{
    return key == fourCC("PlLd") || key == fourCC("plLd") || key == fourCC("SoLd") || key == fourCC("SoLE");
}

// The lighter check, the same that ReadPsdKeptBlocks makes of each block: size, and for
// descriptors that they read to the end. PsdKeptGrammarTrouble starts with it and goes on to the
// values.
QString PsdKeptBlockTrouble(uint32_t key, const QByteArray& body)
{
    return keptBodyTrouble(key, body);
}

// Brings a block of a wrong size to the size that keptBodyTrouble accepts. An empty result with
// `damage` set means that nothing could be saved; an empty `damage` means that the body is
// returned untouched. `damage` must not be null.
QByteArray PsdFixedBlockAsRead(uint32_t key, const QByteArray& body, QString* damage)
{
    damage->clear();
    const int fixed = fixedBodySize(key);
    if (fixed < 0 || body.size() == fixed)
        return body;
    // The bytes of the value: the switches' and the knockout's one byte
    // (three of padding after it), the version's, the id's and the locks'
    // word, the sheet colour's word and its six bytes of padding, the
    // reference point's two doubles.
    const bool byteSwitch = key == fourCC("tsly") || key == fourCC("infx") || key == fourCC("lmgm") ||
                            key == fourCC("vmgm") || key == fourCC("knko") || key == fourCC("clbl");
    // The least number of bytes that still hold the value. A switch needs one byte, so 'knko'
    // survives with 2 of its 4; 'lclr' needs all 8, so with 5 it is given up.
    const int value = byteSwitch ? 1 : fixed;
    const QString what = key == fourCC("lclr")   ? QStringLiteral("sheet colour")
                         : key == fourCC("fxrp") ? QStringLiteral("reference point")
                         : key == fourCC("lyvr") ? QStringLiteral("version")
                         : key == fourCC("lyid") ? QStringLiteral("id")
                         : key == fourCC("knko") ? QStringLiteral("knockout")
                         : key == fourCC("lspf") ? QStringLiteral("locks")
                                                 : QStringLiteral("switch");
    const QString size = countOf(body.size(), "byte", "bytes");
    if (body.size() < value) {
        *damage = QStringLiteral("of %1 is too short for its %2 (it is read without it)").arg(size, what);
        return {};
    }
    // Only the one-byte keys get here, since for the others `value` equals `fixed` and the test
    // above has caught them. The bytes after the first are replaced by zeros and not kept: 01 FF
    // becomes 01 00 00 00.
    if (body.size() < fixed) {
        *damage = QStringLiteral("of %1 is shorter than the %2 of its %3 (it is read from its first byte)")
                      .arg(size)
                      .arg(fixed)
                      .arg(what);
        return body.left(value) + QByteArray(fixed - value, '\0');
    }
    *damage = QStringLiteral("of %1 is longer than the %2 of its %3 (it is read from its first %2)")
                  .arg(size)
                  .arg(fixed)
                  .arg(what);
    return body.left(fixed);
}

namespace {

// With `from` at the end or past it there is nothing to test and the answer is true, so a block
// without padding passes.
bool allZero(const QByteArray& bytes, int from)
{
    for (int k = from; k < bytes.size(); ++k)
        if (bytes[k] != '\0')
            return false;
    return true;
}

uint16_t u16At(const QByteArray& bytes, int at)
{
    return uint16_t(uint8_t(bytes[at]) << 8 | uint8_t(bytes[at + 1]));
}

// A descriptor after `words` 32-bit words: its version word 16, no key of
// an object given twice, nothing but up to three zeros after it.
QString descriptorGrammarTrouble(const QByteArray& body, int words)
{
    QByteArray copy = body.mid(4 * words);
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    try {
        PsdFileStruct file(&buffer, 1);
        const uint32_t version = file.ReadU32();
        if (version != 16)
            return QStringLiteral("its descriptor version is %1, not 16").arg(version);
        // The tree is thrown away. The read is done for what it leaves in `file`: the count of
        // repeated keys and the position where the descriptor ended, both of which mean something
        // only after this call.
        file.ReadDescriptor(ContainerNode::Create());
        if (file.repeatedDescriptorKeys > 0)
            return QStringLiteral("its descriptor gives %1 again in one object")
                .arg(countOf(file.repeatedDescriptorKeys, "key", "keys"));
        const int end = int(file.Pos());
        if (copy.size() - end > 3 || !allZero(copy, end))
            return QStringLiteral("%1 of other than padding follow its descriptor")
                .arg(countOf(copy.size() - end, "byte", "bytes"));
    } catch (const FileFormatError& e) {
        return QStringLiteral("its descriptor does not read: %1").arg(e.m_message);
    }
    return QString();
}

// The path records of a vector mask block after its version and flags.
QString pathRecordsTrouble(const QByteArray& body)
{
    const uint32_t version = u32At(body, 0);
    if (version != 3)
        return QStringLiteral("its version is %1, not 3").arg(version);
    // The division drops the padding: 36 bytes give (36 - 8) / 26 = 1 record and a tail from byte
    // 34. The caller has run keptBodyTrouble, which makes sure of the first 8 bytes and of a tail
    // of at most 3.
    const int records = (body.size() - 8) / 26, tail = 8 + 26 * records;
    if (!allZero(body, tail))
        return QStringLiteral("%1 after its last whole path record are not zeros")
            .arg(countOf(body.size() - tail, "byte", "bytes"));
    int fillRule = 0, initialFill = 0, clipboard = 0;
    // The state of the subpath being read: the selector of its length record (-1 before the first
    // one), the knots it claims, those seen so far, and its number for messages.
    int subpathSelector = -1, claimed = 0, knots = 0, subpaths = 0;
    // Finds a subpath with too few knots, which shows only when the next one starts or the records
    // end, so it is called at both places. Before the first subpath it has nothing to compare.
    const auto subpathEnd = [&]() -> QString {
        if (subpathSelector >= 0 && knots != claimed)
            return QStringLiteral("subpath %1 claims %2 where %3 follow").arg(subpaths).arg(countOf(claimed, "knot", "knots")).arg(knots);
        return QString();
    };
    for (int r = 0; r < records; ++r) {
        const int at = 8 + 26 * r;
        const uint16_t selector = u16At(body, at);
        const QString where = QStringLiteral("(record %1)").arg(r + 1);
        switch (selector) {
        case 0:
        case 3: {
            if (const QString end = subpathEnd(); !end.isEmpty())
                return end;
            // A length record opens a new subpath: selector 0 a closed one, 3 an open one. A claim
            // of 0 knots is accepted as long as none follow.
            subpathSelector = selector;
            claimed = u16At(body, at + 2);
            knots = 0;
            ++subpaths;
            break;
        }
        // Both sides of the test below say "closed", and they must agree: a knot of selector 4
        // after a length record of 3 gives false and false and passes, a knot of selector 1 there
        // gives true and false and is refused.
        case 1:
        case 2:
        case 4:
        case 5:
            // Closed subpaths hold knots of selectors 1 and 2, open ones 4
            // and 5, each as many as the length record gives.
            if (subpathSelector < 0 || (selector <= 2) != (subpathSelector == 0))
                return QStringLiteral("a knot of selector %1 stands outside a subpath of its kind %2")
                    .arg(selector)
                    .arg(where);
            // Too many knots are noticed at the first one over the claim, so `knots` never passes
            // `claimed` by more than one.
            if (++knots > claimed)
                return QStringLiteral("subpath %1 claims %2 where more follow").arg(subpaths).arg(countOf(claimed, "knot", "knots"));
            break;
        // The records 6, 7 and 8 may each come once or not at all, and their place is not checked.
        // They do not end a subpath: the count of knots goes on after them.
        case 6:
            if (++fillRule > 1)
                return QStringLiteral("a second fill rule record %1").arg(where);
            break;
        case 7:
            if (++clipboard > 1)
                return QStringLiteral("a second clipboard record %1").arg(where);
            break;
        case 8:
            if (++initialFill > 1)
                return QStringLiteral("a second initial fill record %1").arg(where);
            break;
        default: return QStringLiteral("a path record of selector %1 %2").arg(selector).arg(where);
        }
    }
    // The last subpath has no successor to close it, so its count is checked here.
    return subpathEnd();
}

// The length of an old-style effect record of the kind and version; -1 for
// a kind that is none.
int oldEffectLength(uint32_t kind, uint32_t version)
{
    // Versions from 2 on have longer records for shadows, glows and bevels; 'cmnS' and 'sofi' have
    // one length whatever the version.
    const bool second = version >= 2;
    switch (kind) {
    case fourCC("cmnS"): return 7;
    case fourCC("dsdw"):
    case fourCC("isdw"): return second ? 51 : 41;
    case fourCC("oglw"): return second ? 42 : 32;
    case fourCC("iglw"): return second ? 43 : 32;
    case fourCC("bevl"): return second ? 78 : 58;
    case fourCC("sofi"): return 34;
    default: return -1;
    }
}

// The old-style effects block: version 0, a count, that many records of
// the known kinds (each once) of their lengths, zeros after them.
QString oldEffectsTrouble(const QByteArray& body)
{
    // Reading the version and count relies on the 4 bytes that keptBodyTrouble has asked for. A
    // count of 0 is valid, and then only padding may follow.
    if (u16At(body, 0) != 0)
        return QStringLiteral("its version is %1, not 0").arg(u16At(body, 0));
    const int count = u16At(body, 2);
    int at = 4;
    std::vector<uint32_t> seen;
    for (int k = 0; k < count; ++k) {
        // A record's header takes 12 bytes: signature, kind and size. With that many left, the
        // three reads below stay inside the body.
        if (body.size() - at < 12)
            return QStringLiteral("record %1 of %2 passes its end").arg(k + 1).arg(count);
        if (u32At(body, at) != fourCC("8BIM"))
            return QStringLiteral("record %1 of %2 has no signature \"8BIM\"").arg(k + 1).arg(count);
        const uint32_t kind = u32At(body, at + 4), size = u32At(body, at + 8);
        // Version 0 serves merely to ask whether the kind is known, as the answer -1 does not
        // depend on the version.
        if (oldEffectLength(kind, 0) < 0)
            return QStringLiteral("record %1 of %2 is of the kind %3, which the format does not have")
                .arg(k + 1)
                .arg(count)
                .arg(keyText(kind));
        if (std::find(seen.begin(), seen.end(), kind) != seen.end())
            return QStringLiteral("record %1 of %2 gives the effect %3 again").arg(k + 1).arg(count).arg(keyText(kind));
        seen.push_back(kind);
        // The size must reach the 4 bytes of the version, read next, and must not pass the end.
        // The subtraction is done in 64 bits, so a size such as 0xFFFFFFFF is refused and cannot
        // wrap around.
        if (size < 4 || int64_t(body.size()) - at - 12 < int64_t(size))
            return QStringLiteral("record %1 of %2 (%3) holds %4 past the block's end")
                .arg(k + 1)
                .arg(count)
                .arg(keyText(kind), countOf(size, "byte", "bytes"));
        // 'cmnS' has the same length in every version, so its version is not read and counts as 0
        // here and in the message.
        const uint32_t version = kind == fourCC("cmnS") ? 0 : u32At(body, at + 12);
        const int expected = oldEffectLength(kind, version);
        if (int(size) != expected)
            return QStringLiteral("record %1 of %2 (%3, version %4) holds %5 where its kind has %6")
                .arg(k + 1)
                .arg(count)
                .arg(keyText(kind))
                .arg(version)
                .arg(countOf(size, "byte", "bytes"))
                .arg(expected);
        // The size leaves out the header: a 'dsdw' of version 2 that starts at 4 has 51 bytes, so
        // the next record starts at 4 + 12 + 51 = 67.
        at += 12 + int(size);
    }
    if (body.size() - at > 3 || !allZero(body, at))
        return QStringLiteral("%1 of other than padding follow its records").arg(countOf(body.size() - at, "byte", "bytes"));
    return QString();
}

// A section divider: a type of 0 to 3, then "8BIM" and a blend key, then a
// subtype of 0 or 1.
QString sectionTrouble(const QByteArray& body)
{
    // The three sizes stand for a type alone, a type with signature and blend key, and those with
    // a subtype. The size is checked first, as the reads below depend on it.
    if (body.size() != 4 && body.size() != 12 && body.size() != 16)
        return QStringLiteral("its %1 are no type, blend key and subtype").arg(countOf(body.size(), "byte", "bytes"));
    if (u32At(body, 0) > 3)
        return QStringLiteral("its type is %1; the types are 0 to 3").arg(u32At(body, 0));
    if (body.size() >= 12) {
        bool known = false;
        // The lookup is called for `known` alone; the mode it returns is not used. 'pass', the
        // pass-through of groups, is accepted beside whatever the lookup knows.
        PsdBlendModeFromSignature(u32At(body, 8), &known);
        if (u32At(body, 4) != fourCC("8BIM") || (!known && u32At(body, 8) != fourCC("pass")))
            return QStringLiteral("its blend key %1 is no blend mode's").arg(keyText(u32At(body, 8)));
    }
    if (body.size() == 16 && u32At(body, 12) > 1)
        return QStringLiteral("its subtype is %1, not 0 or 1").arg(u32At(body, 12));
    return QString();
}

} // namespace

// The strict check: the size and form first, then the values. An empty text means that nothing was
// found.
QString PsdKeptGrammarTrouble(uint32_t key, const QByteArray& body)
{
    // This step has to stay first. The cases below index the body without checks of their own and
    // rely on the sizes it has made sure of, such as 16 bytes for 'fxrp' or 10 for 'hue2'.
    if (const QString trouble = keptBodyTrouble(key, body); !trouble.isEmpty())
        return trouble;
    switch (key) {
    case fourCC("vmsk"):
    case fourCC("vsms"): return pathRecordsTrouble(body);
    case fourCC("lrFX"): return oldEffectsTrouble(body);
    case fourCC("lsct"):
    case fourCC("lsdk"): return sectionTrouble(body);
    case fourCC("hue2"):
        // The editor writes 100 bytes or 136; the colorize flag is 0 or 1
        // (readers differ on another value: a colorize or not).
        if (!((body.size() == 100 || body.size() == 136) && u16At(body, 0) == 2))
            return QStringLiteral("its %1 of version %2 are not the 100 or 136 of version 2")
                .arg(countOf(body.size(), "byte", "bytes"))
                .arg(u16At(body, 0));
        if (uint8_t(body[2]) > 1)
            return QStringLiteral("its colorize flag is %1, not 0 or 1").arg(uint8_t(body[2]));
        return QString();
    case fourCC("knko"):
    case fourCC("clbl"):
    case fourCC("tsly"):
    case fourCC("infx"):
    case fourCC("lmgm"):
    case fourCC("vmgm"): {
        // The knockout has three states, 0 to 2, and the switches two. The value sits in the first
        // byte; the three after it are padding and must be zero.
        const uint8_t value = uint8_t(body[0]), top = key == fourCC("knko") ? 2 : 1;
        if (value > top || !allZero(body, 1))
            return QStringLiteral("its value %1 is not 0 to %2 followed by zeros").arg(value).arg(top);
        return QString();
    }
    case fourCC("lclr"):
        // The sheet colour: one of the eight the format names (readers
        // refuse the layer of another, psd-tools the whole file).
        if (u16At(body, 0) > 7)
            return QStringLiteral("its sheet colour is %1; the colours are 0 to 7").arg(u16At(body, 0));
        return QString();
    case fourCC("fxrp"):
        // The reference point: two doubles, each a number.
        for (int at = 0; at < 16; at += 8) {
            // The double is stored high byte first. Its bits are put together as a number and
            // copied over, which gives the same value on any machine. Infinities are refused along
            // with NaN.
            const uint64_t bits = uint64_t(u32At(body, at)) << 32 | u32At(body, at + 4);
            double v = 0;
            std::memcpy(&v, &bits, sizeof v);
            if (!std::isfinite(v))
                return QStringLiteral("its point holds a value that is no number");
        }
        return QString();
    // These keys have the descriptor's version word right at the start, the ones below have one
    // word before it. The same split is made in keptBodyTrouble and in descriptorWords of
    // PsdKeptColours.cpp, and the three have to agree.
    case fourCC("SoCo"):
    case fourCC("GdFl"):
    case fourCC("vstk"):
    case fourCC("CgEd"): return descriptorGrammarTrouble(body, 0);
    case fourCC("vscg"):
    case fourCC("vogk"):
    case fourCC("lfx2"):
    case fourCC("lmfx"):
    case fourCC("lfxs"): return descriptorGrammarTrouble(body, 1);
    // The other kept keys, such as 'lyid' and 'lspf', have no rule on their values; the size check
    // above was all.
    default: return QString();
    }
}

QString PsdSaveLossLine(const QString& layerName, const QString& lost)
{
    return QStringLiteral("layer '%1': %2").arg(visibleText(layerName), lost);
}

// Order of the record: layout, the layer's blocks, the divider's blocks, the keys turned into
// pixels, the name's fingerprint, the Pascal name, a flags byte, then the optional record flags
// and rectangle. ReadPsdKeptBlocks walks the same order with no markers between the parts, so both
// must change together.
KeptFileRecord KeepPsdBlocks(const PsdKeptBlocks& blocks)
{
    // With nothing to keep, a default record without the PSD tag is returned, and not one with
    // empty lists.
    if (blocks.IsEmpty())
        return KeptFileRecord();
    QByteArray bytes;
    bytes.append(char(kBlocksLayout));
    const auto appendBlocks = [&](const std::vector<PsdKeptBlock>& list) {
        appendU32(bytes, uint32_t(list.size()));
        for (const PsdKeptBlock& block : list) {
            // Each block has a head of 13 bytes before its body: key 4, guard 1, fingerprint 4,
            // length 4. This is the 13 that the reader asks for.
            appendU32(bytes, block.key);
            bytes.append(char(block.guard));
            appendU32(bytes, block.fingerprint);
            appendU32(bytes, uint32_t(block.body.size()));
            bytes.append(block.body);
        }
    };
    appendBlocks(blocks.blocks);
    appendBlocks(blocks.dividerBlocks);
    appendU32(bytes, uint32_t(blocks.pixelsOf.size()));
    for (const uint32_t key : blocks.pixelsOf)
        appendU32(bytes, key);
    appendU32(bytes, blocks.nameFingerprint);
    // The length has a single byte, so both it and the name are cut at 255; if only one were cut,
    // the reader would take the rest of the name for flags.
    bytes.append(char(uint8_t(std::min<int>(blocks.pascalName.size(), 255))));
    bytes.append(blocks.pascalName.left(255));
    // Flags: 1 a rectangle follows, 2 (with 1) its pixels had no
    // transparency, 4 the record was read without a name, 8 the record's
    // flags byte as read follows (before the rectangle).
    bytes.append(char((!blocks.hasRect ? 0 : blocks.withoutTransparency ? 3 : 1) | (blocks.nameEmptyAsRead ? 4 : 0) |
                      (blocks.hasRecordFlags ? 8 : 0)));
    if (blocks.hasRecordFlags)
        bytes.append(char(blocks.recordFlags));
    // The sides may be negative and are stored as their bit patterns: -10 goes out as 0xFFFFFFF6,
    // and the reader's cast to int32_t gives -10 again.
    if (blocks.hasRect)
        for (const int32_t side : {blocks.rect.left, blocks.rect.top, blocks.rect.right, blocks.rect.bottom})
            appendU32(bytes, uint32_t(side));
    return KeptFileRecord{kPsdRecordTag, bytes};
}

bool ReadPsdKeptBlocks(const KeptFileRecord& kept, PsdKeptBlocks& blocks, QString* why)
{
    if (kept.format != kPsdRecordTag)
        return refuse(why, QStringLiteral("the record is one of the format %1, not PSD's").arg(keyText(kept.format)));
    const QByteArray& bytes = kept.bytes;
    // The read position, shared by reference with the lambdas below: `has` measures from it, `cut`
    // reports it and readBlocks moves it. Each read is preceded by a `has` for its bytes, since
    // u32At does not check.
    int at = 0;
    const auto has = [&](int64_t n) { return int64_t(bytes.size()) - at >= n; };
    const auto cut = [&](const QString& what) {
        return refuse(why, QStringLiteral("the blocks record ends within %1, at byte %2 of its %3")
                               .arg(what)
                               .arg(at)
                               .arg(countOf(bytes.size(), "byte", "bytes")));
    };
    if (!has(1))
        return cut(QStringLiteral("its layout"));
    if (uint8_t(bytes[0]) != kBlocksLayout)
        return refuse(why, QStringLiteral("the blocks record's layout is %1; this reader knows %2")
                               .arg(uint8_t(bytes[0]))
                               .arg(kBlocksLayout));
    at = 1;
    PsdKeptBlocks read;
    // A list of blocks, told as `whose` ("block", "divider block").
    const auto readBlocks = [&](std::vector<PsdKeptBlock>& list, const QString& whose, bool divider) {
        if (!has(4))
            return cut(QStringLiteral("its %1 count").arg(whose));
        const uint32_t count = u32At(bytes, at);
        at += 4;
        // The count is not trusted with a reservation. A count that is too large ends at the first
        // block that is not there, and repeated keys are refused, so the list cannot grow past the
        // number of known keys.
        for (uint32_t k = 0; k < count; ++k) {
            if (!has(13))
                return cut(QStringLiteral("%1 %2 of %3").arg(whose).arg(k + 1).arg(count));
            PsdKeptBlock block;
            block.key = u32At(bytes, at);
            block.guard = uint8_t(bytes[at + 4]);
            block.fingerprint = u32At(bytes, at + 5);
            const uint32_t length = u32At(bytes, at + 9);
            at += 13;
            const QString named = QStringLiteral("%1 %2 (%3)").arg(whose).arg(k + 1).arg(keyText(block.key));
            // Tested before the length is narrowed to int below; once it passes, the length is no
            // greater than the size of the record and fits.
            if (!has(length))
                return cut(QStringLiteral("the %1 of %2").arg(countOf(length, "byte", "bytes"), named));
            block.body = bytes.mid(at, int(length));
            at += int(length);
            // The record does not say whether its layer was made of shapes, so both answers are
            // allowed: 'vstk' may guard the stroke or the vector mask. For 'SoCo' one answer is
            // -1, which no stored guard can equal, so only GuardFill passes.
            const int shapes = PsdBlockGuardOf(block.key, true), other = PsdBlockGuardOf(block.key, false);
            if ((shapes < 0 && other < 0) || (divider && block.key != fourCC("lclr") && block.key != fourCC("lyid")))
                return refuse(why, QStringLiteral("%1 has a key the record does not keep there").arg(named));
            if (block.guard != shapes && block.guard != other)
                return refuse(why, QStringLiteral("%1 stands for %2, not what its key stands for")
                                       .arg(named)
                                       .arg(block.guard));
            // Looks through the list being read and no other, so 'lclr' may stand once among the
            // layer's blocks and once among the divider's.
            if (std::any_of(list.begin(), list.end(), [&](const PsdKeptBlock& b) { return b.key == block.key; }))
                return refuse(why, QStringLiteral("%1 comes twice").arg(named));
            const QString trouble = keptBodyTrouble(block.key, block.body);
            if (!trouble.isEmpty())
                return refuse(why, QStringLiteral("%1: %2").arg(named, trouble));
            list.push_back(std::move(block));
        }
        return true;
    };
    if (!readBlocks(read.blocks, QStringLiteral("block"), false) ||
        !readBlocks(read.dividerBlocks, QStringLiteral("divider block"), true))
        return false;
    if (!has(4))
        return cut(QStringLiteral("its count of blocks turned into pixels"));
    const uint32_t pixels = u32At(bytes, at);
    at += 4;
    // Multiplied in 64 bits: 0x40000000 keys would come to 0 bytes in 32 bits and pass the test.
    if (!has(int64_t(pixels) * 4))
        return cut(QStringLiteral("its keys of blocks turned into pixels"));
    for (uint32_t k = 0; k < pixels; ++k, at += 4) {
        const uint32_t key = u32At(bytes, at);
        if (PsdPixelsOfWords(key).isEmpty())
            return refuse(why, QStringLiteral("it names %1 among the blocks turned into pixels, which is no type, smart "
                                              "object or adjustment block")
                                   .arg(keyText(key)));
        read.pixelsOf.push_back(key);
    }
    // Four bytes of fingerprint and the one of the name's length; the name itself is tested apart
    // once its length is known.
    if (!has(5))
        return cut(QStringLiteral("its name"));
    read.nameFingerprint = u32At(bytes, at);
    const uint8_t nameLength = uint8_t(bytes[at + 4]);
    at += 5;
    if (!has(nameLength))
        return cut(QStringLiteral("its name"));
    read.pascalName = bytes.mid(at, nameLength);
    at += nameLength;
    if (!has(1))
        return cut(QStringLiteral("its rectangle"));
    const uint8_t flags = uint8_t(bytes[at]);
    read.hasRect = (flags & 3) != 0;
    read.withoutTransparency = (flags & 3) == 3;
    read.nameEmptyAsRead = (flags & 4) != 0;
    read.hasRecordFlags = (flags & 8) != 0;
    ++at;
    // An unknown bit could mean further fields, after which the positions below would be wrong, so
    // the record is refused before more is read.
    if (flags > 15)
        return refuse(why, QStringLiteral("its flags byte is %1, of which this reader knows 1, 2, 4 and 8").arg(flags));
    if (read.hasRecordFlags) {
        if (!has(1))
            return cut(QStringLiteral("its record's flags"));
        read.recordFlags = uint8_t(bytes[at]);
        ++at;
    }
    // The flag says that the file gave no name and that the layer was given one on reading. The
    // fingerprint then has to be that of the given name, hence neither 0 nor kPsdEmptyNameRead,
    // and there can be no Pascal name.
    if (read.nameEmptyAsRead && (read.nameFingerprint == 0 || read.nameFingerprint == kPsdEmptyNameRead ||
                                 !read.pascalName.isEmpty()))
        return refuse(why, QStringLiteral("it was read without a name but keeps no name it was given"));
    if (read.hasRect) {
        if (!has(16))
            return cut(QStringLiteral("its rectangle"));
        read.rect = IRect(int32_t(u32At(bytes, at)), int32_t(u32At(bytes, at + 4)), int32_t(u32At(bytes, at + 8)),
                          int32_t(u32At(bytes, at + 12)));
        at += 16;
        // Sides that are equal pass, so an empty rectangle is allowed; only right before left or
        // bottom above top is refused.
        if (int64_t(read.rect.right) < read.rect.left || int64_t(read.rect.bottom) < read.rect.top)
            return refuse(why, QStringLiteral("its rectangle (%1, %2) to (%3, %4) is inverted")
                                   .arg(read.rect.left)
                                   .arg(read.rect.top)
                                   .arg(read.rect.right)
                                   .arg(read.rect.bottom));
    }
    // Every byte must be accounted for. Anything left over means that the record was not written
    // in this order, even if each part looked right.
    if (at != bytes.size())
        return refuse(why, QStringLiteral("%1 its rectangle")
                               .arg(countOf(bytes.size() - at, "byte follows", "bytes follow")));
    // Assigned only after the last check, so on false `blocks` keeps what it held.
    blocks = std::move(read);
    return true;
}

} // namespace Pelor::Document::FileFormat
