#include "cmm/transform/ProfileUse.h"

#include "cmm/core/ColorMath.h"
#include "cmm/core/Signature.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/profile/Profile.h"
#include "cmm/profile/TagTypes.h"
#include "cmm/transform/XForm.h"
#include "cmm/transform/XFormInternal.h"

#include <QStringList>

#include <vector>

namespace Pelor::CMM {

namespace {

bool hasInputTable(const cProfile& p)
{
    for (const uint32_t tag : {Sig("A2B0"), Sig("A2B1"), Sig("A2B2")})
        if (ListsTag(p, tag))
            return true;
    return false;
}

// The matrix-shaper tags of the profile's space.
std::vector<uint32_t> shaperTags(const cProfile& p)
{
    if (p.colorSpace == Sig("GRAY"))
        return {Sig("kTRC")};
    return {Sig("rXYZ"), Sig("gXYZ"), Sig("bXYZ"), Sig("rTRC"), Sig("gTRC"), Sig("bTRC")};
}

// The matrix-shaper tags a profile of the space lacks.
QStringList missingShaperTags(const cProfile& p)
{
    QStringList missing;
    for (const uint32_t tag : shaperTags(p))
        if (!p.HasTag(tag))
            missing << SignatureText(tag);
    return missing;
}

// The words of the first damaged tag among those the perceptual conversion
// of the profile's colours reads: its device-to-PCS table where the
// directory lists one, else its colorants and tone curves, or the table
// the load left out where it has none of those to convert through instead.
// Empty when none of them is damaged.
QString damagedInputTag(const cProfile& p)
{
    if (ListsTag(p, Sig("A2B0"))) {
        const QString* words = p.TagDamage(Sig("A2B0"));
        return words ? *words : QString();
    }
    for (const uint32_t tag : shaperTags(p))
        if (const QString* words = p.TagDamage(tag))
            return *words;
    const QString* table = p.TagDamage(Sig("A2B0"));
    return table && !missingShaperTags(p).isEmpty() ? *table : QString();
}

// "rXYZ", "rXYZ and bTRC", "rXYZ, gXYZ and bTRC".
QString listed(QStringList names)
{
    const QString last = names.takeLast();
    return names.isEmpty() ? last : names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

QString InputProblem(const cProfile& profile)
{
    // A device link converts from one device to another and a named colour
    // profile lists colours by name: neither says what a picture's values
    // are (other readers refuse both in a picture).
    if (profile.deviceClass == Sig("link"))
        return QStringLiteral("it is a device link (class 'link'), which describes no picture's colours");
    if (profile.deviceClass == Sig("nmcl"))
        return QStringLiteral("it is a named colour profile (class 'nmcl'), which describes no picture's colours");
    const int channels = ChannelsOfSpace(profile.colorSpace);
    if (channels <= 0)
        return QStringLiteral("its colour space '%1' is not one the engine converts")
            .arg(SignatureText(profile.colorSpace));
    // A tag the conversion reads that the load left out: the conversion
    // cannot be built (Little CMS builds none either).
    const QString damaged = damagedInputTag(profile);
    if (!damaged.isEmpty())
        return damaged;
    if (!hasInputTable(profile)) {
        if (profile.colorSpace != Sig("RGB ") && profile.colorSpace != Sig("GRAY"))
            return QStringLiteral("it has no table from its colours to the connection space (A2B0)");
        const QStringList missing = missingShaperTags(profile);
        if (!missing.isEmpty())
            return QStringLiteral("it lacks its %1 %2")
                .arg(listed(missing), missing.size() > 1 ? QStringLiteral("tags") : QStringLiteral("tag"));
    }
    const cProfile::ptr_t lab = CreateD50LabProfile();
    if (!lab)
        return {};
    cXForm xform;
    xform.CreateTransform(&profile, PlainFormat16(channels), lab.get(), MakeColorFormat(Model_Lab, 0, 3),
        IntentPerceptual, NoPrecalc, nullptr, IntentAbsoluteColorimetric);
    if (!xform.IsUsable())
        return QStringLiteral("the colour engine builds no transform from its tags");
    return {};
}

} // namespace Pelor::CMM
