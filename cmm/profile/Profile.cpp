/*
 * Keeps a profile's tag records, its header fields and the media points derived from them in step
 * while the profile is edited. A tag change stores or erases the record first, then drops the
 * bytes kept from loading, the cached serialisation and any damage noted for that signature. For
 * wtpt, bkpt and chad it then goes through UpdateMediaPoints, which reads the records back and,
 * for version 4, undoes the matrix from GetAdaptationMatrix. Only the serialisation cache is
 * locked, so edits need sole access to the profile.
 */
#include "cmm/profile/Profile.h"

#include "cmm/core/Adaptation.h"
#include "cmm/core/ToneCurve.h"
#include "cmm/pipeline/LUT.h"

#include <QtEndian>

#include <cstring>

namespace Pelor::CMM {

cProfile::cProfile()
    : creationDate(QDateTime::currentDateTime())
{
}

// The copy starts with an empty serialisation cache, its own mutex and no load problem text.
cProfile::cProfile(const cProfile& o)
    : ColorProfileBase(o)
    , deviceClass(o.deviceClass)
    , pcs(o.pcs)
    , renderingIntent(o.renderingIntent)
    , illuminant(o.illuminant)
    , mediaWhitePoint(o.mediaWhitePoint)
    , mediaBlackPoint(o.mediaBlackPoint)
    , version(o.version)
    , flags(o.flags)
    , attributes(o.attributes)
    , cmmType(o.cmmType)
    , platform(o.platform)
    , manufacturer(o.manufacturer)
    , model(o.model)
    , creator(o.creator)
    , creationDate(o.creationDate)
    , readBytes(o.readBytes)
    , loadDamage(o.loadDamage)
    , tagDamage(o.tagDamage)
{
    std::memcpy(profileID, o.profileID, sizeof profileID);
    // Records are owned through unique_ptr, so each is cloned and later edits to one profile leave
    // the other alone.
    for (const auto& [signature, record] : o.tags)
        tags.emplace(signature, record->Clone());
}

cProfile::~cProfile()
{
    // Records are destroyed in ascending signature order.
    while (!tags.empty())
        tags.erase(tags.begin());
}

void cProfile::SetIntent(uint32_t intent)
{
    renderingIntent = intent;
    // The intent is left out of a version 4 identifier: the bytes stay
    // valid with the new one.
    if (readBytes.size() >= 68)
        qToBigEndian<quint32>(intent, readBytes.data() + 64);
}

// Takes ownership of the record. With skipUpdate the media points stay as they were until the
// caller runs UpdateMediaPoints, which suits setting several dependent tags in a row.
void cProfile::SetTag(uint32_t signature, std::unique_ptr<cTagRecord> record, bool skipUpdate)
{
    tags[signature] = std::move(record);
    tagDamage.erase(signature);
    readBytes.clear();
    forgetBuiltBytes();
    if (!skipUpdate && (signature == Sig("wtpt") || signature == Sig("bkpt") || signature == Sig("chad")))
        UpdateMediaPoints(signature);
}

template <class T>
void cProfile::setTyped(uint32_t signature, const T& value)
{
    readBytes.clear();
    forgetBuiltBytes();
    tagDamage.erase(signature);
    auto it = tags.find(signature);
    if (it != tags.end()) {
        // A record of the same type is assigned in place, so a pointer obtained earlier from Tag
        // stays valid; a record of another type is replaced and such pointers dangle.
        if (auto* record = dynamic_cast<tTagRecord<T>*>(it->second.get()))
            record->value = value;
        else
            it->second = MakeTagRecord(value);
    } else {
        tags.emplace(signature, MakeTagRecord(value));
    }
    // This has to follow the store, because the update reads the value back from the tag map.
    if (signature == Sig("wtpt") || signature == Sig("bkpt") || signature == Sig("chad"))
        UpdateMediaPoints(signature);
}

void cProfile::SetText(uint32_t signature, const QString& text)
{
    setTyped(signature, text);
}

void cProfile::SetXYZ(uint32_t signature, const sCIEXYZ& xyz)
{
    setTyped(signature, xyz);
}

void cProfile::SetCurve(uint32_t signature, const cToneCurve& curve)
{
    setTyped(signature, curve);
}

void cProfile::SetChromaticity(uint32_t signature, const sCIExyY& red, const sCIExyY& green, const sCIExyY& blue)
{
    setTyped(signature, sChromaticity{red, green, blue});
}

void cProfile::SetLUT(uint32_t signature, const cLUT& lut)
{
    setTyped(signature, lut);
}

void cProfile::RemoveTag(uint32_t signature)
{
    tags.erase(signature);
    tagDamage.erase(signature);
    readBytes.clear();
    forgetBuiltBytes();
    if (signature == Sig("wtpt") || signature == Sig("bkpt") || signature == Sig("chad"))
        UpdateMediaPoints(signature);
}

void cProfile::forgetBuiltBytes()
{
    const std::lock_guard<std::mutex> lock(builtMutex);
    builtBytes.clear();
}

// Both points are reloaded from their tags before the inverse is applied, so repeated calls do not
// adapt a point twice.
void cProfile::UpdateMediaPoints(uint32_t signature)
{
    bool white = false, black = false;
    if (signature == Sig("wtpt")) {
        white = true;
    } else if (signature == Sig("bkpt")) {
        black = true;
    } else if (signature == Sig("chad")) {
        // Before version 4 the points are used as stored, so a new chad changes neither.
        if (!IsVersion4())
            return;
        white = black = true;
    } else {
        white = black = true;
    }
    if (white) {
        const sCIEXYZ* w = Tag<sCIEXYZ>(Sig("wtpt"));
        mediaWhitePoint = w ? *w : D50XYZ;
    }
    if (black) {
        const sCIEXYZ* b = Tag<sCIEXYZ>(Sig("bkpt"));
        mediaBlackPoint = b ? *b : sCIEXYZ{0, 0, 0};
    }
    if (IsVersion4()) {
        // Version 4 stores both points adapted to the PCS illuminant; only
        // the points just reloaded are brought back.
        sMat3 adaptation, inverse;
        // Without chad this matrix may be built from mediaWhitePoint itself, so the white has to
        // be reloaded first. A white equal to the illuminant gives the identity and stays put.
        GetAdaptationMatrix(adaptation);
        // A matrix that cannot be inverted leaves the points as stored.
        if (InvertMatrix(adaptation, inverse)) {
            if (white)
                mediaWhitePoint = inverse * mediaWhitePoint;
            if (black)
                mediaBlackPoint = inverse * mediaBlackPoint;
        }
    }
}

// The pointer leads into the damage map and ends once that tag is set or removed.
const QString* cProfile::TagDamage(uint32_t signature) const
{
    const auto it = tagDamage.find(signature);
    return it == tagDamage.end() ? nullptr : &it->second.words;
}

bool cProfile::IsTagUnread(uint32_t signature) const
{
    const auto it = tagDamage.find(signature);
    // An entry can hold words and still not be listed, so TagDamage may return text where this
    // returns false.
    return it != tagDamage.end() && it->second.listed;
}

// Returns true on every path, since the identity is the last resort.
bool cProfile::GetAdaptationMatrix(sMat3& out) const
{
    if (const sMat3* chad = Tag<sMat3>(Sig("chad"))) {
        out = *chad;
        return true;
    }
    if (deviceClass == Sig("mntr") || (flags & 1)) {
        if (ChromaticAdaptationMatrix(out, mediaWhitePoint, illuminant))
            return true;
    }
    out = sMat3::Identity();
    return true;
}

// Prefers the description, with the maker in front unless already named, and otherwise falls back
// to the model text. A tag that is missing or holds no text counts as empty.
QString cProfile::DisplayName() const
{
    auto text = [this](const char (&sig)[5]) {
        const QString* t = Tag<QString>(Sig(sig));
        return t ? *t : QString();
    };
    QString description = text("desc");
    if (description.startsWith(QLatin1String("Copyrig")))
        description.clear();
    QString maker = text("dmnd");
    if (maker.contains(QLatin1String("http"), Qt::CaseInsensitive))
        maker.clear();
    if (!description.isEmpty()) {
        // The case is ignored: maker "Foo" with description "FOO X1" gives "FOO X1", while
        // description "X1" gives "Foo - X1".
        if (maker.isEmpty() || description.contains(maker, Qt::CaseInsensitive))
            return description;
        return QStringLiteral("%1 - %2").arg(maker, description);
    }
    // This local text hides the numeric header field of the same name.
    QString model = text("dmdd");
    if (model.contains(QLatin1String("http"), Qt::CaseInsensitive))
        model.clear();
    // A model text of more than 30 characters is returned alone. A shorter one gets the maker
    // appended unless it begins with the maker's first eight characters, compared with case.
    if (!maker.isEmpty() && model.size() <= 30) {
        if (model.startsWith(maker.left(8)))
            return model;
        return QStringLiteral("%1 - %2").arg(model, maker);
    }
    return model;
}

} // namespace Pelor::CMM
