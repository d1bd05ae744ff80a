#pragma once

// The images a TIFF file holds, from the node tree its tag directories were
// read into: one record per listed directory (and SubIFD, and embedded JPEG
// thumbnail), with its tree path, size, compression, kind (1 reduced
// resolution, 2 page, 4 transparency mask, 8 a compressed directory without
// size) and offset, sorted pages first by page number and size, then
// reduced-resolution images, then kind-8 directories.
//
// Edge rules:
//  - Sizes of embedded JPEG images come from the header reader the caller
//    passes; without one, or when it fails, such an image is not listed.
//  - Areas are compared in 64-bit arithmetic.

#include "fileformat/core/BaseReadWrite.h"
#include "fileformat/metadata/MetadataNodes.h"

#include <QByteArray>
#include <QList>
#include <QSize>

#include <cstdint>
#include <functional>
#include <list>

namespace Pelor::Document::FileFormat {

struct TiffImageEntry {
    uint32_t page = 0;
    QByteArray path;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t compression = 0;
    uint32_t kind = 0;
    uint32_t offset = 0;
};

// Reads the width and height from the header of the JPEG stream that starts
// at `offset` of the file; false when there is no readable header there.
using JpegHeaderSize = std::function<bool(BaseReadWrite& file, uint32_t offset, uint32_t& width, uint32_t& height)>;

std::list<TiffImageEntry> ListTiffImages(BaseReadWrite& file, const ContainerNode::ptr& root,
                                         const JpegHeaderSize& jpegSize = {});
// Paths and sizes of the listed images whose kind shares a bit with mask.
QList<QByteArray> TiffImagePaths(BaseReadWrite& file, const ContainerNode::ptr& root, int mask,
                                 const JpegHeaderSize& jpegSize = {});
QList<QSize> TiffImageSizes(BaseReadWrite& file, const ContainerNode::ptr& root, int mask,
                            const JpegHeaderSize& jpegSize = {});

} // namespace Pelor::Document::FileFormat
