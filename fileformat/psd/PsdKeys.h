#pragma once

// The keys by which PSD and PSB files name blend modes and text warp styles,
// both ways: descriptor keys ("BlnM" enumerations of layer effects), the
// four-character blend signatures of layer records and old-style effects,
// and warp style keys. Keys compare byte for byte (case and trailing blanks
// count); everything not in a table is Normal (2) or warp style 0.
//
// Four-character codes travel as 32-bit values with the first character in
// the most significant byte ("mul " is 0x6D756C20).

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace Pelor::Document::FileFormat {

// The 32-bit value of a four-character code.
constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 | uint32_t(uint8_t(code[2])) << 8 |
           uint32_t(uint8_t(code[3]));
}

// The four characters of a code.
QByteArray fourCCBytes(uint32_t code);
// The four characters as a message shows them, read from a file: each byte
// as Latin-1, controls in their visible form (app/VisibleText.h).
QString fourCCText(uint32_t code);
// Whether each of the code's four bytes is a printable ASCII character, as
// every key the format names is.
bool IsPrintableKey(uint32_t code);

// Whether the key equals the text byte for byte; a null text equals only
// an empty key.
bool KeyEquals(const QByteArray& key, const char* text);

// The descriptor key of a blend-mode id; "Nrml" for ids without one.
QByteArray PsdBlendModeToKey(int32_t mode);
// The blend-mode id of a descriptor key; 2 for keys not in the table, and
// `known` (when given) says whether the key is in it.
int PsdBlendModeFromKey(const QByteArray& key, bool* known = nullptr);
// The blend-mode id of a layer record's blend signature, or of the
// signature with its bytes reversed as ImageMagick writes them; 2 for
// signatures not in the table ("norm" among them), and `known` (when given)
// says whether the signature is in it.
int PsdBlendModeFromSignature(uint32_t signature, bool* known = nullptr);
// The warp style id (0 to 15) of a warp key; 0 for other keys.
int PsdWarpStyleFromKey(const QByteArray& key);
// The warp key of a style id; "warpNone" for ids outside 1 to 15.
QByteArray PsdWarpStyleToKey(int style);

// Whether a PSB gives a tagged block of the key a 64-bit length, in a layer
// record and among the global blocks alike: the thirteen keys the format
// lists ("LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn", "Alph",
// "FMsk", "lnk2", "FEid", "FXid", "PxSD") and those the editor writes so
// ("lnk3", "lnkE", "pths", "extd", "extn", "FELS", "artd", "cinf"), as
// psd-tools and ag-psd read them. Every length of a PSD is 32-bit.
bool PsdLongLengthKey(uint32_t key);

// The blend signature a layer record is written with: "norm" for ids
// outside 1 to 54 and those without a key of their own ("pass" for 1; the
// record writer writes "norm" for it, the section divider "pass").
uint32_t BlendModeKey(int mode);

} // namespace Pelor::Document::FileFormat
