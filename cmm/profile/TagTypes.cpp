/*
 * Turns the tags of an ICC profile into typed in-memory records and back into bytes. TagHandlerFor
 * picks a reader and writer pair by the tag's signature; most readers then take the type signature
 * from the data itself and refuse a type their tag does not take. A reader returns a new record,
 * or null when it cannot make one, and a writer returns false when the record is missing or of
 * another type. One sTagIO is shared through the whole path: its stream carries the error state
 * from step to step, its `dataEnd` bounds the reads, and its `problem` text collects the reason
 * for the user.
 */
#include "cmm/profile/TagTypes.h"

#include "app/VisibleText.h"
#include "cmm/core/Log.h"
#include "cmm/core/Numeric.h"
#include "cmm/core/Signature.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/profile/LUTTags.h"
#include "cmm/profile/Profile.h"

#include <QDataStream>
#include <QDateTime>
#include <QIODevice>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Pelor::CMM {

// --- Shared pieces -----------------------------------------------------------

QString SignatureText(uint32_t s)
{
    // The file's four bytes: shown without their controls.
    const char c[4] = {char(s >> 24), char(s >> 16), char(s >> 8), char(s)};
    // Latin-1 gives one character for each byte, so that no byte value is lost before visibleText
    // sees it. Trimming drops the padding of short signatures: "XYZ " is shown as "XYZ".
    return Pelor::visibleText(QString::fromLatin1(c, 4).trimmed());
}

// Keeps the first reason only: later words are dropped once `problem` holds text, and nothing is
// kept when the caller gave no string. A caller with a more exact reason therefore notes it before
// it calls FailRead, whose general words then have no effect.
void NoteProblem(sTagIO& io, const QString& words)
{
    if (io.problem && io.problem->isEmpty())
        *io.problem = words;
}

// Marks the stream as corrupt, logs the message and notes it as the problem. QDataStream holds its
// first error until it is reset, so the status checks further on fail too. Messages longer than
// 255 characters are cut by vsnprintf.
void FailRead(sTagIO& io, const char* format, ...)
{
    io.stream->setStatus(QDataStream::ReadCorruptData);
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    LogCritical("%s", text);
    QString words = QString::fromUtf8(text);
    // The message goes inside parentheses, where a closing full stop would look out of place.
    if (words.endsWith(QLatin1Char('.')))
        words.chop(1);
    NoteProblem(io, QStringLiteral("its %1 tag does not read (%2)").arg(SignatureText(io.signature), words));
}

// Whether `bytes` more bytes lie between the device's position and `dataEnd`, which is a position
// in the device and not a length. The position is checked first, so the difference is not negative
// when it becomes unsigned. At position 100 with `dataEnd` 108, 8 bytes fit and 9 do not.
bool HasBytes(const sTagIO& io, quint64 bytes)
{
    const qint64 pos = io.stream->device()->pos();
    return pos >= 0 && pos <= io.dataEnd && bytes <= quint64(io.dataEnd - pos);
}

// HasBytes for data a tag cannot do without: a shortage also fails the stream. Readers call it
// before they read or allocate, so a count taken from the file is tested against the data that is
// there.
bool NeedBytes(sTagIO& io, quint64 bytes)
{
    if (HasBytes(io, bytes))
        return true;
    const uint32_t s = io.signature;
    NoteProblem(io, QStringLiteral("its %1 tag is cut short").arg(SignatureText(s)));
    FailRead(io, "Truncated tag '%c%c%c%c'", char(s >> 24), char(s >> 16), char(s >> 8), char(s));
    return false;
}

// Consumes the 8 bytes that open a typed tag: the type signature and a reserved word, whose value
// is ignored. `type` is set only once the signature proved non-zero, so a caller must not use it
// after a false return.
bool ReadTypeBase(sTagIO& io, uint32_t& type)
{
    if (!NeedBytes(io, 8))
        return false;
    quint32 t, reserved;
    *io.stream >> t >> reserved;
    if (t == 0) {
        FailRead(io, "Bad icTagBase");
        return false;
    }
    type = t;
    return io.stream->status() == QDataStream::Ok;
}

