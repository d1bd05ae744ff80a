// The blend-mode and warp-style key tables.

#include "fileformat/psd/PsdKeys.h"

#include "app/VisibleText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace Pelor::Document::FileFormat {

namespace {

// One row of the blend-mode tables. The key is a zero-ended literal of any length in the
// descriptor tables, but exactly four characters in kSignatures, because signatureValue reads four
// bytes without checking.
struct ModeKey {
    int mode;
    const char* key;
};

// Descriptor keys in the order they are compared when read: the short
// keys, then the long names newer files write ("blendDivid" is how files
// saved here once spelt Divide, "LBrn" and "dkCl" Linear Burn and Darker
// Color).
constexpr ModeKey kDescriptorKeys[] = {
    {2, "Nrml"},          {3, "Dslv"},          {10, "Drkn"},           {11, "Mltp"},       {12, "CBrn"},
    {13, "LBrn"},         {14, "dkCl"},         {20, "Lghn"},           {21, "Scrn"},       {22, "CDdg"},
    {24, "lighterColor"}, {30, "Ovrl"},         {31, "SftL"},           {32, "HrdL"},       {40, "Dfrn"},
    {41, "Xclu"},         {42, "Sbtr"},         {42, "blendSubtraction"}, {43, "blendDivide"}, {51, "H   "},
    {52, "Strt"},         {53, "Clr "},         {54, "Lmns"},           {13, "linearBurn"}, {23, "linearDodge"},
    {34, "vividLight"},   {33, "linearLight"},  {35, "pinLight"},       {36, "hardMix"},    {61, "linearHeight"},
    {62, "Hght"},         {2, "normal"},        {3, "dissolve"},        {10, "darken"},     {11, "multiply"},
    {12, "colorBurn"},    {14, "darkerColor"},  {20, "lighten"},        {21, "screen"},     {22, "colorDodge"},
    {30, "overlay"},      {31, "softLight"},    {32, "hardLight"},      {40, "difference"}, {41, "exclusion"},
    {51, "hue"},          {52, "saturation"},   {53, "color"},          {54, "luminosity"}, {43, "blendDivid"},
};

// The key each id is written with: the editor's ("linearBurn" and
// "darkerColor", the two the format names by long ids only).
constexpr ModeKey kWrittenKeys[] = {
    {3, "Dslv"},          {10, "Drkn"},        {11, "Mltp"},       {12, "CBrn"},        {13, "linearBurn"},
    {14, "darkerColor"},  {20, "Lghn"},        {21, "Scrn"},       {22, "CDdg"},        {23, "linearDodge"},
    {24, "lighterColor"}, {30, "Ovrl"},        {31, "SftL"},       {32, "HrdL"},        {33, "linearLight"},
    {34, "vividLight"},   {35, "pinLight"},    {36, "hardMix"},    {40, "Dfrn"},        {41, "Xclu"},
    {42, "blendSubtraction"}, {43, "blendDivide"}, {51, "H   "},   {52, "Strt"},        {53, "Clr "},
    {54, "Lmns"},         {61, "linearHeight"}, {62, "Hght"},
};

// Layer-record blend signatures, both ways ("norm" is Normal's).
constexpr ModeKey kSignatures[] = {
    {1, "pass"},  {2, "norm"},  {3, "diss"},  {10, "dark"}, {11, "mul "}, {12, "idiv"}, {13, "lbrn"},
    {14, "dkCl"}, {20, "lite"}, {21, "scrn"}, {22, "div "}, {23, "lddg"}, {24, "lgCl"}, {30, "over"},
    {31, "sLit"}, {32, "hLit"}, {33, "lLit"}, {34, "vLit"}, {35, "pLit"}, {36, "hMix"}, {40, "diff"},
    {41, "smud"}, {42, "fsub"}, {43, "fdiv"}, {51, "hue "}, {52, "sat "}, {53, "colr"}, {54, "lum "},
};

// A key's position is its style id, so the order must stay: "warpArc" is 1 and "warpTwist" 15.
// Inserting a key anywhere but at the end would change the meaning of the ids after it.
constexpr const char* kWarpKeys[] = {
    "warpNone", "warpArc",  "warpArcLower", "warpArcUpper", "warpArch",    "warpBulge",   "warpShellLower",
    "warpShellUpper", "warpFlag", "warpWave", "warpFish", "warpRise", "warpFisheye", "warpInflate", "warpSqueeze",
    "warpTwist",
};

// The counterpart of fourCC for a pointer taken from a table, whose length the type no longer
// tells.
uint32_t signatureValue(const char* key)
{
    // Each char goes through uint8_t first, since a signed char of 0x80 or more would otherwise
    // spread its sign into the higher bytes.
    return uint32_t(uint8_t(key[0])) << 24 | uint32_t(uint8_t(key[1])) << 16 | uint32_t(uint8_t(key[2])) << 8 |
           uint32_t(uint8_t(key[3]));
}

} // namespace

