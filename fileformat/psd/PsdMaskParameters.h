#pragma once

// The mask parameters of a PSD layer record's mask data (mask flag 0x10):
// the density (0 to 255) and the feather (pixels) of the user mask and of
// the vector mask, each there or not. They are not drawn here; a read keeps
// them with the layer (its mask record, a KeptFileRecord tagged "8BPS") so
// that a PSD save writes them again for the readers that draw them.
//
// The stored form, as mask data holds it after the real user mask's fields
// (or after the flags where it has none): uint8 bits (1 user mask density,
// 2 user mask feather, 4 vector mask density, 8 vector mask feather), then
// in that order a uint8 for each density and a big-endian double for each
// feather whose bit is set. The kept bytes: uint8 layout 1, then the
// stored form; or, for a record that also keeps inverted masks, uint8
// layout 2, uint8 bits (1 the user mask is inverted when blending, mask
// flag 0x4; 2 the vector mask is inverted, its flag 0x1), then the stored
// form.

#include "document/core/KeptFileRecord.h"

#include <QByteArray>
#include <QString>

namespace Pelor::Document::FileFormat {

struct PsdMaskParameters {
    // -1 where the value is not there.
    int userDensity = -1;
    double userFeather = -1;
    int vectorDensity = -1;
    double vectorFeather = -1;

    bool IsEmpty() const { return userDensity < 0 && userFeather < 0 && vectorDensity < 0 && vectorFeather < 0; }
    // The values of the masks there are.
    PsdMaskParameters Of(bool userMask, bool vectorMask) const;

    friend bool operator==(const PsdMaskParameters& a, const PsdMaskParameters& b)
    {
        return a.userDensity == b.userDensity && a.userFeather == b.userFeather &&
               a.vectorDensity == b.vectorDensity && a.vectorFeather == b.vectorFeather;
    }
};

// What a layer's mask record keeps of the file's masks beside what the
// layer holds: the parameters and the invert flags, which are not drawn
// here either.
struct PsdKeptMask {
    PsdMaskParameters parameters;
    bool userMaskInverted = false;
    bool vectorMaskInverted = false;

    bool IsEmpty() const { return parameters.IsEmpty() && !userMaskInverted && !vectorMaskInverted; }
};

// The stored form.
QByteArray StoredPsdMaskParameters(const PsdMaskParameters& parameters);
// The stored form at the start of the bytes: the count of bytes it takes,
// or -1 with the cause in why (bits beside the four, values past the
// bytes, a feather that is not a number of 0 or more).
int ReadStoredPsdMaskParameters(const QByteArray& bytes, PsdMaskParameters& parameters, QString* why);

// The layer's mask record of what is kept (empty for nothing).
KeptFileRecord KeepPsdMask(const PsdKeptMask& mask);
KeptFileRecord KeepPsdMaskParameters(const PsdMaskParameters& parameters);
// What a mask record holds; false, with the cause in why, where it is not
// PSD's or does not check (its layout, its bits, its stored form, bytes
// after it).
bool ReadKeptPsdMask(const KeptFileRecord& kept, PsdKeptMask& mask, QString* why);
bool ReadKeptPsdMaskParameters(const KeptFileRecord& kept, PsdMaskParameters& parameters, QString* why);

} // namespace Pelor::Document::FileFormat
