// Reading and writing ICC profiles. The reader meets data from image files:
// the header size, tag count and every directory entry are checked against
// the bytes actually present (in 64-bit arithmetic) before anything is read
// or allocated. A profile is judged by the rules of the ICC format, as the
// other readers of the files judge it: its version, device class and
// connection space, and a tag table that fits its bytes without a tag
// listed twice; a profile that breaks one fails to load, in words. A tag
// that does not read, or that its directory entry gives no place inside
// the data and the size the header gives, is left out and told
// (LoadDamage), as Little CMS, which reads a tag only when a conversion
// asks for it, goes on without it: whether the conversions a picture needs
// can be built without it is judged by their builder (ProfileUse.h).

#include "cmm/profile/Profile.h"

#include "app/CountWords.h"
#include "app/VisibleText.h"
#include "cmm/core/Log.h"
#include "cmm/core/MD5.h"
#include "cmm/core/Numeric.h"
#include "cmm/core/Signature.h"
#include "cmm/profile/TagTypes.h"

#include <QBuffer>
#include <QDataStream>
#include <QFile>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <vector>

namespace Pelor::CMM {

namespace {

// Tag data beyond this many bytes from the profile start is never read.
constexpr qint64 MaxProfileBytes = 0x7FFFFFFF;

struct DirectoryEntry {
    quint32 signature, offset, size;
    qint32 index; // 0-based, in the directory
};

// The device classes of the ICC format. A class of 0 is taken too, as Little
// CMS takes it: older writers left the field empty.
bool knownDeviceClass(quint32 cls)
{
    switch (cls) {
    case 0:
    case Sig("scnr"):
    case Sig("mntr"):
    case Sig("prtr"):
    case Sig("link"):
    case Sig("spac"):
    case Sig("abst"):
    case Sig("nmcl"): return true;
    default: return false;
    }
}

bool isConnectionSpace(quint32 space)
{
    return space == Sig("XYZ ") || space == Sig("Lab ");
}

// Why the header's version, class and spaces break the format's rules;
// empty when they do not. Versions 5 and later are of another format (iccMAX);
// a device link's connection-space field names its output space instead.
QString headerProblem(quint32 version, quint32 cls, quint32 space, quint32 connection)
{
    if (version >> 24 >= 5)
        return QStringLiteral("its header gives version %1.%2; profiles of version 5 and later are of another format")
            .arg(version >> 24)
            .arg((version >> 20) & 0xF);
    if (!knownDeviceClass(cls))
        return QStringLiteral("its device class '%1' is none of the ICC format's").arg(SignatureText(cls));
    if (cls == Sig("abst") && !isConnectionSpace(space))
        return QStringLiteral("it is an abstract profile (class 'abst'), which goes from the connection space to "
                              "itself, yet its colour space is '%1'")
            .arg(SignatureText(space));
    if (cls != Sig("link") && !isConnectionSpace(connection))
        return QStringLiteral("its connection space '%1' is neither 'XYZ' nor 'Lab'").arg(SignatureText(connection));
    return {};
}

QByteArray latin(const QString& s)
{
    return s.toUtf8();
}

// The 128-byte header as stored.
struct StoredHeader {
    quint32 size, cmm, ver, cls, space, connection, magic, platformSig, headerFlags, maker, deviceModel, intent,
        creatorSig;
    quint16 date[6];
    quint8 attributeBytes[8], id[16], reserved[28];
    qint32 illum[3];
};

StoredHeader readHeader(QDataStream& stream)
{
    StoredHeader h;
    stream >> h.size >> h.cmm >> h.ver >> h.cls >> h.space >> h.connection;
    for (auto& d : h.date)
        stream >> d;
    stream >> h.magic >> h.platformSig >> h.headerFlags >> h.maker >> h.deviceModel;
    stream.readRawData(reinterpret_cast<char*>(h.attributeBytes), 8);
    stream >> h.intent >> h.illum[0] >> h.illum[1] >> h.illum[2] >> h.creatorSig;
    stream.readRawData(reinterpret_cast<char*>(h.id), 16);
    stream.readRawData(reinterpret_cast<char*>(h.reserved), 28);
    return h;
}

// One load: its stream, where the profile starts, the size its header gives,
// the bytes that can hold tag data, and the words of its refusal.
struct ProfileLoad {
    QDataStream& stream;
    QByteArray source;
    qint64 base;
    quint32 size;
    qint64 available;
    QString& problem;

