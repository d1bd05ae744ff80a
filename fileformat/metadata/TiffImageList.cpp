// Listing and ordering the images of a TIFF node tree.

#include "fileformat/metadata/TiffImageList.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/metadata/TagsFileStruct.h"

#include <algorithm>

namespace Pelor::Document::FileFormat {

namespace TiffImageListDetail {

// An entry of whole numbers (one of another type gives no value).
bool has(const ContainerNode& dir, const char* name)
{
    return !TagsFileStruct::IntegerValues(*dir.Data(name)).empty();
}

// The first value as the entry's stored type gives it (a BYTE entry holds
// its values in one byte string); 0 for a negative one.
uint32_t first(const ContainerNode& dir, const char* name)
{
    const std::vector<int64_t> values = TagsFileStruct::IntegerValues(*dir.Data(name));
    // A value past 32 bits, as a LONG8 entry can hold, is capped at 4294967295; a bare cast would
    // turn 4294967296 into 0.
    return values.empty() ? 0 : uint32_t(std::clamp<int64_t>(values.front(), 0, UINT32_MAX));
}

// Has the callback read the picture's size at the offset, then puts the file position back, also
// after a FileFormatError, which counts as no size. Without a callback the answer is false and the
// file is not touched.
bool embeddedJpegSize(BaseReadWrite& file, uint32_t offset, const JpegHeaderSize& jpegSize, uint32_t& width,
                      uint32_t& height)
{
    if (!jpegSize)
        return false;
    const int64_t position = file.Pos();
    bool ok = false;
    try {
        ok = jpegSize(file, offset, width, height);
    } catch (const FileFormatError&) {
        ok = false;
    }
    file.Seek(position);
    return ok;
}

// Fills the entry from its directory's data nodes; false when not listed.
bool fill(BaseReadWrite& file, const ContainerNode& dir, TiffImageEntry& e, const JpegHeaderSize& jpegSize)
{
    if (has(dir, "PageNumber"))
        e.page = first(dir, "PageNumber");
    if (has(dir, "Compression"))
        e.compression = first(dir, "Compression");
    if (has(dir, "NewSubfileType"))
        e.kind = first(dir, "NewSubfileType");
    else if (has(dir, "SubfileType"))
        e.kind = first(dir, "SubfileType") == 2 ? 1 : 2;
    if (has(dir, "ImageWidth") && has(dir, "ImageLength")) {
        e.width = first(dir, "ImageWidth");
        e.height = first(dir, "ImageLength");
        // The caller preset the offset to the directory's own; for compression 6 it becomes that
        // of the first strip's data.
        if (e.compression == 6 && has(dir, "StripOffsets"))
            e.offset = first(dir, "StripOffsets");
        return true;
    }
    if (has(dir, "JPEGInterchangeFormat") && has(dir, "JPEGInterchangeFormatLength")) {
        e.offset = first(dir, "JPEGInterchangeFormat");
        // The directory gives no dimensions here, so a stream whose size cannot be read drops the
        // entry, without trying the sizeless case below.
        if (!embeddedJpegSize(file, e.offset, jpegSize, e.width, e.height))
            return false;
        e.compression = 6;
        return true;
    }
    // Neither size nor JPEG stream: a directory with a known compression is still listed, its kind
    // replaced by 8. The offset is 0 when the "IFD" attribute was absent.
    if (e.compression != 0 && e.offset != 0) {
        e.kind = 8;
        return true;
    }
    return false;
}

uint32_t norm(uint32_t k)
{
    // A kind with no bit besides 4 ranks as a page: 0 becomes 2 and 4 becomes 6, while 1, 5 and 8
    // stay as they are.
    return (k & ~4u) != 0 ? k : (k | 2u);
}

// Whether a goes before b.
bool before(const TiffImageEntry& a, const TiffImageEntry& b)
{
    const uint32_t ka = norm(a.kind);
    const uint32_t kb = norm(b.kind);
    // Page numbers decide only between two pages; on equal numbers the rules below apply.
    if ((ka & 2) && (kb & 2)) {
        if (a.page != b.page)
            return a.page < b.page;
    }
    // Among equal kinds the larger area goes first. The product needs 64 bits: 65536 x 65536 would
    // wrap to 0 in 32.
    if (ka == kb)
        return uint64_t(a.width) * a.height > uint64_t(b.width) * b.height;
    // Between different kinds, pages precede reduced (1) and sizeless (8) entries, and reduced
    // precede sizeless. Other pairs, such as 2 and 6 on one page, have no order and stay as
    // listed.
    return ((ka & 2) && (kb & (1 | 8))) || ((a.kind & 1) && (b.kind & 8));
}

} // namespace TiffImageListDetail

using namespace TiffImageListDetail;

std::list<TiffImageEntry> ListTiffImages(BaseReadWrite& file, const ContainerNode::ptr& root,
                                         const JpegHeaderSize& jpegSize)
{
    std::list<TiffImageEntry> list;
    if (!root)
        return list;
    const ContainerNode::ptr tmp = root->Container("TMP");
    for (const ContainerNode::ptr& dir : tmp->m_containers) {
        if (!dir || !dir->m_name.startsWith("IFD"))
            continue;
        TiffImageEntry e;
        e.path = "/TMP/" + dir->m_name;
        e.offset = dir->Attribute("IFD").toUInt();
        for (const ContainerNode::ptr& sub : dir->m_containers) {
            if (!sub || !sub->m_name.startsWith("SubIFD"))
                continue;
            TiffImageEntry s;
            s.path = e.path + "/" + sub->m_name;
            s.offset = sub->Attribute("IFD").toUInt();
            if (fill(file, *sub, s, jpegSize)) {
                // Settled at once, so the size comparison after the sort does not touch
                // sub-directories.
                if (s.kind == 0)
                    s.kind = 2;
                list.push_back(s);
            }
        }
        // Added after its sub-directories, so on a tie in the sort they stay ahead of it.
        if (fill(file, *dir, e, jpegSize))
            list.push_back(e);
    }

    const ContainerNode::ptr preview = root->ContainerByPath("/TMP/MakerNote/PreviewImage");
    if (!preview->IsEmpty() && has(*preview, "JPEGInterchangeFormat") &&
        has(*preview, "JPEGInterchangeFormatLength")) {
        TiffImageEntry e;
        e.path = "/TMP/MakerNote/PreviewImage";
        // Taken from the node's "Offset" attribute, not from its value as in fill.
        e.offset = preview->Data("JPEGInterchangeFormat")->Attribute("Offset").toUInt();
        e.compression = 6;
        e.kind = 1;
        if (embeddedJpegSize(file, e.offset, jpegSize, e.width, e.height))
            list.push_back(e);
    }

    // A stable insertion sort with the pairwise rule (which is not a strict
    // weak order in every case, so a library sort is not used).
    std::list<TiffImageEntry> sorted;
    for (TiffImageEntry& e : list) {
        auto at = sorted.end();
        // Walks back from the end and stops at the first entry it does not precede, so the listing
        // order above can affect the result.
        while (at != sorted.begin() && before(e, *std::prev(at)))
            --at;
        sorted.insert(at, std::move(e));
    }
    if (!sorted.empty()) {
        const uint32_t w = sorted.front().width;
        const uint32_t h = sorted.front().height;
        // Main directories that stated no kind were sorted as pages; now the leading image's size
        // decides. Behind a 4000 x 3000 leader, a 160 x 120 one becomes 1 (reduced), and one of
        // equal size 2.
        for (TiffImageEntry& e : sorted) {
            if (e.kind == 0)
                e.kind = (e.width == w && e.height == h) ? 2 : 1;
        }
    }
    return sorted;
}

QList<QByteArray> TiffImagePaths(BaseReadWrite& file, const ContainerNode::ptr& root, int mask,
                                 const JpegHeaderSize& jpegSize)
{
    QList<QByteArray> paths;
    for (const TiffImageEntry& e : ListTiffImages(file, root, jpegSize)) {
        // One shared bit is enough: mask 3 takes kinds 1 and 2 but not 8.
        if (e.kind & uint32_t(mask))
            paths.append(e.path);
    }
    return paths;
}

// Filters the same list in the same way as TiffImagePaths, so with equal arguments the size at an
// index belongs to the path at that index. Each call lists the images anew, reading embedded JPEG
// headers again.
QList<QSize> TiffImageSizes(BaseReadWrite& file, const ContainerNode::ptr& root, int mask,
                            const JpegHeaderSize& jpegSize)
{
    QList<QSize> sizes;
    for (const TiffImageEntry& e : ListTiffImages(file, root, jpegSize)) {
        // The sides are capped because QSize holds signed ints; a larger width would turn
        // negative.
        if (e.kind & uint32_t(mask))
            sizes.append(QSize(int(std::min<uint32_t>(e.width, INT32_MAX)), int(std::min<uint32_t>(e.height, INT32_MAX))));
    }
    return sizes;
}

} // namespace Pelor::Document::FileFormat
