#pragma once

// The program's own baseline JPEG codec (T.81 sequential DCT with Huffman
// coding) for JPEG-compressed TIFF: compression 7 (each strip or tile a
// JPEG datastream, shared tables in JPEGTables) and 6 (old style, below).
// Tables live for the codec's life; a table read again in a strip's header
// replaces the earlier one.
//
// Old style: the stream is the JPEGInterchangeFormat bytes, when the page
// has them, followed by the strips. Their header (up to the scan header,
// which may stand at the start of the first strip instead) gives the frame,
// the tables and the scan; with no frame there, the tables come from the
// offsets of JPEGQTables, JPEGDCTables and JPEGACTables (component i with
// table i; an offset of 0 after the first names the table of the component
// before, a first offset of 0 is "Missing JPEG tables: ..." naming the tag)
// and the sampling factors from YCbCrSubSampling. The frame in the data
// wins over the tag: its sampling factors are those the data were coded
// with. When the JPEGInterchangeFormat bytes go on past their scan header,
// they hold the stream's entropy-coded data: the first strip is decoded
// from there, its own bytes following where they end, as libtiff reads it.
// Any other strip that begins with its own image start is a complete
// stream; one that begins with another marker (a scan header) goes on with
// the stream's header; any other is bare entropy-coded data, decoded with
// the stream's frame, tables and scan, its DC predictors starting at 0.
//
// Reading (Reset reads the strip's header; DecodeBytes hands out rows):
//  - Frames SOF0 and SOF1 of 8 or 12 bits with 1, 3 or 4 components are
//    decoded. Component 0 holds the largest sampling factors (1 to 4), the
//    chroma components of a 3- or 4-component frame are 1 x 1 and a fourth
//    component samples like the first; one component is one block per MCU.
//    The frame must give the rows the page expects (its width times its
//    components and precision is the page's row size; its height may pass
//    the strip's rows, as an old-style frame covers the whole picture);
//    under compression 7 its first component samples as the page says (a
//    YCbCr page by its YCbCrSubSampling, where it gives one; any other page
//    1 x 1), as libtiff decodes only such data. Every other frame throws
//    "Damaged file!";
//    progressive, lossless, hierarchical and arithmetic-coded frames throw
//    "Unsupported compression: ..." naming them; a scan whose quantisation
//    or Huffman table was never defined throws "Damaged file!"; a DHT whose
//    counts exceed 256 values or the bytes left throws "Bad huff table"
//    naming the table and its counts (an old-style table at its offset).
//  - Output rows: 1, 3 or 4 interleaved samples per pixel (12-bit samples
//    packed two in three bytes); three components come out as RGB
//    (converted from YCbCr or copied by the JFIF, Adobe and identifier
//    rules; an old-style 8-bit YCbCr page converts by its YCbCrCoefficients
//    and ReferenceBlackWhite, YCbCrToRgb), four as CMYK (YCCK converted
//    when an Adobe segment says so). Subsampled chroma of compression 7 is
//    interpolated as libjpeg does by default, as libtiff has libjpeg
//    decode it; old-style chroma is repeated, as libtiff reads it raw.
//    Values are min(max, trunc(max(0, v + offset))) with offset 128.5 (8
//    bits) or 2048.5 (12 bits). Bad codes decode as symbol 0. The bit
//    reader reads ahead and pads past the end of the strip's data (its byte
//    count: old-style strips often end without EOI) or past an image end
//    with zero bits, as JPEG decoders do; a code that needs those bits is
//    missing, so data that end early give the rows completed before (a
//    short count). Data that decode with damage (a code that no table
//    holds, a run past a block's last coefficient, a DC difference wider
//    than the precision allows, a marker inside the data, or more than 8
//    bytes left over after the unit's last row, as a damaged code read as
//    another leaves them) tell the load it was read with damage, once,
//    naming the unit.
// Writing (BeginStrip or BeginTile writes the header of an abbreviated
// stream; EncodeBytes takes rows; Finish ends the entropy-coded data):
//  - 8-bit gray (one component), RGB (YCbCr with the structure's
//    subsampling) or CMYK (its four channels without a colour transform or
//    an Adobe segment, each coded with the luminance tables, as libtiff
//    reads JPEG of separated pages), tables of T.81 Annex K scaled by the
//    quality; the tables stand only in MakeJpegTables.
//  - Columns past the image and rows past the strip's last row repeat the
//    last column and row, so nothing but image pixels reach the file.
// The codes "Bad huff table", "Invalid Huffman table entry" and "Bad DCT
// coefficient" are untranslated.

#include "fileformat/codecs/HuffmanTree.h"
#include "fileformat/codecs/TiffCodec.h"
#include "fileformat/codecs/TiffYCbCrCodec.h"

#include <QByteArray>

#include <array>
#include <map>
#include <memory>
#include <vector>