    // Every refusal of the structure says why, also when a read ran past the
    // end first; the first words noted stand.
    bool refuse(const QString& words)
    {
        if (problem.isEmpty())
            problem = words;
        if (stream.status() == QDataStream::ReadPastEnd) {
            LogCritical("Truncated '%s' profile: the data ends inside its tags", qUtf8Printable(visibleText(source)));
            return false;
        }
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadCorruptData);
        LogCritical("Corrupted '%s' profile structure", qUtf8Printable(visibleText(source)));
        return false;
    }
};

// Whether the header read starts a profile of the format; when not, the
// stream is marked corrupt and the load's problem says why.
bool headerAccepted(ProfileLoad& load, const StoredHeader& h)
{
    QDataStream& stream = load.stream;
    if (stream.status() != QDataStream::Ok)
        load.problem = QStringLiteral("it ends inside its 128-byte header");
    else if (h.magic != Sig("acsp"))
        load.problem = QStringLiteral("its header lacks the signature 'acsp'");
    else if (h.size < 128)
        load.problem = QStringLiteral("its header gives a size of %1, less than the header's 128")
                           .arg(countOf(h.size, "byte", "bytes"));
    if (stream.status() != QDataStream::Ok || h.magic != Sig("acsp")) {
        stream.setStatus(QDataStream::ReadCorruptData);
        LogCritical("Corrupted profile header");
    }
    if (stream.status() != QDataStream::Ok || h.size < 128) {
        stream.setStatus(QDataStream::ReadCorruptData);
        LogCritical("Invalid '%s' profile header", qUtf8Printable(visibleText(load.source)));
        return false;
    }
    load.problem = headerProblem(h.ver, h.cls, h.space, h.connection);
    if (!load.problem.isEmpty()) {
        stream.setStatus(QDataStream::ReadCorruptData);
        LogCritical("Unsupported '%s' profile header", qUtf8Printable(visibleText(load.source)));
        return false;
    }
    return true;
}

// The header's illuminant, brought down by tens while each of its
// components is past 2.
sCIEXYZ storedIlluminant(const qint32 (&illum)[3])
{
    float x = float(S15Fixed16ToDouble(illum[0])), y = float(S15Fixed16ToDouble(illum[1])),
          z = float(S15Fixed16ToDouble(illum[2]));
    while (x > 2.0f && y > 2.0f && z > 2.0f) {
        x *= 0.1f;
        y *= 0.1f;
        z *= 0.1f;
    }
    return {x, y, z};
}

void takeHeader(cProfile& profile, const StoredHeader& h)
{
    profile.deviceClass = h.cls;
    profile.colorSpace = h.space;
    profile.pcs = h.connection;
    profile.renderingIntent = h.intent;
    profile.version = h.ver;
    profile.flags = h.headerFlags;
    profile.attributes = (quint32(h.attributeBytes[0]) << 24) | (quint32(h.attributeBytes[1]) << 16)
        | (quint32(h.attributeBytes[2]) << 8) | quint32(h.attributeBytes[3]);
    profile.cmmType = h.cmm;
    profile.platform = h.platformSig;
    profile.manufacturer = h.maker;
    profile.model = h.deviceModel;
    profile.creator = h.creatorSig;
    profile.creationDate = QDateTime(QDate(h.date[0], h.date[1], h.date[2]), QTime(h.date[3], h.date[4], h.date[5]),
                                     Qt::LocalTime);
    profile.illuminant = storedIlluminant(h.illum);
    std::memcpy(profile.profileID, h.id, sizeof profile.profileID);
}

// The bytes that can hold tag data: what the device has (when it knows),
// never more than 2 GiB.
qint64 tagDataBytes(const QIODevice& device, qint64 base)
{
    qint64 available = MaxProfileBytes;
    if (!device.isSequential())
        available = std::min(available, device.size() - base);
    return available;
}

// The count is an unsigned number of the format, read as a signed one.
bool refuseTagCount(ProfileLoad& load, qint32 count)
{
    if (load.stream.status() != QDataStream::Ok)
        return load.refuse(QStringLiteral("it ends inside its tag directory"));
    if (count == 0)
        return load.refuse(QStringLiteral("its tag directory lists no tags"));
    return load.refuse(QStringLiteral("its tag count of %1 does not fit its %2")
                           .arg(quint32(count))
                           .arg(countOf(std::min<qint64>(load.size, load.available), "byte", "bytes")));
}

bool refuseTagListedTwice(ProfileLoad& load, quint32 signature, qint32 first, qint32 second)
{
    return load.refuse(QStringLiteral("its %1 tag is listed twice in its tag directory (entries %2 and %3)")
                           .arg(SignatureText(signature))
                           .arg(first + 1)
                           .arg(second + 1));
}

// A tag the load leaves out, in words; listed: the directory gives it a
// place in the data, which does not read (cProfile::IsTagUnread).
struct LeftOutTag {
    quint32 signature;
    QString words;
    bool listed;
    qint32 index;
    // The entry reaches past the bytes of the profile: readers that check
    // the directory against the profile's length (libpng) refuse such
    // bytes whole.
    bool pastEnd = false;
};

// Every tag begins with its type's signature and a reserved field: a
// directory entry that gives it fewer bytes (whatever follows it in the
// data) leaves no tag to read, as Little CMS reads none.
QString tooFewBytes(const DirectoryEntry& e)
{
    return QStringLiteral("its %1 tag is given %2 in its tag directory, fewer than the 8 of a type's signature and "
                          "reserved field")
        .arg(SignatureText(e.signature), countOf(e.size, "byte", "bytes"));
}

// Why entry i (0-based) gives its tag no place in the profile's data, in
// words; empty when it does. Little CMS passes such entries over (a tag of
// no bytes or at byte 0, or one reaching past the data or past the size the
// header gives), as if the tag were not listed; an entry inside the header
// is read there, and fails.
QString placeProblem(const ProfileLoad& load, const DirectoryEntry& e, qint32 i, bool& listed, bool& pastEnd)
{
    const qint64 end = qint64(e.offset) + qint64(e.size);
    listed = false;
    pastEnd = end > std::min<qint64>(load.size, load.available);
    if (e.size == 0)
        return tooFewBytes(e);
    if (e.offset < 128) {
        listed = e.offset != 0;
        return QStringLiteral("its %1 tag (directory entry %2) begins at byte %3, inside the 128-byte header")
            .arg(SignatureText(e.signature))
            .arg(i + 1)
            .arg(e.offset);
    }
    if (end > load.available) {
        LogCritical("Invalid icTags%d, offset: %u, size: %u", i + 1, e.offset, e.size);
        return QStringLiteral("its %1 tag (directory entry %2) lies outside its data: %3 at byte %4 of %5")
            .arg(SignatureText(e.signature))
            .arg(i + 1)
            .arg(countOf(e.size, "byte", "bytes"))
            .arg(e.offset)
            .arg(load.available);
    }
    // Readers take the header's size for the profile's: a tag past it is
    // cut off for them.
    if (end > qint64(load.size))
        return QStringLiteral("its %1 tag (directory entry %2) ends at byte %3, past the %4 its header gives")
            .arg(SignatureText(e.signature))
            .arg(i + 1)
            .arg(end)
            .arg(countOf(load.size, "byte", "bytes"));
    return {};
}

// The tag count and the directory entries, no signature listed twice;
// entries that give their tags no place in the data are left out.
bool readTagDirectory(ProfileLoad& load, std::vector<DirectoryEntry>& entries, std::vector<LeftOutTag>& leftOut)
{
    QDataStream& stream = load.stream;
    qint32 count;
    stream >> count;
    if (stream.status() != QDataStream::Ok || count <= 0 || qint64(count) * 12 + 128 > qint64(load.size)
        || qint64(count) * 12 + 132 > load.available)
        return refuseTagCount(load, count);

    std::vector<DirectoryEntry> listed(static_cast<size_t>(count));
    for (qint32 i = 0; i < count; ++i) {
        DirectoryEntry& e = listed[size_t(i)];
        e.index = i;
        stream >> e.signature >> e.offset >> e.size;
        if (stream.status() != QDataStream::Ok)
            return refuseTagCount(load, count);
        for (qint32 j = 0; j < i; ++j)
            if (listed[size_t(j)].signature == e.signature)
                return refuseTagListedTwice(load, e.signature, j, i);
    }
    for (qint32 i = 0; i < count; ++i) {
        const DirectoryEntry& e = listed[size_t(i)];
        bool inData = false, pastEnd = false;
        const QString words = placeProblem(load, e, i, inData, pastEnd);
        if (words.isEmpty())
            entries.push_back(e);
        else
            leftOut.push_back({e.signature, words, inData, i, pastEnd});
    }
    return true;
}

// The record of a tag, or null with the words of why it does not read.
std::unique_ptr<cTagRecord> readTag(ProfileLoad& load, cProfile& profile, const DirectoryEntry& e, QString& problem)
{
    sTagIO io;
    io.profile = &profile;
    io.stream = &load.stream;
    io.signature = e.signature;
    io.profileBase = load.base;
    io.tagOffset = e.offset;
    io.tagSize = e.size;
    io.dataEnd = load.base + load.available;
    io.problem = &problem;
    if (e.size < 8) {
        problem = tooFewBytes(e);
        return nullptr;
    }
    std::unique_ptr<cTagRecord> record = TagHandlerFor(e.signature).read(io);
    if (!record && problem.isEmpty())
        problem = QStringLiteral("its %1 tag does not read").arg(SignatureText(e.signature));
    return record;
}

// The tags, in directory order. A tag that does not read is left out and
// told: the conversions that need it cannot be built, the others can.
bool readTags(ProfileLoad& load, cProfile& profile, const std::vector<DirectoryEntry>& entries,
              std::vector<LeftOutTag>& leftOut)
{
    for (const DirectoryEntry& e : entries) {
        if (!load.stream.device()->seek(load.base + e.offset))
            return load.refuse(
                QStringLiteral("its %1 tag lies past the end of its data").arg(SignatureText(e.signature)));
        QString tagProblem;
        std::unique_ptr<cTagRecord> record = readTag(load, profile, e, tagProblem);
        if (!record) {
            leftOut.push_back({e.signature, tagProblem, true, e.index});
            load.stream.resetStatus();
            continue;
        }
        profile.SetTag(e.signature, std::move(record), true);
    }
    return true;
}

// The profile's bytes in one write to the stream.
bool writeWhole(QDataStream& out, const char* data, int size)
{
    if (out.writeRawData(data, size) != size) {
        out.setStatus(QDataStream::WriteFailed);
        return false;
    }
    return out.status() == QDataStream::Ok;
}

// The header, its size left 0 until the end and its identifier and reserved
// bytes zero.
void writeHeader(QDataStream& stream, const cProfile& profile)
{
    const QDate date = profile.creationDate.date();
    const QTime time = profile.creationDate.time();
    stream << quint32(0) << quint32(profile.cmmType) << quint32(profile.version) << quint32(profile.deviceClass)
           << quint32(profile.colorSpace) << quint32(profile.pcs);
    stream << quint16(date.year()) << quint16(date.month()) << quint16(date.day()) << quint16(time.hour())
           << quint16(time.minute()) << quint16(time.second());
    stream << quint32(Sig("acsp")) << quint32(profile.platform) << quint32(profile.flags)
           << quint32(profile.manufacturer) << quint32(profile.model) << quint32(profile.attributes) << quint32(0)
           << quint32(profile.renderingIntent);
    WriteS15Fixed16(stream, profile.illuminant.X);
    WriteS15Fixed16(stream, profile.illuminant.Y);
    WriteS15Fixed16(stream, profile.illuminant.Z);
    stream << quint32(profile.creator);
    static const char zeros[16 + 28] = {};
    stream.writeRawData(zeros, sizeof zeros); // profile ID and reserved bytes
}

// The tag directory, reserved, then each tag padded to 4 bytes with its
// entry filled in behind it.
bool writeTags(QDataStream& stream, const cProfile& profile)
{
    QIODevice* device = stream.device();
    stream << quint32(profile.Tags().size());
    const qint64 directory = device->pos();
    static const char zeros[12] = {};
    for (size_t i = 0; i < profile.Tags().size(); ++i)
        stream.writeRawData(zeros, 12);
    if (stream.status() != QDataStream::Ok)
        return false;

    size_t index = 0;
    for (const auto& [signature, record] : profile.Tags()) {
        const qint64 start = device->pos();
        sTagIO io;
        io.profile = &profile;
        io.stream = &stream;
        io.signature = signature;
        io.profileBase = 0;
        io.tagOffset = start;
        io.record = record.get();
        if (!TagHandlerFor(signature).write(io) || stream.status() != QDataStream::Ok)
            return false;
        const qint64 end = device->pos();
        if (!PadTo4(io))
            return false;
        const qint64 padded = device->pos();
        if (!device->seek(directory + 12 * qint64(index)))
            return false;
        stream << quint32(signature) << quint32(start) << quint32(end - start);
        if (!device->seek(padded))
            return false;
        ++index;
    }
    return stream.status() == QDataStream::Ok;
}

} // namespace

