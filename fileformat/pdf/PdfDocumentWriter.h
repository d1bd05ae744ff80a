#pragma once

// The writer of a PDF 1.7 file of pages that hold images: it numbers the
// objects, writes each one when its page ends and closes the file with the
// cross-reference table and the trailer.
//
// Object numbers: 1 the catalog, 2 the page tree; each page the next two
// (the page, its content stream), each image the next two (the image
// stream, the integer that receives its length) and, when its alpha is not
// all opaque, the next two (its soft mask, that mask's length), the
// information dictionary, when it has entries, the next one at the end. One
// page with one opaque image is therefore objects 1 to 6, and 7 with
// document information.
//
// Byte forms of the values (WriteValue):
//   Boolean "true"/"false"; Integer decimal; Real 6 significant digits in
//   the shortest form ("0.24", "1"), never with an exponent, a value that is
//   not finite as 0; String "(bytes)" and TextString "(FE FF, UTF-16BE)",
//   both with "\", "(" and ")" escaped by a backslash and a carriage return
//   as "\r"; Name "/name"; Array "[ " items each followed by a blank "]";
//   Reference "n 0 R"; Dictionary "<<", one line per entry in key order
//   indented three blanks per level, ">>" (a line feed first when the last
//   significant character written was not one); Stream its dictionary,
//   "\nstream\n", the payload, "\nendstream".
// A plane payload is its grey, RGB or CMYK channels interleaved in id
// order, 16-bit samples big-endian, deflated (FlateEncode). An image whose
// alpha is not all opaque has it as its soft mask (SMask: a DeviceGray image
// of the alpha samples, at the image's depth), which viewers composite the
// picture with on the page. The stream's Length reference receives the
// compressed size.
//
// Every write is checked: a device that takes fewer bytes, a deflate
// failure, or an offset beyond the ten digits of a cross-reference entry
// throws FileFormatError ("Write error!", "Unsupported image size!"). Planes
// that are not grey, RGB or CMYK ("Unsupported color space!") or not 8 or
// 16-bit ("Unsupported bit depth!") are refused before anything of the
// image is written.

#include "document/core/MetaData.h"
#include "fileformat/pdf/PdfObjects.h"

#include <QByteArray>
#include <QIODevice>

#include <cstdint>
#include <map>

namespace Pelor::Document::FileFormat::PDF {

class DocumentWriter {
public:
    // The largest offset a cross-reference entry can hold.
    static constexpr int64_t kMaxOffset = 9999999999;

    // Writes the header and the catalog (object 1).
    explicit DocumentWriter(QIODevice* device);
    // Ends an open page and finishes the file when Finish() was not called,
    // ignoring failures (a failed save is not committed by its caller).
    ~DocumentWriter();
    DocumentWriter(const DocumentWriter&) = delete;
    DocumentWriter& operator=(const DocumentWriter&) = delete;

    // "Title", "Author", "Creator", "Keywords" (text strings) and
    // "CreationDate" ("D:yyyyMMddHHmmss") of the "/STD" section.
    void SetInfo(const MetaData::ptr& metadata);
    void BeginPage(int width, int height);
    // The open page's size from its pixels at these resolutions (pixels per
    // inch across and down, finite and above 0.01; else nothing; a vertical
    // one that is not takes the horizontal one): MediaBox in points, 72 per
    // inch, the unit every viewer reads (poppler, pdfium and others ignore
    // UserUnit, and Acrobat takes none below 1), with UserUnit 1; a page
    // whose longer side would pass the 14,400 units viewers take gets the
    // UserUnit (above 1) that brings it to 14,400. Called before the page's
    // images are drawn.
    void SetUserUnit(double xResolution, double yResolution);
    // The smallest resolution, in pixels per inch, a page is measured at;
    // below it SetUserUnit takes none.
    static constexpr double kSmallestResolution = 0.01;
    // An image XObject at (x, y) pixels from the page's top-left corner, one
    // pixel per sample at the page's resolution.
    void DrawImage(const DataStorage::PixelPlane& plane, int x, int y);
    void EndPage();
    // Ends an open page, writes the information dictionary, the page tree,
    // the cross-reference table and the trailer. A second call writes
    // nothing.
    void Finish();

    void WriteValue(const Object& object);
    void WriteDictionary(const Entries& entries, bool lineFeedFirst);
    void WriteStream(StreamData& stream);

private:
    void WriteObject(int32_t number, const Object& object);
    void WriteXref();
    void WriteXrefEntry(int64_t offset, int generation, char type);
    void WritePlane(const DataStorage::PixelPlane& plane);
    // An image XObject of the plane's colour channels and the integer that
    // receives its length, pending under the next two numbers; the image's
    // number.
    int32_t AddImageObject(const DataStorage::PixelPlane& plane, const QByteArray& colorSpace, int bits);
    void WriteEscaped(const char* bytes, int64_t count);
    void RecordOffset(int32_t number);

    void put(const char* bytes, int64_t count);
    void put(const QByteArray& bytes) { put(bytes.constData(), bytes.size()); }
    int64_t position() const;

    QIODevice* m_device;
    Object m_catalog;
    Object m_pages;
    Object m_info;
    std::map<int32_t, Object> m_pending;
    int m_indent = 0;
    char m_lastChar = '\n';
    std::map<int32_t, int64_t> m_offsets{{0, 0}};
    int m_imageCount = 0;
    int32_t m_lastObjectNumber = 2;

    bool m_pageOpen = false;
    int m_pageWidth = 0;
    int m_pageHeight = 0;
    // Page units per pixel across and down (SetUserUnit).
    double m_pageScaleX = 1;
    double m_pageScaleY = 1;
    int32_t m_pageNumber = 0;
    int32_t m_contentsNumber = 0;
};

// Colour-space name and bits per component of a plane's colour channels;
// throws FileFormatError for the planes the writer refuses.
void ImageFormatOf(const DataStorage::PixelPlane& plane, QByteArray& colorSpace, int& bitsPerComponent);

} // namespace Pelor::Document::FileFormat::PDF