bool WriteTypeBase(sTagIO& io, uint32_t type)
{
    *io.stream << quint32(type) << quint32(0);
    return io.stream->status() == QDataStream::Ok;
}

double ReadS15Fixed16(QDataStream& stream)
{
    qint32 v;
    stream >> v;
    return S15Fixed16ToDouble(v);
}

void WriteS15Fixed16(QDataStream& stream, double value)
{
    stream << qint32(DoubleToS15Fixed16(value));
}

bool ReadBytes(QDataStream& stream, uint8_t* out, size_t count)
{
    // readRawData takes its length as an int, so a size_t count is read in pieces of at most 1
    // MiB. A short piece marks the stream as read past its end.
    constexpr size_t chunk = size_t(1) << 20;
    while (count > 0) {
        const int n = int(std::min(count, chunk));
        if (stream.readRawData(reinterpret_cast<char*>(out), n) != n) {
            stream.setStatus(QDataStream::ReadPastEnd);
            return false;
        }
        out += n;
        count -= size_t(n);
    }
    return true;
}

// Reads big-endian 16-bit words in bulk. Raw reads go around the stream's own byte order, so each
// word is converted in place afterwards: the bytes 01 00 become 256. After a false return the
// buffer's contents are of no use.
bool ReadWords(QDataStream& stream, uint16_t* out, size_t count)
{
    if (!ReadBytes(stream, reinterpret_cast<uint8_t*>(out), count * 2))
        return false;
    for (size_t i = 0; i < count; ++i)
        out[i] = qFromBigEndian(out[i]);
    return true;
}

bool PadTo4(sTagIO& io)
{
    QIODevice* device = io.stream->device();
    // Alignment counts from the start of the profile, which need not be the start of the device.
    // With the profile at 10 and the device at 17, 7 bytes are written and one zero follows; at 18
    // nothing is added.
    const qint64 rel = device->pos() - io.profileBase;
    for (qint64 i = rel; i % 4 != 0; ++i)
        *io.stream << quint8(0);
    return io.stream->status() == QDataStream::Ok;
}

// Returns false in every case, so that a reader with a bool result can return the call itself. The
// user's words name both signatures and are noted first; the log gets the type in hexadecimal.
bool FailBadType(sTagIO& io, uint32_t type)
{
    NoteProblem(io, QStringLiteral("its %1 tag is of type '%2', which that tag does not take")
                        .arg(SignatureText(io.signature), SignatureText(type)));
    FailRead(io, "Bad tag signature %x found", type);
    return false;
}

namespace {

// The record's value when it holds a T, else null: a dynamic_cast gives null both for no record
// and for a record of another type. The record keeps ownership, so the pointer is good only while
// `io.record` lives.
template <class T>
const T* recordValue(const sTagIO& io)
{
    auto* record = dynamic_cast<const tTagRecord<T>*>(io.record);
    return record ? &record->value : nullptr;
}

// A float triple scaled down by tenths while all three exceed 2.0 (white
// points stored in the range of 100).
sCIEXYZ scaledXYZ(double x, double y, double z)
{
    float X = float(x), Y = float(y), Z = float(z);
    // One factor for all three keeps their ratios: (96.42, 100, 82.49) passes through (9.642, 10,
    // 8.249) and ends near (0.9642, 1, 0.8249). A triple with even one value of 2.0 or less is
    // left as it is.
    while (X > 2.0f && Y > 2.0f && Z > 2.0f) {
        X *= 0.1f;
        Y *= 0.1f;
        Z *= 0.1f;
    }
    return {X, Y, Z};
}

// --- Curves -------------------------------------------------------------------

std::unique_ptr<cTagRecord> readCurveTag(sTagIO& io)
{
    // The curve is read into a local, so a read that fails halfway leaves no record behind.
    cToneCurve curve;
    if (!ReadCurve(io, curve))
        return nullptr;
    return MakeTagRecord(std::move(curve));
}

bool writeCurveTag(sTagIO& io)
{
    const cToneCurve* curve = recordValue<cToneCurve>(io);
    return curve && WriteCurve(io, *curve);
}

// --- XYZ -----------------------------------------------------------------------

std::unique_ptr<cTagRecord> readXYZTag(sTagIO& io)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    // Two type values are accepted here, while writeXYZTag writes 'XYZ ' in either case.
    if (type != Sig("XYZ ") && type != 0x07C3B10C) {
        FailBadType(io, type);
        return nullptr;
    }
    if (!NeedBytes(io, 12))
        return nullptr;
    // The declarators are evaluated from left to right, which keeps the file's order X, Y, Z. As
    // arguments of a single call the three reads would have no fixed order.
    const double x = ReadS15Fixed16(*io.stream), y = ReadS15Fixed16(*io.stream), z = ReadS15Fixed16(*io.stream);
    if (io.stream->status() != QDataStream::Ok)
        return nullptr;
    return MakeTagRecord(scaledXYZ(x, y, z));
}

