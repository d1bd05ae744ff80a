#pragma once
// An ICC profile (versions 2 and 4) in memory: the header fields, the tag
// records keyed by signature, and the media white and black points derived
// from them. Profiles are shared through ptr_t and only read once built.

#include "cmm/core/ColorMath.h"
#include "cmm/core/Signature.h"
#include "cmm/profile/TagRecord.h"
#include "datastorage/core/ColorProfileBase.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QDataStream;
class QIODevice;

namespace Pelor::CMM {

// Only taken by reference here: the files that build curves and tables
// include their headers.
class cLUT;
struct cToneCurve;

class cProfile : public DataStorage::ColorProfileBase {
public:
    using ptr_t = Pelor::SharedPtr<cProfile>;
    using TagMap = std::map<uint32_t, std::unique_ptr<cTagRecord>>;

    // Header rendering intents and the version from which a profile counts
    // as version 4.
    static constexpr uint32_t Version4 = 0x04000000;

    cProfile();
    cProfile(const cProfile& other);
    cProfile& operator=(const cProfile&) = delete;
    ~cProfile() override;

    // --- Loading and saving (the reader meets hostile data: every count and
    // size is checked against the bytes present before it is used).
    bool LoadFromMemory(const void* data, qint64 size);
    bool LoadFromFile(const QString& path);
    bool LoadFromStream(QDataStream& stream, const QString& sourceName);
    bool SaveToDevice(QIODevice* device);
    bool SaveToStream(QDataStream& stream);
    // The ICC bytes SaveToStream writes, the profile left as it is (a
    // version 4 identifier goes into the bytes only); empty when a tag does
    // not serialise.
    QByteArray Serialized() const;

    // --- Building. Each change also ends the keeping of the bytes read
    // (below), but for the rendering intent, which is set in them too.
    void SetIntent(uint32_t intent);
    void SetTag(uint32_t signature, std::unique_ptr<cTagRecord> record, bool skipUpdate = false);
    void SetText(uint32_t signature, const QString& text);
    void SetXYZ(uint32_t signature, const sCIEXYZ& xyz);
    void SetCurve(uint32_t signature, const cToneCurve& curve);
    void SetChromaticity(uint32_t signature, const sCIExyY& red, const sCIExyY& green, const sCIExyY& blue);
    void SetLUT(uint32_t signature, const cLUT& lut);
    void RemoveTag(uint32_t signature);

    // --- Reading tags: the record of a signature when present and of type T.
    bool HasTag(uint32_t signature) const { return tags.count(signature) != 0; }
    template <class T>
    const T* Tag(uint32_t signature) const
    {
        auto it = tags.find(signature);
        if (it == tags.end())
            return nullptr;
        auto* record = dynamic_cast<const tTagRecord<T>*>(it->second.get());
        return record ? &record->value : nullptr;
    }
    const TagMap& Tags() const { return tags; }

    // Reloads the media points after a change of 'wtpt', 'bkpt' or 'chad'
    // (0xFFFFFFFF: all of them).
    void UpdateMediaPoints(uint32_t signature);
    // The chromatic adaptation matrix: 'chad', else Bradford from the media
    // white to the illuminant for display profiles (or header flag bit 0),
    // else the identity. A white point without a usable cone response gives
    // the identity.
    bool GetAdaptationMatrix(sMat3& out) const;

    bool IsVersion4() const { return version >= Version4; }
    QString DisplayName() const;

    // The ICC data a profile was loaded from, as it was: what SaveToStream
    // writes while the profile is unchanged, so that a profile goes out of
    // the program as it came in (its tag order, curve forms, languages and
    // identifier kept, nothing rounded). Empty for built profiles, and once
    // a tag or a header field has changed.
    const QByteArray& ReadBytes() const { return readBytes; }
    // Why the last load failed, in words that name the part of the data and
    // what is wrong with it ("its rTRC tag is cut short"); empty after a
    // load that succeeded.
    const QString& LoadProblem() const { return loadProblem; }
    // What the last load left out, in words, one line a tag: the tags that
    // did not read ("its desc tag does not read (...)") and the directory
    // entries that give a tag no place in the data ("its cprt tag is given
    // 0 bytes ..."). The profile goes on without them, as Little CMS goes
    // on, which reads a tag only when a conversion asks for it: a
    // conversion that needs one of them cannot be built (InputProblem says
    // so in the tag's words), any other converts as before; the bytes read,
    // which other readers take as well, still hold them. Empty after a load
    // without damage.
    const QStringList& LoadDamage() const { return loadDamage; }
    // The words of the damage of a tag the last load left out (one line of
    // LoadDamage), or null when the tag was read or never listed.
    const QString* TagDamage(uint32_t signature) const;
    // Whether the directory lists the tag but its data did not read: a
    // conversion that asks for it fails (the tag stands where the engine
    // would look, and Little CMS finds it listed and cannot read it). A
    // directory entry that gives the tag no bytes, or bytes outside the
    // data or past the header's size, lists none: Little CMS passes such
    // entries over, and a conversion looks where the tag is missing.
    bool IsTagUnread(uint32_t signature) const;

    // Header fields.
    uint32_t deviceClass = 0xFFFFFFFF;
    // colorSpace: in the base, shared with pixel storage.
    uint32_t pcs = Sig("XYZ ");
    uint32_t renderingIntent = 0;
    sCIEXYZ illuminant = D50XYZ;
    sCIEXYZ mediaWhitePoint = D50XYZ;
    sCIEXYZ mediaBlackPoint{0, 0, 0};
    uint32_t version = 0x02300000;
    uint32_t flags = 0;
    uint32_t attributes = 0;
    uint32_t cmmType = Sig("PELR");
    uint32_t platform = Sig("APPL");
    uint32_t manufacturer = Sig("PELR");
    uint32_t model = 0;
    uint32_t creator = Sig("PELR");
    QDateTime creationDate;
    uint8_t profileID[16] = {};

private:
    template <class T>
    void setTyped(uint32_t signature, const T& value);
    void keepReadBytes(QDataStream& stream, qint64 base, quint32 size, qint64 available);
    QByteArray built(const QByteArray& header) const;
    void forgetBuiltBytes();
    bool headerIsReadBytes() const;

    // A tag the load left out: its words and whether it counts as listed
    // (IsTagUnread).
    struct sTagDamage {
        QString words;
        bool listed = false;
    };

    TagMap tags;
    QByteArray readBytes;
    // What a profile built in memory serialises to, kept once made (profiles
    // are compared by their bytes, again and again): dropped by every change
    // of a tag, and made anew when a header field no longer has the value
    // they hold.
    mutable std::mutex builtMutex;
    mutable QByteArray builtBytes;
    QString loadProblem;
    QStringList loadDamage;
    std::map<uint32_t, sTagDamage> tagDamage;
};

// The identifier of a profile's ICC bytes (at least the 128 of the header):
// the MD5 digest of the whole profile with its flags, rendering intent and
// identifier zeroed, as version 4 writers put it into the header.
void ProfileDigest(const char* data, qint64 size, uint8_t (&id)[16]);

// The engine's profile behind a plane's or pyramid's profile handle: pixel
// storage only ever holds profiles of this class.
inline cProfile::ptr_t profileOf(const DataStorage::ProfileHandle& handle)
{
    return cProfile::ptr_t(static_cast<cProfile*>(handle.get()));
}

} // namespace Pelor::CMM
