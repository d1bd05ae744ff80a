// The mask parameters of PSD mask data, stored, read and kept.

#include "fileformat/psd/PsdMaskParameters.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/psd/PsdKeptRecord.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace Pelor::Document::FileFormat {

namespace {

constexpr uint8_t kParametersLayout = 1;
constexpr uint8_t kUserDensity = 1, kUserFeather = 2, kVectorDensity = 4, kVectorFeather = 8;

void appendDouble(QByteArray& bytes, double value)
{
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 56; shift >= 0; shift -= 8)
        bytes.append(char(uint8_t(bits >> shift)));
}

double doubleAt(const QByteArray& bytes, int at)
{
    uint64_t bits = 0;
    for (int k = 0; k < 8; ++k)
        bits = bits << 8 | uint8_t(bytes[at + k]);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool refuseParameters(QString* why, const QString& text)
{
    if (why)
        *why = text;
    return false;
}

} // namespace

PsdMaskParameters PsdMaskParameters::Of(bool userMask, bool vectorMask) const
{
    PsdMaskParameters kept = *this;
    if (!userMask)
        kept.userDensity = -1, kept.userFeather = -1;
    if (!vectorMask)
        kept.vectorDensity = -1, kept.vectorFeather = -1;
    return kept;
}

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

int ReadStoredPsdMaskParameters(const QByteArray& bytes, PsdMaskParameters& parameters, QString* why)
{
    parameters = PsdMaskParameters();
    if (bytes.isEmpty()) {
        refuseParameters(why, QStringLiteral("no byte of their bits is there"));
        return -1;
    }
    const uint8_t bits = uint8_t(bytes[0]);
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
        if (!(out >= 0) || std::isinf(out)) {
            bad = true;
            badFeather = out;
        }
        return true;
    };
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

KeptFileRecord KeepPsdMaskParameters(const PsdMaskParameters& parameters)
{
    if (parameters.IsEmpty())
        return KeptFileRecord();
    KeptFileRecord kept;
    kept.format = kPsdRecordTag;
    kept.bytes.append(char(kParametersLayout));
    kept.bytes.append(StoredPsdMaskParameters(parameters));
    return kept;
}

bool ReadKeptPsdMaskParameters(const KeptFileRecord& kept, PsdMaskParameters& parameters, QString* why)
{
    parameters = PsdMaskParameters();
    if (!kept.IsOf(kPsdRecordTag))
        return refuseParameters(why, QStringLiteral("it is no PSD record"));
    if (uint8_t(kept.bytes[0]) != kParametersLayout)
        return refuseParameters(why, QStringLiteral("its layout %1 is not the mask parameters' (1)").arg(uint8_t(kept.bytes[0])));
    const QByteArray stored = kept.bytes.mid(1);
    const int used = ReadStoredPsdMaskParameters(stored, parameters, why);
    if (used < 0)
        return false;
    if (used != stored.size()) {
        parameters = PsdMaskParameters();
        return refuseParameters(why, QStringLiteral("%1 the mask parameters")
                                         .arg(countOf(stored.size() - used, "byte follows", "bytes follow")));
    }
    return true;
}

} // namespace Pelor::Document::FileFormat