bool writeXYZTag(sTagIO& io)
{
    const sCIEXYZ* xyz = recordValue<sCIEXYZ>(io);
    if (!xyz || !WriteTypeBase(io, Sig("XYZ ")))
        return false;
    WriteS15Fixed16(*io.stream, xyz->X);
    WriteS15Fixed16(*io.stream, xyz->Y);
    WriteS15Fixed16(*io.stream, xyz->Z);
    return io.stream->status() == QDataStream::Ok;
}

// --- Chromatic adaptation ------------------------------------------------------

std::unique_ptr<cTagRecord> readChadTag(sTagIO& io)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    if (type != Sig("sf32")) {
        FailBadType(io, type);
        return nullptr;
    }
    // 44 is the 8-byte type base and nine 4-byte numbers. Up to 11 bytes more are let through and
    // not read, which is less than another row of 12 bytes.
    if (io.tagSize < 44 || io.tagSize > 55) {
        FailRead(io, "Bad array size of %lu entries.", static_cast<unsigned long>(io.tagSize / 12));
        return nullptr;
    }
    if (!NeedBytes(io, 36))
        return nullptr;
    sMat3 m;
    // The matrix is stored row by row: number 5 goes to row 1, column 2. writeChadTag walks it in
    // the same order.
    for (int i = 0; i < 9; ++i)
        m.m[i / 3][i % 3] = float(ReadS15Fixed16(*io.stream));
    if (io.stream->status() != QDataStream::Ok)
        return nullptr;
    return MakeTagRecord(m);
}

bool writeChadTag(sTagIO& io)
{
    const sMat3* m = recordValue<sMat3>(io);
    if (!m || !WriteTypeBase(io, Sig("sf32")))
        return false;
    for (int i = 0; i < 9; ++i)
        WriteS15Fixed16(*io.stream, m->m[i / 3][i % 3]);
    return io.stream->status() == QDataStream::Ok;
}

// --- Chromaticity ----------------------------------------------------------------

std::unique_ptr<cTagRecord> readChrmTag(sTagIO& io)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    if (type != Sig("chrm")) {
        FailBadType(io, type);
        return nullptr;
    }
    if (!NeedBytes(io, 4))
        return nullptr;
    // `colorant` is read only to move past it; its value is not kept, and writeChrmTag writes 0 in
    // its place.
    quint16 channels, colorant;
    *io.stream >> channels >> colorant;
    if (channels != 3) {
        FailRead(io, "Bad channels count %d.", int(channels));
        return nullptr;
    }
    if (!NeedBytes(io, 24))
        return nullptr;
    sCIExyY p[3];
    for (auto& c : p) {
        quint32 x, y;
        *io.stream >> x >> y;
        // x and y are unsigned numbers with 16 fraction bits: 41943 / 65536 is about 0.64. The
        // file has no Y for them, so it is set to 1.
        c = {float(double(x) / 65536.0), float(double(y) / 65536.0), 1.0f};
    }
    if (io.stream->status() != QDataStream::Ok)
        return nullptr;
    return MakeTagRecord(sChromaticity{p[0], p[1], p[2]});
}

bool writeChrmTag(sTagIO& io)
{
    const sChromaticity* c = recordValue<sChromaticity>(io);
    if (!c || !WriteTypeBase(io, Sig("chrm")))
        return false;
    *io.stream << quint16(3) << quint16(0);
    for (const sCIExyY* p : {&c->red, &c->green, &c->blue}) {
        *io.stream << quint32(uint32_t(RoundToInt32(double(p->x) * 65536.0)));
        *io.stream << quint32(uint32_t(RoundToInt32(double(p->y) * 65536.0)));
    }
    return io.stream->status() == QDataStream::Ok;
}

