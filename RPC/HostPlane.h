#pragma once

// The host's image through the current filter record: one host plane copied
// rectangle by rectangle into a program channel and one channel back,
// converting between the host's sample encodings (8-bit, 16-bit in 0..32768,
// float) and the program's element types, with the CMYK inversion between
// the two; and the host document's rectangle, pixel format, colour profile
// and title.

#include "app/Geometry.h"
#include "cmm/profile/Profile.h"
#include "datastorage/planes/PixelFormat.h"

#include <QString>

class QLoggingCategory;

namespace Pelor::DataStorage {
class DataChannel;
}

namespace Pelor::Glue {

// The category of the host image transfer, "lib.adobeplugin".
const QLoggingCategory& hostPluginLogCategory();

// The whole host image (left 0, top 0, right the width, bottom the height);
// large images take their sizes from the 32-bit coordinate record.
IRect hostImageRect();
// The host document's channels in the mode's element type (plus the
// transparency, id 13, when asked for or present); empty for modes the
// transfer does not support.
DataStorage::PixelFormat hostPixelFormat(bool withAlpha);
// The colour profile of the host document: the profile the host embeds (read
// with the smaller of the record's and the handle's size), or the working
// profile of the mode's kind when there is none, it does not parse, it does
// not fit the mode or it is a placeholder ("sRGB..." for RGB, the virtual
// grey, CMYK and Lab profiles). Null for an RGB document without a profile
// and for float documents without one. Kept until forgetHostDocumentProfile,
// which every start call does first: one start, one document.
CMM::cProfile::ptr_t hostDocumentProfile();
// The rule hostDocumentProfile applies, for a document of the host image
// mode whose host embeds `embedded` (null: none, or one that does not
// parse): the profile the run holds the document's colours in. `refusal`,
// when given, receives why an embedded profile is not used, in words after
// "The document's profile " ("cannot convert its colours both ways", or
// "cannot be used: " and the file readers' words); it is left
// as it was when the profile is used or there is none.
CMM::cProfile::ptr_t documentProfileOfMode(CMM::cProfile::ptr_t embedded, int16_t imageMode,
                                           QString* refusal = nullptr);
void forgetHostDocumentProfile();
// The document's title, empty when the host offers none.
QString hostDocumentTitle();

// Copies the host plane of a channel id inside the rectangle into the target
// (which takes the clipped rectangle's size); false when the rectangle is
// empty or outside the image, the mode is not supported or the host refuses
// a request (the target is then left as it was).
bool loadPlane(DataStorage::DataChannel& target, int channelId, IRect rect);
// Whether the host holds a plane of the channel id to load: the
// transparency and the layer mask may have none (loadPlane then gives the
// full value).
bool hostHasPlane(int channelId);
// Writes the source into the host plane of a channel id inside the
// rectangle (clipped to the image and to the source).
bool putChannel(const DataStorage::DataChannel& source, int channelId, IRect rect);

// Row conversions between the host's and the program's sample types (type
// codes -1, -2, -3); false for an unknown code.
bool hostToProgramRow(void* dst, const void* src, int programType, int hostType, int count);
bool programToHostRow(void* dst, const void* src, int hostType, int programType, int count);
// CMYK samples run the other way in the host: inverted in place in the
// program's ranges (255, 65535, 1) or the host's (255, 32768, 1).
bool invertProgramSamples(void* row, int programType, int count);
bool invertHostSamples(void* row, int hostType, int count);

// The host plane of a channel id (for loading or for writing, which decide
// with the record's input or output transparency count). Throws
// std::logic_error for an id without a host plane.
int hostPlaneIndex(int channelId, bool forLoading);

} // namespace Pelor::Glue