void ProfileDigest(const char* data, qint64 size, uint8_t (&id)[16])
{
    char header[100];
    std::memcpy(header, data, sizeof header);
    std::memset(header + 44, 0, 4);
    std::memset(header + 64, 0, 4);
    std::memset(header + 84, 0, 16);
    sMD5Context md5;
    md5.Init();
    md5.Update(header, sizeof header);
    for (qint64 done = sizeof header; done < size;) {
        const qint64 part = std::min<qint64>(size - done, qint64(1) << 30);
        md5.Update(data + done, uint32_t(part));
        done += part;
    }
    md5.Final(id);
}

bool cProfile::LoadFromMemory(const void* data, qint64 size)
{
    if (!data || size < 0 || size > MaxProfileBytes) {
        LogCritical("Invalid 'MemoryBlock' profile header");
        loadProblem = QStringLiteral("its size of %1 is out of range").arg(countOf(size, "byte", "bytes"));
        return false;
    }
    QByteArray bytes(static_cast<const char*>(data), int(size));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QDataStream stream(&buffer);
    stream.setByteOrder(QDataStream::BigEndian);
    const bool ok = LoadFromStream(stream, QStringLiteral("MemoryBlock"));
    buffer.close();
    return ok;
}

bool cProfile::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qCCritical(logCategory())
            << QStringLiteral("Failed to open file %1: %2").arg(visibleText(path), file.errorString());
        return false;
    }
    QDataStream stream(&file);
    stream.setByteOrder(QDataStream::BigEndian);
    const bool ok = LoadFromStream(stream, path);
    if (!ok)
        qCDebug(logCategory()) << QStringLiteral("Failed load profile: \"%1\"").arg(visibleText(path));
    file.close();
    return ok;
}