// --- Date and time ----------------------------------------------------------------

std::unique_ptr<cTagRecord> readDateTag(sTagIO& io)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    if (type != Sig("dtim")) {
        FailBadType(io, type);
        return nullptr;
    }
    if (!NeedBytes(io, 12))
        return nullptr;
    // The order is year, month, day, hour, minute, second, and writeDateTag must keep to it.
    quint16 v[6];
    for (auto& x : v)
        *io.stream >> x;
    if (io.stream->status() != QDataStream::Ok)
        return nullptr;
    return MakeTagRecord(QDateTime(QDate(v[0], v[1], v[2]), QTime(v[3], v[4], v[5]), Qt::LocalTime));
}

bool writeDateTag(sTagIO& io)
{
    const QDateTime* d = recordValue<QDateTime>(io);
    if (!d || !WriteTypeBase(io, Sig("dtim")))
        return false;
    const QDate date = d->date();
    const QTime time = d->time();
    *io.stream << quint16(date.year()) << quint16(date.month()) << quint16(date.day()) << quint16(time.hour())
               << quint16(time.minute()) << quint16(time.second());
    return io.stream->status() == QDataStream::Ok;
}

// --- Text ------------------------------------------------------------------------

QString utf8UpToZero(const QByteArray& bytes)
{
    // Text ends at the first zero byte, and what follows it is dropped. Without a zero all the
    // bytes are text.
    const int zero = bytes.indexOf('\0');
    return QString::fromUtf8(zero < 0 ? bytes : bytes.left(zero));
}

// Follows ReadTypeBase, so the stream already stands at the text, whose length is the tag's size
// less those 8 bytes. A tag of exactly 8 bytes is a valid empty text; a smaller size makes the
// length negative and is refused.
std::unique_ptr<cTagRecord> readPlainText(sTagIO& io)
{
    if (io.tagSize == 8)
        return MakeTagRecord(QString());
    const qint64 length = io.tagSize - 8;
    if (length < 0 || !HasBytes(io, quint64(length))) {
        FailRead(io, "Invalid plane text structure");
        return nullptr;
    }
    QByteArray bytes(int(length), '\0');
    if (io.stream->readRawData(bytes.data(), int(length)) != int(length)) {
        FailRead(io, "Invalid plane text structure");
        return nullptr;
    }
    return MakeTagRecord(utf8UpToZero(bytes));
}

// Reads only the first, counted text of a description; anything after it in the tag is left
// unread. The count must fit both the tag (its size less 12 bytes for the type base and the count
// itself) and the data before a buffer of that size is made.
std::unique_ptr<cTagRecord> readDescText(sTagIO& io)
{
    quint32 count = 0;
    bool valid = io.tagSize >= 12 && HasBytes(io, 4);
    if (valid) {
        *io.stream >> count;
        valid = io.stream->status() == QDataStream::Ok && qint64(count) <= io.tagSize - 12;
    }
    if (valid && count == 0)
        return MakeTagRecord(QString());
    if (valid && HasBytes(io, count)) {
        QByteArray bytes(int(count), '\0');
        if (io.stream->readRawData(bytes.data(), int(count)) == int(count))
            return MakeTagRecord(utf8UpToZero(bytes));
    }
    FailRead(io, "Invalid TextDescriptionType structure");
    return nullptr;
}

