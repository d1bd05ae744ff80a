// The mask parameters of PSD mask data, stored, read and kept.

#include "fileformat/psd/PsdMaskParameters.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeptRecord.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

// The first byte of a kept record picks what follows it: after 1 come the stored parameters at
// once, after 2 one byte of inverted bits and then the parameters.
constexpr uint8_t kParametersLayout = 1, kInvertedLayout = 2;
constexpr uint8_t kUserInverted = 1, kVectorInverted = 2;
// These bits open the stored parameters and say which values follow. An absent value takes no
// bytes, so the bits alone tell a reader where each value begins.
constexpr uint8_t kUserDensity = 1, kUserFeather = 2, kVectorDensity = 4, kVectorFeather = 8;

void appendDouble(QByteArray& bytes, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(char(uint8_t(bits >> shift)));
}

// The caller must have checked that eight bytes start at this index.
double doubleAt(const QByteArray& bytes, int at)
{
    uint64_t bits = 0;
    // Without the cast to uint8_t, a byte of 0x80 or more could sign-extend where char is signed
    // and overwrite the bits already gathered.
    for (int k = 0; k < 8; ++k)
        bits = bits << 8 | uint8_t(bytes[at + k]);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Returns false in every case, so a bool reader can refuse and give its reason in one statement; a
// null why drops the reason.
bool refuseParameters(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

// Works on a copy in which -1 marks the values of a missing mask as absent, so
// StoredPsdMaskParameters writes nothing for them.
PsdMaskParameters PsdMaskParameters::Of(bool userMask, bool vectorMask) const
{
    PsdMaskParameters kept = *this;
    if (!userMask)
        kept.userDensity = -1, kept.userFeather = -1;
    if (!vectorMask)
        kept.vectorDensity = -1, kept.vectorFeather = -1;
    return kept;
}

// A user density of 128 with a vector feather of 2.5 gives bits 0x09, the byte 0x80 and eight
// bytes of double, ten in all. Zero is a present value; only negative ones are left out.
QByteArray StoredPsdMaskParameters(const PsdMaskParameters& p)
{
    QByteArray bytes;
    bytes.append(char((p.userDensity >= 0 ? kUserDensity : 0) | (p.userFeather >= 0 ? kUserFeather : 0) |
                      (p.vectorDensity >= 0 ? kVectorDensity : 0) | (p.vectorFeather >= 0 ? kVectorFeather : 0)));
    if (p.userDensity >= 0)
        bytes.append(char(uint8_t(p.userDensity)));
    if (p.userFeather >= 0)
        appendDouble(bytes, p.userFeather);
    if (p.vectorDensity >= 0)
        bytes.append(char(uint8_t(p.vectorDensity)));
    if (p.vectorFeather >= 0)
        appendDouble(bytes, p.vectorFeather);
    return bytes;
}

// Returns how many bytes were used, or -1 with the parameters back at their defaults. Bytes after
// the last value are not refused here; the caller compares the count with the size.
int ReadStoredPsdMaskParameters(const QByteArray& bytes, PsdMaskParameters& parameters, QString* why)
{
    parameters = PsdMaskParameters();
    if (bytes.isEmpty()) {
        refuseParameters(why, QStringLiteral("no byte of their bits is there"));
        return -1;
    }
    const uint8_t bits = uint8_t(bytes[0]);
    // An unknown bit would name a value of unknown length, so nothing after it could be placed.
    if (bits & ~0xFu) {
        refuseParameters(why, QStringLiteral("their bits 0x%1 name values beside the four densities and feathers")
                        .arg(bits, 2, 16, QLatin1Char('0')));
        return -1;
    }
    int at = 1;
    const auto density = [&](uint8_t bit, int& out) {
        if (!(bits & bit))
            return true;
        if (at + 1 > bytes.size())
            return false;
        out = uint8_t(bytes[at++]);
        return true;
    };
    double badFeather = 0;
    bool bad = false;
    const auto feather = [&](uint8_t bit, double& out) {
        if (!(bits & bit))
            return true;
        if (at + 8 > bytes.size())
            return false;
        out = doubleAt(bytes, at);
        at += 8;
        // The negated comparison also catches NaN, for which every ordered comparison is false.
        if (!(out >= 0) || std::isinf(out)) {
            bad = true;
            badFeather = out;
        }
        // A bad feather still counts as read, so missing bytes further on are reported ahead of
        // it.
        return true;
    };
    // The calls run left to right and each moves the index on, so their order must match that of
    // StoredPsdMaskParameters.
    if (!density(kUserDensity, parameters.userDensity) || !feather(kUserFeather, parameters.userFeather) ||
        !density(kVectorDensity, parameters.vectorDensity) || !feather(kVectorFeather, parameters.vectorFeather)) {
        parameters = PsdMaskParameters();
        refuseParameters(why, QStringLiteral("the values their bits 0x%1 name need more than the %2 there")
                        .arg(bits, 2, 16, QLatin1Char('0'))
                        .arg(countOf(bytes.size(), "byte", "bytes")));
        return -1;
    }
    if (bad) {
        parameters = PsdMaskParameters();
        refuseParameters(why, QStringLiteral("a feather of %1 pixels, where it is a number of 0 or more").arg(badFeather));
        return -1;
    }
    return at;
}

KeptFileRecord KeepPsdMask(const PsdKeptMask& mask)
{
    if (mask.IsEmpty())
        return KeptFileRecord();
    KeptFileRecord kept;
    kept.format = kPsdRecordTag;
    // Without inverted masks the record is the parameters' alone.
    const uint8_t inverted =
        (mask.userMaskInverted ? kUserInverted : 0) | (mask.vectorMaskInverted ? kVectorInverted : 0);
    // A mask that is not empty, with only the user mask inverted and no parameters, is kept as 02
    // 01 00.
    kept.bytes.append(char(inverted ? kInvertedLayout : kParametersLayout));
    if (inverted)
        kept.bytes.append(char(inverted));
    kept.bytes.append(StoredPsdMaskParameters(mask.parameters));
    return kept;
}

KeptFileRecord KeepPsdMaskParameters(const PsdMaskParameters& parameters)
{
    PsdKeptMask mask;
    mask.parameters = parameters;
    return KeepPsdMask(mask);
}

// On failure the mask is left at its defaults, never half read.
bool ReadKeptPsdMask(const KeptFileRecord& kept, PsdKeptMask& mask, QString* why)
{
    mask = PsdKeptMask();
    if (!kept.IsOf(kPsdRecordTag))
        return refuseParameters(why, QStringLiteral("it is no PSD record"));
    const uint8_t layout = uint8_t(kept.bytes[0]);
    if (layout != kParametersLayout && layout != kInvertedLayout)
        return refuseParameters(why, QStringLiteral("its layout %1 is not the mask parameters' (1) nor that of the "
                                                    "parameters with inverted masks (2)")
                                         .arg(layout));
    int at = 1;
    if (layout == kInvertedLayout) {
        // A record that ends after its layout byte counts as 0 and is refused, as is a stored 0:
        // KeepPsdMask uses layout 1 when nothing is inverted.
        const uint8_t inverted = kept.bytes.size() > 1 ? uint8_t(kept.bytes[1]) : 0;
        if (inverted == 0 || (inverted & ~(kUserInverted | kVectorInverted)))
            return refuseParameters(why, QStringLiteral("its inverted masks' bits 0x%1 name no mask or masks beside "
                                                        "the user mask (1) and the vector mask (2)")
                                             .arg(inverted, 2, 16, QLatin1Char('0')));
        mask.userMaskInverted = inverted & kUserInverted;
        mask.vectorMaskInverted = inverted & kVectorInverted;
        at = 2;
    }
    const QByteArray stored = kept.bytes.mid(at);
    const int used = ReadStoredPsdMaskParameters(stored, mask.parameters, why);
    // The parameters must fill the rest of the record. With 01 01 80 00, two of the three stored
    // bytes are used and the one left over refuses it. A negative count has already set its own
    // reason, which is kept.
    if (used < 0 || used != stored.size()) {
        if (used >= 0)
            refuseParameters(why, QStringLiteral("%1 the mask parameters")
                                      .arg(countOf(stored.size() - used, "byte follows", "bytes follow")));
        mask = PsdKeptMask();
        return false;
    }
    return true;
}

// Accepts both layouts but drops the inverted flags. The parameters are overwritten even on
// failure, then with defaults.
bool ReadKeptPsdMaskParameters(const KeptFileRecord& kept, PsdMaskParameters& parameters, QString* why)
{
    PsdKeptMask mask;
    const bool read = ReadKeptPsdMask(kept, mask, why);
    parameters = mask.parameters;
    return read;
}

} // namespace Pelor::Document::FileFormat