bool cProfile::LoadFromStream(QDataStream& stream, const QString& sourceName)
{
    readBytes.clear();
    forgetBuiltBytes();
    loadProblem.clear();
    loadDamage.clear();
    tagDamage.clear();
    QIODevice* device = stream.device();
    if (!device)
        return false;
    const qint64 base = device->pos();
    ProfileLoad load{stream, latin(sourceName), base, 0, 0, loadProblem};

    const StoredHeader header = readHeader(stream);
    if (!headerAccepted(load, header))
        return false;
    takeHeader(*this, header);
    load.size = header.size;
    load.available = tagDataBytes(*device, base);

    std::vector<DirectoryEntry> entries;
    std::vector<LeftOutTag> leftOut;
    if (!readTagDirectory(load, entries, leftOut) || !readTags(load, *this, entries, leftOut))
        return false;
    // Told in directory order (an entry is left out once).
    std::sort(leftOut.begin(), leftOut.end(), [](const LeftOutTag& a, const LeftOutTag& b) { return a.index < b.index; });
    for (const LeftOutTag& tag : leftOut) {
        loadDamage << tag.words;
        tagDamage[tag.signature] = sTagDamage{tag.words, tag.listed};
    }
    UpdateMediaPoints(0xFFFFFFFF);
    // A profile whose directory reaches past its bytes is written anew from
    // the tags read (the entry that reaches past them left out), so that
    // every reader of a file it goes into can use it.
    if (std::none_of(leftOut.begin(), leftOut.end(), [](const LeftOutTag& tag) { return tag.pastEnd; }))
        keepReadBytes(stream, base, header.size, load.available);
    // So is one whose header counts more bytes than there are (readers that
    // check the size against the bytes, libpng among them, refuse it).
    if (qint64(header.size) > load.available)
        loadDamage << QStringLiteral("its header gives a size of %1, more than the %2 there are; it is written anew "
                                     "from its tags")
                          .arg(countOf(header.size, "byte", "bytes"))
                          .arg(load.available);
    // The header's rendering intent is one of the format's four, 0 to 3 (its
    // first 16 bits zero). Another value names none: no conversion takes
    // it, and libpng refuses a profile whose value passes 16 bits, so that
    // every PNG saved with it would lose its profile there. It is taken, and
    // written, as perceptual, the field's zero, and told.
    if (header.intent > 3) {
        loadDamage << QStringLiteral("its header gives the rendering intent %1, none of the format's four (0 to 3); "
                                     "it is taken as perceptual")
                          .arg(header.intent);
        SetIntent(0);
    }
    return true;
}