// multiLocalizedUnicodeType: the English (preferably US) record, else the
// first one. Never fails the load: anything unreadable gives empty text.
std::unique_ptr<cTagRecord> readMlucText(sTagIO& io)
{
    QDataStream& s = *io.stream;
    QString text;
    quint32 records = 0, recordSize = 0;
    if (HasBytes(io, 8)) {
        s >> records >> recordSize;
        if (recordSize == 12 && s.status() == QDataStream::Ok) {
            const quint64 available = quint64(io.dataEnd - s.device()->pos()) / 12;
            // The count comes from the file, so it is cut to the whole 12-byte records that the
            // data can hold. With 30 bytes left, a count of a million becomes 2.
            if (records > available)
                records = quint32(available);
            quint32 length = 0, offset = 0;
            bool chosen = false;
            for (quint32 i = 0; i < records; ++i) {
                quint16 language, country;
                quint32 len, off;
                s >> language >> country >> len >> off;
                // A record is taken when it is English, when none is taken yet, or when the one
                // taken has offset 0. For de/DE, en/GB, en/US the first is taken for want of
                // another, the second replaces it as English, and the third replaces that and ends
                // the loop. For de/DE, fr/FR the first stays if its offset is not 0.
                if (language == 0x656E || !(chosen && offset != 0)) {
                    chosen = true;
                    length = len;
                    offset = off;
                    if (country == 0x5553)
                        break;
                }
            }
            if (s.status() == QDataStream::Ok && length != 0 && offset != 0) {
                // Offsets count from the start of the tag, type base included, and the sum is made
                // in 64 bits so that a large offset cannot wrap around.
                const qint64 at = io.profileBase + io.tagOffset + qint64(offset);
                // At most 20480 bytes (10240 UTF-16 units) are read, and an odd length loses its
                // last byte: 7 becomes 6.
                const quint32 bytes = std::min<quint32>(length, 20480) & ~1u;
                if (at <= io.dataEnd && qint64(bytes) <= io.dataEnd - at && s.device()->seek(at)) {
                    QString decoded(int(bytes / 2), Qt::Uninitialized);
                    for (quint32 k = 0; k < bytes / 2; ++k) {
                        quint16 unit;
                        s >> unit;
                        decoded[int(k)] = QChar(unit);
                    }
                    if (s.status() == QDataStream::Ok)
                        text = decoded;
                }
            }
        }
    }
    // An error would otherwise stay on the shared stream and fail reads that have nothing to do
    // with this text.
    if (s.status() != QDataStream::Ok)
        s.resetStatus();
    return MakeTagRecord(text);
}

// The layout follows the type found in the data and not the tag's signature, so a 'cprt' tag may
// hold any of these types.
std::unique_ptr<cTagRecord> readTextTag(sTagIO& io)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return nullptr;
    switch (type) {
    case Sig("text"):
    case Sig("cprt"): return readPlainText(io);
    case Sig("desc"): return readDescText(io);
    case Sig("mluc"): return readMlucText(io);
    default: FailBadType(io, type); return nullptr;
    }
}

bool writeTextTag(sTagIO& io)
{
    const QString* read = recordValue<QString>(io);
    if (!read)
        return false;
    // A description read from a file of another kind can hold a lone
    // surrogate (a name's byte that is no UTF-8); neither UTF-8 nor UTF-16
    // can store one.
    const QString wellFormed = WellFormedText(*read);
    const QString* text = &wellFormed;
    const bool v4 = io.profile && io.profile->IsVersion4();
    uint32_t type;
    // 'targ' is plain text in every version. Otherwise version 4 profiles get 'mluc', and older
    // ones (or none given) get 'text' for 'cprt' and 'desc' for the rest.
    if (io.signature == Sig("targ"))
        type = Sig("text");
    else if (v4)
        type = Sig("mluc");
    else
        type = io.signature == Sig("cprt") ? Sig("text") : Sig("desc");
    if (!WriteTypeBase(io, type))
        return false;
    QDataStream& s = *io.stream;
    if (type == Sig("mluc")) {
        // One record of 12 bytes, en/US. The length is in bytes, two for each UTF-16 unit, so
        // "Gray" gives 8. The text starts at 28: 8 bytes of type base, 8 of count and record size,
        // and 12 of the record.
        s << quint32(1) << quint32(12) << quint16(0x656E) << quint16(0x5553) << quint32(2 * text->size())
          << quint32(28);
        for (QChar c : *text)
            s << quint16(c.unicode());
    } else {
        // Texts are written as UTF-8, the encoding the reader decodes.
        const QByteArray bytes = text->toUtf8();
        // The count includes the closing zero written below and is in UTF-8 bytes, not characters:
        // "sRGB" gives 5.
        if (type == Sig("desc"))
            s << quint32(bytes.size() + 1);
        s.writeRawData(bytes.constData(), bytes.size());
        s << quint8(0);
        if (type == Sig("desc")) {
            // The type requires its Unicode and ScriptCode parts even where they are empty: 8 and
            // 70 bytes, all zero.
            static const char zeros[78] = {};
            s.writeRawData(zeros, sizeof zeros);
        }
    }
    return s.status() == QDataStream::Ok;
}

