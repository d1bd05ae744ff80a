#pragma once

// Locations of the pictures the post-processing steps use, and the decoding
// of the picture behind a location.
//
// A location is one of:
//   ""                         no picture chosen: the built-in logo
//   "zipframe://" + entry      an entry of the texture library archive
//   "osfile://" + path         a disk file or a compiled-in ":/" resource
//   entry                      a bare name starting with "1-Classic",
//                              "2-Pattern" or "3-Surface": a library entry
//   path                       any other bare string: a disk path
// The string is split at every "://" (case-sensitive): one part is a bare
// name, two parts a scheme and a path (any scheme but "zipframe" is a disk
// location), three or more parts are refused.
//
// Disk locations come from outside (parameter trees, presets, settings):
// they are opened only as pictures, as canonical paths of existing regular
// files of at most kMaxDiskPictureBytes, and each path opened is logged.
// ":/" resources are read as they are.

#include "datastorage/planes/PixelPlane.h"

#include <QImage>
#include <QString>

#include <cstdint>

namespace Pelor {
class ZipModelTree;
}

// The compiled-in logo, the picture of an empty location.
QString builtInLogoPath();

// The largest disk file read as a picture.
inline constexpr int64_t kMaxDiskPictureBytes = int64_t(256) << 20;

// What a step may decode for a painting. A picture's stored size is read
// before it is decoded: more pixels than the larger of kPictureFloorPixels
// and 16 times the painting's, or a side longer than the larger of
// kPictureFloorSide and 8 times the painting's longer side, and it is
// refused (decoding and scaling it would cost many times the painting).
// A picture with a side above kDecodedPictureSide is decoded reduced to that
// side where its format can (JPEG by DCT scaling, PNG by reading every n-th
// row and column, WebP by scaled decoding), unless the step uses the
// picture's own pixel scale (the canvas texture), which keeps it whole.
inline constexpr int64_t kPictureFloorPixels = int64_t(64) << 20;
inline constexpr int kPictureFloorSide = 16384;
inline constexpr int kDecodedPictureSide = 4096;

struct PictureLimits {
    int64_t maxPixels = kPictureFloorPixels;
    int64_t maxSide = kPictureFloorSide;
    bool reducible = true;

    // The limits for a painting of the given size.
    static PictureLimits forPainting(Pelor::ISize painting, bool reducible = true);
};

enum class LocationKind { Refused, Library, Disk };

struct ParsedLocation {
    LocationKind kind = LocationKind::Refused;
    QString path; // entry name or disk path: the last part of the split
};

// Splits and classifies a location (the empty location is a disk location
// with an empty path; loadImageByUrl treats it before classifying).
ParsedLocation parseLocation(const QString& url);

// Decodes the picture behind the location into `image` and tags it with the
// text "Url" = the location as given. Library locations need a model whose
// archive is open; disk locations work without a model. False on every
// failure; `image` is then left as it was, and `why`, when given, says in
// the user's words what went wrong ("cannot open /a.jpg: no such file").
// PNG files and entries are decoded by Qt, every other kind by the format
// manager, whose error text is not shown; pictures above the limits' sizes
// are refused or decoded reduced by the format manager, as PictureLimits
// says, and each refusal is logged.
bool loadImageByUrl(Pelor::ZipModelTree* model, const QString& url, QImage& image,
                    const PictureLimits& limits = PictureLimits(), QString* why = nullptr);

// Renders a decoded plane into `image` (no target profile); the flag is
// passed to the renderer as its forcing flag. The renderer's result.
bool planeToImage(QImage& image, const Pelor::DataStorage::PixelPlane& plane, bool forceAlpha);

// The texture library archive: "CanvoraTextureLibrary.zip" in the installed
// data, or "PelorTextureLibrary.zip" there when only that one exists; the
// first path when neither exists.
QString textureLibraryArchivePath();