// The profile's bytes as its header counts them, when the device can give
// them again and holds them all; a profile whose size field claims more than
// there is gets rewritten instead.
void cProfile::keepReadBytes(QDataStream& stream, qint64 base, quint32 size, qint64 available)
{
    QIODevice* device = stream.device();
    if (device->isSequential() || qint64(size) > available || !device->seek(base))
        return;
    QByteArray bytes = device->read(qint64(size));
    if (bytes.size() != int(size))
        return;
    // A version 4 identifier that is not the digest of the bytes (a program
    // changed the profile and left the old one in) would name another
    // profile to the readers that look profiles up by it: it goes out as
    // the writer makes it. Zero (none computed) stays, and so do the bytes
    // of earlier versions, where the field is reserved (old writers left
    // data of their own there).
    static const uint8_t none[16] = {};
    uint8_t digest[16];
    if (IsVersion4() && std::memcmp(bytes.constData() + 84, none, 16) != 0) {
        ProfileDigest(bytes.constData(), bytes.size(), digest);
        bytes.replace(84, 16, reinterpret_cast<const char*>(digest), 16);
        std::memcpy(profileID, digest, sizeof profileID);
    }
    readBytes = std::move(bytes);
}

// Whether the header fields are still those of the bytes read (the builders
// and the generators set them directly).
bool cProfile::headerIsReadBytes() const
{
    if (readBytes.size() < 128)
        return false;
    const auto word = [&](int at) { return qFromBigEndian<quint32>(readBytes.constData() + at); };
    return word(4) == cmmType && word(8) == version && word(12) == deviceClass && word(16) == colorSpace
        && word(20) == pcs && word(40) == platform && word(44) == flags && word(48) == manufacturer
        && word(52) == model && word(56) == attributes && word(64) == renderingIntent && word(80) == creator;
}