// --- Any other signature ----------------------------------------------------------

std::unique_ptr<cTagRecord> readUnknownTag(sTagIO& io)
{
    // No type base is read first, because those bytes belong to what is kept. A tag that is empty
    // or does not fit gives null without an error on the stream and without a noted problem,
    // unlike the typed readers.
    if (io.tagSize <= 0 || !HasBytes(io, quint64(io.tagSize)))
        return nullptr;
    sUnknownTag tag;
    tag.bytes.resize(int(io.tagSize));
    const int got = io.stream->readRawData(tag.bytes.data(), int(io.tagSize));
    if (got <= 0)
        return nullptr;
    // A short read keeps what arrived, and `byteCount` is set to the same length.
    tag.bytes.truncate(got);
    tag.byteCount = quint64(got);
    return MakeTagRecord(std::move(tag));
}

bool writeUnknownTag(sTagIO& io)
{
    const sUnknownTag* tag = recordValue<sUnknownTag>(io);
    if (!tag || tag->mark != sUnknownTag::ValidMark)
        return false;
    return io.stream->writeRawData(tag->bytes.constData(), tag->bytes.size()) == tag->bytes.size();
}

// These pairs live as long as the program, so TagHandlerFor can hand out references to them. Each
// pair must agree on one record type: the writer looks for exactly the type its reader stores.
const sTagHandler LUTHandler{ReadLUTTag, WriteLUTTag};
const sTagHandler CurveHandler{readCurveTag, writeCurveTag};
const sTagHandler XYZHandler{readXYZTag, writeXYZTag};
const sTagHandler ChadHandler{readChadTag, writeChadTag};
const sTagHandler ChrmHandler{readChrmTag, writeChrmTag};
const sTagHandler DateHandler{readDateTag, writeDateTag};
const sTagHandler TextHandler{readTextTag, writeTextTag};
const sTagHandler UnknownHandler{readUnknownTag, writeUnknownTag};

} // namespace

// --- Curves, shared with the lookup-table tags -----------------------------------

bool ReadCurve(sTagIO& io, cToneCurve& curve)
{
    uint32_t type;
    if (!ReadTypeBase(io, type))
        return false;
    QDataStream& s = *io.stream;
    if (type == Sig("curv") || type == 0x9478EE00) {
        if (!NeedBytes(io, 4))
            return false;
        quint32 n;
        s >> n;
        // Checked before the table is sized; WriteCurve keeps to the same limit of 65535 entries.
        if (n >= 0x10000) {
            FailRead(io, "Too large curve table: %d items.", int(n));
            return false;
        }
        if (!NeedBytes(io, quint64(n) * 2))
            return false;
        // A single entry is no table but a gamma with 8 fraction bits: 563 / 256 is about 2.199.
        // It is built as a curve of type 1 with 4096 samples.
        if (n == 1) {
            quint16 g;
            s >> g;
            const float gamma = float(g) / 256.0f;
            BuildParametricCurve(curve, 4096, 1, &gamma);
        } else {
            curve = cToneCurve();
            if (n == 0) {
                // No entries means the identity, held as its two end points.
                curve.table = {0, 0xFFFF};
            } else {
                curve.table.resize(n);
                if (!ReadWords(s, curve.table.data(), n))
                    return false;
            }
        }
        // Taken last, when the table has its final contents.
        curve.checksum = CurveChecksum(curve);
        return s.status() == QDataStream::Ok;
    }
    if (type == Sig("para")) {
        if (!NeedBytes(io, 4))
            return false;
        quint16 function, reserved;
        s >> function >> reserved;
        if (function >= 5) {
            NoteProblem(io, QStringLiteral("its %1 tag has parametric curve type %2 (the types are 0 to 4)")
                                .arg(SignatureText(io.signature))
                                .arg(function));
            FailRead(io, "Unknown parametric curve type '%d' found.", int(function));
            return false;
        }
        // The file numbers the functions from 0 to 4 and the engine from 1 to 5, hence the +1 here
        // and in the build call; WriteCurve takes it off again.
        const int k = ParametricParamCount(function + 1);
        if (!NeedBytes(io, quint64(k) * 4))
            return false;
        // Parameters that the function does not have stay 0.
        float params[10] = {};
        for (int i = 0; i < k; ++i)
            params[i] = float(ReadS15Fixed16(s));
        // Every parametric function raises to the first parameter: a power
        // of 0 or less maps the range to a constant or beyond it.
        if (!(params[0] > 0.0f)) {
            NoteProblem(io, QStringLiteral("its %1 tag has a parametric curve of gamma %2 (a gamma is above 0)")
                                .arg(SignatureText(io.signature))
                                .arg(double(params[0])));
            FailRead(io, "Parametric curve of gamma %g", double(params[0]));
            return false;
        }
        BuildParametricCurve(curve, 4096, function + 1, params);
        return s.status() == QDataStream::Ok;
    }
    return FailBadType(io, type);
}

