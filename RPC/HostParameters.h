#pragma once

// The filter's parameters in their two forms towards the host: the 7440-byte
// record StoredParameters kept in the host's parameter handle between calls,
// and the parameter tree (INFO text) that the host stores with its actions;
// with the in-memory set FilterParameters that the window and the
// calculation thread exchange with the record.

#include "filter/postart/PostArtOptions.h"
#include "filter/styles/StyleCodes.h"
#include "filter/styles/StyleRecords.h"
#include "filter/window/FilterParameters.h"

#include <QString>

#include <boost/property_tree/ptree.hpp>

#include <cstddef>
#include <cstdint>

namespace Pelor::Glue {

// Style codes (the order of the style blocks) and their names.
using Filter::StyleCode;
using Filter::styleName;
using Filter::StyleOil;
using Filter::StyleComics;
using Filter::StylePenInk;
using Filter::StyleLinocut;
using Filter::StyleWatercolor;
using Filter::StylePastel;
using Filter::StyleGouache;
using Filter::StylePoints;
using Filter::StyleStencil;

// The in-memory parameter set: the nine style records and the
// post-processing options.
using Pelor::FilterParameters;

// The record in the host's parameter handle: plain bytes, little-endian,
// each style's block in its fixed slot. Blocks read from the handle are
// limited to their styles' ranges, so a damaged handle cannot reach the
// filters with values their panels could never make.
struct StoredParameters {
    unsigned char oilBlock[44];
    unsigned char comicsBlock[44];
    unsigned char penInkBlock[60];
    unsigned char linocutBlock[100];
    unsigned char watercolorBlock[40];
    unsigned char pastelBlock[44];
    unsigned char gouacheBlock[64];
    unsigned char pointsBlock[60];
    unsigned char stencilBlock[496];
    PostArtParams postArt; // all zero in a new record: every step off
    int32_t styleCode;
    uint8_t showDialog;
    uint8_t applyStored;
    uint8_t pad[2];

    // The default record: every style at its defaults, style code 0, the
    // dialog asked for, nothing to apply.
    StoredParameters();

    // The nine style blocks into and out of a parameter set (the
    // post-processing block is converted separately, never copied).
    void copyStylesTo(FilterParameters& set) const;
    void copyStylesFrom(const FilterParameters& set);
};
static_assert(sizeof(StoredParameters) == 7440);
static_assert(offsetof(StoredParameters, postArt) == 952 && offsetof(StoredParameters, styleCode) == 7432 &&
              offsetof(StoredParameters, showDialog) == 7436 && offsetof(StoredParameters, applyStored) == 7437);

// The tree as the program takes it from a host and stores it back: read into
// a new record as a start call reads the host's tree (each option limited to
// its range, one that does not read left at its default, options of other
// styles and unknown codes passed over), then written as the program writes
// the record. Empty for a tree whose style is none of the nine.
boost::property_tree::ptree parameterTreeAsTaken(const boost::property_tree::ptree& tree);

// Fills the record from the host's parameter tree at the start of a start
// call. Returns 0, or -50 when no style could be taken from the tree.
int read_stored_parameters(StoredParameters& record);
// Sends the record's style and post-processing items to the host as its
// parameter tree. Returns 0.
int write_stored_parameters(const StoredParameters& record);

} // namespace Pelor::Glue
