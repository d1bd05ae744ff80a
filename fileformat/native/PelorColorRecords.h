#pragma once

// The colour, gradient-stops and gradient-geometry records of the native
// format, shared by the layer contents that store colours and fills.
//
// Colour record (at most 22 bytes): uint8 length of the whole record, uint8
// kind (0 extra channel, 1 gray, 2 RGB, 3 CMYK, 4 Lab), for kind 0 the uint8
// channel id (13..16) and one float, for kinds 1..4 the kind's channel
// values as floats and, only when it is not 1.0, the alpha. Profiles are
// never stored: a colour with a profile is stored with its values in the
// built-in default profile of its kind ("*Gray_2.2", "*sRGB", "*CMYK",
// "*LabD65"). An indexed colour, which has no stored form, is stored as the
// RGB colour it shows.
//
// So that a document keeps its colours as it holds them, a colour in the
// document's own profile that its record stores converted is also stored
// as it is, in the document block's table of colours in their own space
// (PelorPrivateBlocks.h), found by where its record begins in the file:
// readers that know the table read those colours from it, with the
// document's profile, older ones read the records.
//
// Gradient stops: uint32 smoothness, uint32 count, per stop float position,
// uint8 colour enabled, uint8 opacity enabled, uint32 opacity (percent) and a
// colour record. Gradient geometry: uint32 opacity, uint32 third setting,
// uint8 reverse, uint8 dither, uint8 shape (1..4 kept, anything else 0),
// doubles offset x, offset y, angle, scale.
//
// Readers: "Read beyond of file!" for a colour record longer than its view,
// "Damaged file!" for a kind above 4 or an extra-channel id outside 13..16
// and for more stops than the bytes left can hold. Values that are not
// finite take their defaults; finite colour values are kept as stored,
// past 0..1 too (a file's 255.0007, as the editor's rounding leaves it),
// and the gradient is made safe (clamped, sorted) as a stored one is, but
// for such colour values of stops it leaves in their places. The table of
// colours in their own space holds values from 0 to 1.

#include "cmm/gradient/GradientData.h"
#include "cmm/gradient/GradientRender.h"
#include "cmm/values/ColorExchange.h"
#include "fileformat/native/PelorContainer.h"

namespace Pelor::Document::FileFormat {

int64_t WriteColorRecord(BaseReadWrite& structure, const DataStorage::ColorExchange& color);
DataStorage::ColorExchange ReadColorRecord(BlockFileStruct& view);

// The table of colours in their own space of the document being written
// (0 bytes when none was converted), from what WriteColorRecord noted.
int64_t WriteOwnSpaceColours(PelorFileStruct& structure);
// Reads a document's table: ReadColorRecord then gives those colours, with
// the profile, until EndOwnSpaceColours. A table that does not parse (that
// does not fit its block or leaves bytes after its colours, a colour of
// another kind than the profile's, a value outside 0 to 1, a place past the
// file or given twice) is a damage line, and the records are read as they
// are; so are records the table gives another kind, and colours of the
// table no record took, told by EndOwnSpaceColours.
void ReadOwnSpaceColours(BlockFileStruct& view, const CMM::cProfile::ptr_t& profile, QStringList& damage);
// While the document of that profile is read, ReadColorRecord gives colours
// of the profile's kind that the table does not give the document's
// profile, where it is the built-in default profile of its kind that
// records hold their values in (a document without a stored profile); until
// EndOwnSpaceColours.
void BeginRecordColours(BaseReadWrite& structure, const CMM::cProfile::ptr_t& profile);
void EndOwnSpaceColours(BaseReadWrite& structure, QStringList& damage);

int64_t WriteGradientStops(BaseReadWrite& structure, const DataStorage::GradientData& gradient);
// Smoothness and, with two stops or more, the stops; otherwise the default
// gradient's stops with the stored smoothness.
DataStorage::GradientData ReadGradientStops(BlockFileStruct& view);

int64_t WriteGradientGeometry(BaseReadWrite& structure, const DataStorage::GradientPlacement& placement);
DataStorage::GradientPlacement ReadGradientGeometry(BlockFileStruct& view);

} // namespace Pelor::Document::FileFormat