bool WriteCurve(sTagIO& io, const cToneCurve& curve)
{
    const bool v4 = io.profile && io.profile->IsVersion4();
    QDataStream& s = *io.stream;
    // The formula is written only while the curve is still what its parameters describe. A pure
    // gamma (type 1) can be stored so in any version; the other types need 'para', which is kept
    // for version 4. In older profiles they fall through to the sampled table, as edited curves
    // do.
    if (IsUnchangedParametric(curve) && (curve.type == 1 || v4)) {
        if (curve.type == 1) {
            // Gamma 2.2 gives 563.2, stored as 563 and read back as about 2.199. A gamma outside
            // the 16-bit range is refused before a byte is written.
            const int32_t g = RoundToInt32(double(curve.params[0]) * 256.0);
            if (g < 0 || g > 0xFFFF)
                return false;
            if (!WriteTypeBase(io, Sig("curv")))
                return false;
            s << quint32(1) << quint16(g);
        } else {
            if (!WriteTypeBase(io, Sig("para")))
                return false;
            s << quint16(curve.type - 1) << quint16(0);
            const int k = ParametricParamCount(curve.type);
            for (int i = 0; i < k; ++i)
                WriteS15Fixed16(s, curve.params[i]);
        }
        return s.status() == QDataStream::Ok;
    }
    if (curve.table.size() >= 0x10000 || !WriteTypeBase(io, Sig("curv")))
        return false;
    s << quint32(curve.table.size());
    for (uint16_t v : curve.table)
        s << quint16(v);
    return s.status() == QDataStream::Ok;
}

// The signature alone decides, so the record type of a tag is known before its data is read. To
// give a signature a record type of its own, it needs a case here; until then its bytes are
// carried through unchanged by UnknownHandler.
const sTagHandler& TagHandlerFor(uint32_t signature)
{
    switch (signature) {
    case Sig("A2B0"):
    case Sig("A2B1"):
    case Sig("A2B2"):
    case Sig("B2A0"):
    case Sig("B2A1"):
    case Sig("B2A2"):
    case Sig("pre0"):
    case Sig("pre1"):
    case Sig("pre2"):
    case Sig("gamt"): return LUTHandler;
    case Sig("rTRC"):
    case Sig("gTRC"):
    case Sig("bTRC"):
    case Sig("kTRC"): return CurveHandler;
    case Sig("rXYZ"):
    case Sig("gXYZ"):
    case Sig("bXYZ"):
    case Sig("wtpt"):
    case Sig("bkpt"): return XYZHandler;
    case Sig("chad"): return ChadHandler;
    case Sig("chrm"): return ChrmHandler;
    case Sig("calt"): return DateHandler;
    case Sig("desc"):
    case Sig("dmnd"):
    case Sig("dmdd"):
    case Sig("vued"):
    case Sig("cprt"):
    case Sig("targ"): return TextHandler;
    default: return UnknownHandler;
    }
}

} // namespace Pelor::CMM