bool cProfile::SaveToDevice(QIODevice* device)
{
    if (!device)
        return false;
    if (!device->isOpen())
        device->open(QIODevice::ReadWrite | QIODevice::Truncate);
    QDataStream stream(device);
    stream.setByteOrder(QDataStream::BigEndian);
    if (SaveToStream(stream))
        return true;
    device->close();
    return false;
}

bool cProfile::SaveToStream(QDataStream& out)
{
    if (!out.device())
        return false;
    const QByteArray bytes = Serialized();
    if (bytes.isEmpty())
        return false;
    // A version 4 profile keeps the identifier digested from its bytes.
    if (IsVersion4() && bytes.size() >= 100)
        std::memcpy(profileID, bytes.constData() + 84, sizeof profileID);
    return writeWhole(out, bytes.constData(), bytes.size());
}

namespace {

// The 128 bytes of the header as writeHeader writes it (size 0, no
// identifier).
QByteArray headerBytes(const cProfile& profile)
{
    QByteArray header;
    QBuffer memory(&header);
    memory.open(QIODevice::WriteOnly);
    QDataStream stream(&memory);
    stream.setByteOrder(QDataStream::BigEndian);
    writeHeader(stream, profile);
    return header;
}

} // namespace

QByteArray cProfile::Serialized() const
{
    if (!readBytes.isEmpty() && headerIsReadBytes())
        return readBytes;
    // The bytes made before hold the header as it is now, but for the size
    // and the identifier (which the tags decide).
    const QByteArray header = headerBytes(*this);
    const std::lock_guard<std::mutex> lock(builtMutex);
    const bool sameHeader = builtBytes.size() >= 128 && header.size() == 128 &&
                            std::memcmp(builtBytes.constData() + 4, header.constData() + 4, 80) == 0 &&
                            std::memcmp(builtBytes.constData() + 100, header.constData() + 100, 28) == 0;
    if (!sameHeader)
        builtBytes = built(header);
    return builtBytes;
}

// The profile built in memory from its header's bytes: the tag directory
// filled in behind its tags, the size, and the version 4 identifier
// digested from the bytes; empty when a tag does not serialise. The bytes
// go to a device in one write, which need neither seek nor read back (a
// buffer opened write-only, a file being saved).
QByteArray cProfile::built(const QByteArray& header) const
{
    QByteArray bytes = header;
    QBuffer memory(&bytes);
    memory.open(QIODevice::ReadWrite);
    QDataStream stream(&memory);
    stream.setByteOrder(QDataStream::BigEndian);
    uint8_t id[16] = {};
    if (!memory.seek(header.size()) || !writeTags(stream, *this))
        return {};
    const qint64 total = memory.pos();
    if (total > 0xFFFFFFFFLL || !memory.seek(0))
        return {};
    stream << quint32(total);
    if (stream.status() != QDataStream::Ok)
        return {};
    bytes.truncate(int(total));
    if (IsVersion4()) {
        ProfileDigest(bytes.constData(), total, id);
        std::memcpy(bytes.data() + 84, id, sizeof id);
    }
    return bytes;
}

} // namespace Pelor::CMM