namespace Pelor::Document::FileFormat::Codecs {

// What a stream's header sets and its entropy-coded data decode with: the
// frame's components and sampling, the scan's tables, the restart interval
// and the colour markers. Old-style strips that do not begin a stream go on
// with the state the stream's header left.
struct TiffJpegStreamState {
    uint32_t restartInterval = 0;
    int adobeTransform = -1;
    bool hasJfif = false;
    bool hasAdobe = false;
    bool rgbIds = false;
    bool cmyk = false;
    uint32_t maxH = 1;
    uint32_t maxV = 1;
    int components = 0;
    // The frame's rows (0: no frame read; old style then has none).
    uint32_t frameHeight = 0;
    std::array<uint8_t, 4> hFactors{1, 1, 1, 1};
    std::array<uint8_t, 4> vFactors{1, 1, 1, 1};
    std::array<uint8_t, 4> quantSelector{0, 1, 2, 3};
    std::array<uint8_t, 4> dcSelector{0, 1, 2, 3};
    std::array<uint8_t, 4> acSelector{0, 1, 2, 3};
};

class TiffJpegCodec : public TiffCodec, public TiffJpegStreamState {
public:
    // Reading: each strip a complete stream.
    explicit TiffJpegCodec(TiffFileStruct* file);
    // Reading abbreviated streams with the JPEGTables bytes.
    TiffJpegCodec(TiffFileStruct* file, const QByteArray& tables);
    // Reading old-style streams: the JPEGInterchangeFormat bytes (may be
    // empty) and the three offset lists of the tables.
    TiffJpegCodec(TiffFileStruct* file, const QByteArray& interchange, const std::vector<uint32_t>& qTables,
                  const std::vector<uint32_t>& dcTables, const std::vector<uint32_t>& acTables);
    // Writing at a quality of 1 to 100 (0 counts as 1).
    TiffJpegCodec(TiffFileStruct* file, int quality);

    void Reset() override;
    int32_t Finish() override;
    int64_t DecodeBytes(void* buffer, int32_t count) override;
    int64_t EncodeBytes(const void* buffer, int32_t count) override;
    void BeginStrip(uint32_t rows) override;
    void BeginTile(uint32_t width, uint32_t height) override;

    // The JPEGTables stream: SOI, the quantisation and Huffman tables, EOI.
    QByteArray MakeJpegTables() const;

    // The encoding table of a code: per symbol a code and its length (0: no
    // code). Throws "Bad huff table" for counts that overflow their lengths
    // or symbols above `largest` or given twice.
    struct HuffmanCodeTable {
        std::array<uint32_t, 256> code{};
        std::array<uint8_t, 256> length{};
    };
    static HuffmanCodeTable BuildHuffmanCodes(int largest, const uint8_t counts[16], const uint8_t* symbols);

    // Reads DQT and DHT payloads (the bytes after the length field).
    void ReadQuantTables(const uint8_t* data, size_t size);
    void ReadHuffmanTables(const uint8_t* data, size_t size);

    // State of the current stream (and TiffJpegStreamState's fields).
    uint32_t restartCount = 0;
    std::map<uint8_t, std::shared_ptr<HuffmanTreeData>> dcTables;
    std::map<uint8_t, std::shared_ptr<HuffmanTreeData>> acTables;
    std::map<uint8_t, std::array<uint16_t, 64>> quantTables;

private:
    TiffJpegStreamState& streamState() { return *this; }

    void initialiseReading();
    void readHeader();
    // Takes one header segment; true for the scan header, which ends it.
    bool takeSegment(uint32_t marker, const uint8_t* payload, size_t size);
    // The header in the JPEGInterchangeFormat bytes, as far as they go.
    void readInterchangeHeader(const QByteArray& bytes);
    void readOldStyleTables(const std::vector<uint32_t>& qTables, const std::vector<uint32_t>& dcTables,
                            const std::vector<uint32_t>& acTables);
    void readFrame(const uint8_t* data, size_t size);
    // Compression 7: the frame's first component samples as the page says
    // (a YCbCr page by its YCbCrSubSampling, when it gives one; any other
    // page 1 x 1), as libtiff takes only such data ("Improper JPEG sampling
    // factors"); the frame's sampling factors are read.
    void checkSamplingOfPage() const;
    void readScan(const uint8_t* data, size_t size);
    void checkTables() const;
    // Data without a frame header decode by the page's geometry: its rows
    // must be the rows the components make.
    void checkRowsWithoutFrame() const;
    void prepareRows();
    // Reset's steps: the header a unit begins with (or the stream's it
    // goes on from), or for the first strip of old style the entropy-coded
    // data in the JPEGInterchangeFormat bytes; then the decoding state.
    void readUnitHeader();
    void startInterchangeStream();
    void startDecoding();