QByteArray fourCCBytes(uint32_t code)
{
    const char bytes[4] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code)};
    // The length is given because the array has no closing zero, and a zero byte within the code
    // must not cut the result short.
    return QByteArray(bytes, 4);
}

QString fourCCText(uint32_t code)
{
    return visibleText(QString::fromLatin1(fourCCBytes(code)));
}

bool IsPrintableKey(uint32_t code)
{
    // The shift is signed so that the loop ends once it passes 0 and becomes -8.
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint8_t c = uint8_t(code >> shift);
        // A blank (0x20) passes, as keys such as "mul " are padded with it; a code of 0 fails at
        // its first byte.
        if (c < 0x20 || c > 0x7E)
            return false;
    }
    return true;
}

bool KeyEquals(const QByteArray& key, const char* text)
{
    // This has to come before strlen, which may not be given a null pointer.
    if (!text)
        return key.isEmpty();
    const size_t n = std::strlen(text);
    // The sizes are compared first, so memcmp never reads past the shorter of the two: "Clr" does
    // not equal "Clr ".
    return size_t(key.size()) == n && std::memcmp(key.constData(), text, n) == 0;
}

QByteArray PsdBlendModeToKey(int32_t mode)
{
    // Searches the written keys, not those accepted on reading, so a mode read under an older
    // spelling goes out under one key: "blendDivid" reads as 43 and is written "blendDivide".
    for (const ModeKey& entry : kWrittenKeys)
        if (entry.mode == mode)
            return QByteArray(entry.key);
    // Normal (2) has no row in kWrittenKeys and gets its key here, as does Pass Through (1).
    return QByteArray("Nrml");
}

int PsdBlendModeFromKey(const QByteArray& key, bool* known)
{
    if (known)
        *known = true;
    for (const ModeKey& entry : kDescriptorKeys)
        if (KeyEquals(key, entry.key))
            return entry.mode;
    if (known)
        *known = false;
    // "Nrml" gives 2 as well, so only `known` tells an unknown key from Normal.
    return 2;
}

// "pass" gives 1, which finishRecord turns into Normal for a record that is a layer and not a
// group.
int PsdBlendModeFromSignature(uint32_t signature, bool* known)
{
    if (known)
        *known = true;
    // ImageMagick writes the keys with their bytes reversed ("mron" for
    // "norm", " lum" for "mul "); no key reversed is another.
    const uint32_t reversed = (signature >> 24) | ((signature >> 8) & 0xFF00u) | ((signature << 8) & 0xFF0000u) |
                              (signature << 24);
    // Both byte orders are tried on each row in one pass, so a signature added to the table must
    // not be the reverse of another. Reversed, "mron" (0x6D726F6E) becomes 0x6E6F726D, "norm".
    for (const ModeKey& entry : kSignatures)
        if (signatureValue(entry.key) == signature || signatureValue(entry.key) == reversed)
            return entry.mode;
    if (known)
        *known = false;
    return 2;
}

// Looks at the key alone: the caller must check that the file is a PSB, as readBlockLength does,
// which also weighs the "8B64" signature. A wrong entry here would misread the length and lose the
// place of the blocks that follow.
bool PsdLongLengthKey(uint32_t key)
{
    static constexpr uint32_t kKeys[] = {
        fourCC("Alph"), fourCC("FEid"), fourCC("FMsk"), fourCC("FXid"), fourCC("LMsk"), fourCC("Layr"), fourCC("Lr16"),
        fourCC("Lr32"), fourCC("Mt16"), fourCC("Mt32"), fourCC("Mtrn"), fourCC("PxSD"), fourCC("lnk2"), fourCC("lnk3"),
        fourCC("lnkE"), fourCC("pths"), fourCC("extd"), fourCC("extn"), fourCC("FELS"), fourCC("artd"), fourCC("cinf"),
    };
    return std::find(std::begin(kKeys), std::end(kKeys), key) != std::end(kKeys);
}

int PsdWarpStyleFromKey(const QByteArray& key)
{
    for (int style = 0; style < int(std::size(kWarpKeys)); ++style)
        if (KeyEquals(key, kWarpKeys[style]))
            return style;
    // This is also the id of "warpNone", so a caller cannot tell an unknown key from no warp.
    return 0;
}

QByteArray PsdWarpStyleToKey(int style)
{
    // Both bounds are tested before the table is indexed, so -1 and 16 both give "warpNone".
    return QByteArray(style > 0 && style < int(std::size(kWarpKeys)) ? kWarpKeys[style] : kWarpKeys[0]);
}

uint32_t BlendModeKey(int mode)
{
    for (const ModeKey& entry : kSignatures)
        if (entry.mode == mode)
            return signatureValue(entry.key);
    // Modes 61 and 62 end here: they have descriptor keys but no signature.
    return fourCC("norm");
}

} // namespace Pelor::Document::FileFormat
