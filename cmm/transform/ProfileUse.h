#pragma once
// Whether the engine can read pictures through a profile: what a picture's
// embedded profile must give before the picture is taken in it, and before
// a file is written with it (a reader that cannot use it either would fail
// on the file).

#include <QString>

namespace Pelor::CMM {

class cProfile;

// Why colours of the profile's colour space cannot be converted through it
// to the connection space (perceptually, as pictures are), in words ("it
// lacks its bTRC tag"); empty when a transform can be built. A device link
// or a named colour profile describes no picture; a profile whose
// directory lists a perceptual device-to-PCS table (A2B0) converts through
// it, any other needs its colorants and tone curves: one of those tags that
// did not read refuses the profile in its own words ("its bTRC tag is given
// 4 bytes ..."), as Little CMS builds no transform without it, where a
// damaged tag the conversion does not read (a text, the media white, the
// tables of other intents or directions) leaves it as it is; then a
// transform is built to tell.
QString InputProblem(const cProfile& profile);

} // namespace Pelor::CMM