    // Decoding.
    uint32_t readEntropyByte();
    void fillBits();
    // Takes n bits; "Read error!" when they reach past the data's end.
    void takeBits(int n);
    int decodeSymbol(const HuffmanTreeData& table);
    int receive(int bits);
    void decodeBlock(int c, int16_t* zigzag);
    // The samples of one MCU row per component, as libjpeg's inverse DCT
    // gives them (rounded, held to the sample range): component c's rows of
    // 8 x its vertical factor, each of the row's MCUs x 8 x its horizontal
    // factor samples.
    struct ComponentRows {
        std::array<std::vector<int32_t>, 4> samples;
    };
    // Decodes the next MCU row, into the component rows when given, else
    // converted into the output rows (chroma repeated).
    void decodeMcuRow(ComponentRows* into);
    void writeMcu(size_t column);
    void storeMcu(ComponentRows& into, size_t mcu) const;
    // A sample centred on 0 as delivered: rounded down after the offset,
    // held to the range.
    uint16_t outputSample(float centred) const;
    // One pixel of centred Y, Cb, Cr (or three other components) into the
    // output's colour.
    void convertPixel(float Y, float cb, float cr, uint16_t* px, bool convert, bool ycck) const;
    bool convertColour() const;

    // libjpeg's default ("fancy") upsampling of the subsampled components
    // of compression 7, as libtiff's JPEG codec has libjpeg give them
    // (TiffJpegUpsample.cpp): triangle filters over the chroma samples and
    // those around them (h2v1, h1v2, h2v2; other factors, and rows of at
    // most 2 samples under h2, repeat them as libjpeg does), the component
    // edges repeated past the frame's samples. The next MCU row is decoded
    // ahead for the chroma rows below; a failure there is thrown when its
    // rows are asked for.
    void produceUpsampledRow();
    // Repeats the last column of the frame's samples past it, and in the
    // frame's last MCU row its last row past it (rows: MCU row mcuRow).
    void repeatEdges(ComponentRows& rows, uint32_t mcuRow) const;
    // Component c's samples at output row y of the current MCU row, the
    // rows above and below the current ones given.
    void upsampleRow(int c, uint32_t y, const int32_t* above, const int32_t* below, std::vector<int32_t>& out) const;
    size_t componentWidth(int c) const;
    // After the unit's last rows: data left over were not decoded as coded.
    void checkDataUsedUp();
    // Tells the load, once, what was damaged in the unit's data.
    void noteDamagedData(const QString& what);
    bool convertYcck() const;

    // Encoding.
    void startStream();
    void encodeMcuRow();
    void encodeBlock(int c, const float* block);
    void putBits(uint32_t code, int length);
    void flushBits();
    // Repeats the last column and, past `received` rows, the last row.
    void padRows(size_t received);

    bool m_upsampled = false;
    ComponentRows m_current;
    ComponentRows m_next;
    // Per chroma component, the last row of the MCU row above the current.
    std::array<std::vector<int32_t>, 4> m_above;
    uint32_t m_mcuRowsMade = 0;
    bool m_nextDecoded = false;
    QString m_nextFailure;
    // Decoded rows of one MCU row (samples), or the rows to encode (bytes).
    std::vector<uint16_t> m_mcuRows;
    std::vector<uint8_t> m_encodeRows;
    size_t m_mcuStride = 0;
    // Per component its blocks of one MCU, 64 floats each.
    std::array<std::vector<float>, 4> m_blocks;
    std::array<int16_t, 4> m_dcPredictors{};
    uint32_t m_rowIndex = 0;
    int64_t m_lastRow = -1;
    uint64_t m_bitBuffer = 0;
    int m_bitCount = 0;
    // The zero bits added at the bottom of the buffer past the data's end.
    int m_padBits = 0;
    bool m_rowsPending = false;
    bool m_dataEnded = false;
    // Damage met in the unit's entropy-coded data (codes no table holds,
    // runs past a block, markers inside the data), and whether the load was
    // told (once).
    int m_faults = 0;
    bool m_damageNoted = false;
    // Whether the unit's data come from the JPEGInterchangeFormat bytes.
    bool m_fromInterchange = false;
    // Old style: the frame, tables and scan of the stream's header (or of
    // the tags), which the strips that do not begin a stream decode with.
    bool m_oldStyle = false;
    bool m_frameSeen = false;
    // YCbCr to RGB: JPEG's conversion, or for old-style 8-bit YCbCr pages
    // the one of their YCbCrCoefficients and ReferenceBlackWhite, as libtiff
    // converts the YCbCr it decodes from such pages.
    YCbCrToRgb m_ycbcr;
    TiffJpegStreamState m_oldStyleState;
    // The JPEGInterchangeFormat bytes after their scan header (the stream's
    // entropy-coded data begin there), and whether the first strip took them.
    QByteArray m_interchangeData;
    bool m_interchangeStarted = false;
    int m_quality = 100;
    std::array<HuffmanCodeTable, 2> m_dcCodes{};
    std::array<HuffmanCodeTable, 2> m_acCodes{};
    std::vector<uint8_t> m_out;
};

} // namespace Pelor::Document::FileFormat::Codecs
