#pragma once
// Profile tag types: for each tag signature, the record type it is held as
// and the handler that reads it from and writes it to ICC data.
//
//   'A2B0'..'A2B2', 'B2A0'..'B2A2', 'pre0'..'pre2', 'gamt'  cLUT        (LUTTags.cpp)
//   'rTRC', 'gTRC', 'bTRC', 'kTRC'                          cToneCurve  'curv' / 'para'
//   'rXYZ', 'gXYZ', 'bXYZ', 'wtpt', 'bkpt'                  sCIEXYZ     'XYZ '
//   'chad'                                                  sMat3       'sf32'
//   'chrm'                                                  sChromaticity
//   'calt'                                                  QDateTime   'dtim'
//   'desc', 'dmnd', 'dmdd', 'vued', 'cprt', 'targ'          QString     'text', 'desc', 'mluc'
//   any other signature                                     sUnknownTag the bytes as stored

#include "cmm/profile/TagRecord.h"

#include <QtGlobal>

#include <cstdint>
#include <memory>

class QDataStream;
class QString;

namespace Pelor::CMM {

class cProfile;
struct cToneCurve;

// Context of one tag read or write.
struct sTagIO {
    const cProfile* profile = nullptr;
    QDataStream* stream = nullptr;
    uint32_t signature = 0;
    // Position of the profile's first byte on the device; tag offsets and
    // offsets inside lutAtoB/lutBtoA data are relative to it and the tag.
    qint64 profileBase = 0;
    qint64 tagOffset = 0; // from the start of the profile
    qint64 tagSize = 0;   // the directory size (reading)
    // Device position past the last byte of profile data (reading): no count
    // or size read from the data may reach beyond it.
    qint64 dataEnd = 0;
    const cTagRecord* record = nullptr; // the record to write
    // Reading: where the first failure is told in words (the tag and what is
    // wrong with it), or null.
    QString* problem = nullptr;
};

struct sTagHandler {
    // A new record, or null after setting the stream status and logging.
    std::unique_ptr<cTagRecord> (*read)(sTagIO& io);
    // False when the tag cannot be written.
    bool (*write)(sTagIO& io);
};

const sTagHandler& TagHandlerFor(uint32_t signature);

// --- Pieces shared with the lookup-table tags --------------------------------

// Reads the type signature and the reserved word; a type of 0 fails with
// "Bad icTagBase". Returns false on failure.
bool ReadTypeBase(sTagIO& io, uint32_t& type);
bool WriteTypeBase(sTagIO& io, uint32_t type);
// True when bytes more bytes are present before dataEnd.
bool HasBytes(const sTagIO& io, quint64 bytes);
// Fails (ReadCorruptData, a message naming the tag) unless bytes more bytes
// are present before dataEnd.
bool NeedBytes(sTagIO& io, quint64 bytes);
// Fails the read: ReadCorruptData and the critical message, which also
// becomes the problem in words unless one was noted first.
void FailRead(sTagIO& io, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Notes what is wrong with the tag being read in words ("its rTRC tag ...");
// the first note of a read stands.
void NoteProblem(sTagIO& io, const QString& words);
// Fails the read of a tag stored in a type its signature does not take,
// naming both.
bool FailBadType(sTagIO& io, uint32_t type);
// A signature's four characters, trailing blanks left out ("XYZ").
QString SignatureText(uint32_t signature);
// The curve reader and writer ('curv', 'para'), also used inside lutAtoB and
// lutBtoA data. The reader starts at the type signature.
bool ReadCurve(sTagIO& io, cToneCurve& curve);
bool WriteCurve(sTagIO& io, const cToneCurve& curve);
// s15Fixed16 numbers.
double ReadS15Fixed16(QDataStream& stream);
void WriteS15Fixed16(QDataStream& stream, double value);
bool PadTo4(sTagIO& io);
// Bulk reads of big-endian 16-bit values and of bytes; false on a short read.
bool ReadWords(QDataStream& stream, uint16_t* out, size_t count);
bool ReadBytes(QDataStream& stream, uint8_t* out, size_t count);

} // namespace Pelor::CMM
