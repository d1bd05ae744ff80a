/*
 * Looks up blend modes by id and turns them into translated names and hints or into untranslated
 * storage keys. The id lookups go through blendModeRecord, which checks the id against a bit mask
 * before it indexes a pointer table built on first use. BlendModeFromKey goes the other way by
 * scanning the records. The records, the mask and kMaxId describe the same set of ids and have to
 * change together.
 */
#include "document/combiner/BlendModeCatalogue.h"

#include <QCoreApplication>

#include <array>

namespace Pelor::Document {

const BlendModeRecord BlendModeCatalogue[kBlendModeCount] = {
    {1, "Pass Through", "PassThrough_HINT"},
    {2, "Normal", "Normal_HINT"},
    {3, "Dissolve", "Dissolve_HINT"},
    {10, "Darken", "Darken_HINT"},
    {11, "Multiply", "Multiply_HINT"},
    {12, "Color Burn", "ColorBurn_HINT"},
    {13, "Linear Burn", "LinearBurn_HINT"},
    {14, "Darker Color", "DarkerColor_HINT"},
    {20, "Lighten", "Lighten_HINT"},
    {21, "Screen", "Screen_HINT"},
    {22, "Color Dodge", "ColorDodge_HINT"},
    {23, "Linear Dodge", "LinearDodge_HINT"},
    {24, "Lighter Color", "LighterColor_HINT"},
    {30, "Overlay", "Overlay_HINT"},
    {31, "Soft Light", "SoftLight_HINT"},
    {32, "Hard Light", "HardLight_HINT"},
    {33, "Linear Light", "LinearLight_HINT"},
    {34, "Vivid Light", "VividLight_HINT"},
    {35, "Pin Light", "PinLight_HINT"},
    {36, "Hard Mix", "HardMix_HINT"},
    {40, "Difference", "Difference_HINT"},
    {41, "Exclusion", "Exclusion_HINT"},
    {42, "Subtract", "Subtract_HINT"},
    {43, "Divide", "Divide_HINT"},
    {51, "Hue", "Hue_HINT"},
    {52, "Saturation", "Saturation_HINT"},
    {53, "Color", "Color_HINT"},
    {54, "Luminosity", "Luminosity_HINT"},
    {61, "Linear Height", "LinearHeight_HINT"},
    {62, "Height", "Height_HINT"},
};

namespace {

// The largest id in the records; it sizes the pointer table, so a record with a higher id would be
// written past its end.
constexpr int kMaxId = 62;

// Record pointers by id - 1, built once.
const std::array<const BlendModeRecord*, kMaxId>& recordsById()
{
    static const std::array<const BlendModeRecord*, kMaxId> table = [] {
        // The braces null every entry, so the gaps between id groups, such as 4 to 9, stay null.
        std::array<const BlendModeRecord*, kMaxId> t{};
        for (const BlendModeRecord& r : BlendModeCatalogue)
            t[r.id - 1] = &r;
        return t;
    }();
    return table;
}

QString withoutSpaces(QString text)
{
    return text.remove(QLatin1Char(' '));
}

} // namespace

const BlendModeRecord* blendModeRecord(int id)
{
    // The range test comes first because a shift by a negative count or by 64 and more is
    // undefined. Id 4 passes it but finds bit 3 clear.
    if (id < 1 || id > kMaxId || !((kBlendModeValidMask >> (id - 1)) & 1u))
        return nullptr;
    return recordsById()[id - 1];
}

QString BlendModeName(int id)
{
    const BlendModeRecord* r = blendModeRecord(id);
    // The text is looked up at each call, so it follows the translators installed at that moment.
    // The -1 means no plural form.
    return r ? QCoreApplication::translate("Combiners", r->name, nullptr, -1) : QString();
}

QString BlendModeHint(int id)
{
    const BlendModeRecord* r = blendModeRecord(id);
    return r ? QCoreApplication::translate("Combiners", r->hintKey, nullptr, -1) : QString();
}

// Id 12 gives "ColorBurn". Since the key comes from the source name, renaming a record also
// changes the key under which its mode is stored.
QString BlendModeKey(int id)
{
    const BlendModeRecord* r = blendModeRecord(id);
    return r ? withoutSpaces(QString::fromUtf8(r->name)) : QString();
}

int BlendModeFromKey(const QString& key)
{
    for (const BlendModeRecord& r : BlendModeCatalogue) {
        if (withoutSpaces(QString::fromLatin1(r.name)) == key)
            return r.id;
    }
    // An empty or unknown key, or a translated name that matches no source name, cannot be told
    // apart from a stored "Normal".
    return BlendMode::Normal;
}

bool IsNonSeparableBlendMode(int id)
{
    switch (id) {
    case BlendMode::DarkerColor:
    case BlendMode::LighterColor:
    case BlendMode::Hue:
    case BlendMode::Saturation:
    case BlendMode::Color:
    case BlendMode::Luminosity:
        return true;
    default:
        return false;
    }
}

} // namespace Pelor::Document
