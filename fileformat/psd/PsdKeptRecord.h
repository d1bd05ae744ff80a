#pragma once

// A fill or shape record of a PSD file kept with the layer it became
// (KeptFileRecord tagged "8BPS"), so that a PSD save writes that layer as
// the record again: what the record's pixels or its shapes data do not
// hold; or the artboard block of a group. The bytes, in the format's byte
// order:
//
//   uint8  layout, 1
//   uint8  what the layer became: 1 the record's pixels (a fill this
//          reader does not draw, a pattern or a noise gradient: its fill
//          block kept as read), 2 shapes drawn from the fill block's data,
//          3 a group of an artboard (its block kept as read in the fill
//          block's place; the other fields 0)
//   uint32 the name-source key ("shap", "cont"; 0 for none)
//   uint8  the record's flags byte
//   uint8  bits: 1 the record held no pixels, 2 a stroke block followed the
//          fill block (shapes only)
//   uint32 the fill block's key: "PtFl", "vscg" (a pattern as a stroke's
//          content) or "GdFl" (a noise gradient) for pixels; "SoCo", "GdFl"
//          or the stroke content block "vscg" for shapes; "artb", "artd" or
//          "abdd" for an artboard
//   uint32 the vector-mask block's key ("vmsk", "vsms"; 0 for none)
//   uint32 the vector-mask flags (0x1 inverted, 0x2 not linked, 0x4
//          disabled; shapes only: a raster layer keeps its vector mask)
//   uint32 n, then the n bytes of the fill block as read (pixels and
//          artboards; none for shapes, whose fill block is written from
//          their data)
//
// ReadPsdKeptRecord checks all of it before a save uses it: a layout or
// kind it does not know, a key or bit outside its set, a length that is
// not the bytes there, or a fill block whose descriptor does not read or
// lacks the pattern it names (or the noise form of its gradient, or the
// rectangle of an artboard) is refused with the cause.

#include "app/Geometry.h"
#include "document/core/KeptFileRecord.h"
#include "fileformat/psd/PsdKeys.h"

#include <QString>

#include <cstdint>

namespace Pelor::Document::FileFormat {

inline constexpr uint32_t kPsdRecordTag = fourCC("8BPS");

struct PsdKeptRecord {
    enum Kind : uint8_t { Pixels = 1, Shapes = 2, Artboard = 3 };

    uint8_t kind = Pixels;
    uint32_t sourceKey = 0;
    uint8_t flags = 0;
    bool withoutPixels = false;
    uint32_t fillKey = 0;
    bool strokeBlock = false;
    uint32_t maskKey = 0;
    uint32_t maskFlags = 0;
    QByteArray fillBlock;
};

// The record's bytes, tagged.
KeptFileRecord KeepPsdRecord(const PsdKeptRecord& record);
// The record the kept bytes hold: false, with the cause in why, when they
// are not PSD's or do not check.
bool ReadPsdKeptRecord(const KeptFileRecord& kept, PsdKeptRecord& record, QString* why);
// The rectangle of an artboard record that checked; empty for another kind.
IRect KeptArtboardRect(const PsdKeptRecord& record);

} // namespace Pelor::Document::FileFormat
