#pragma once

// The IPTC-IIM record block written from the document's "IPTC" section: a
// 1:90 dataset naming UTF-8 when the section's "CodeCharacterSet" does
// (once, however often the block read repeated it) or a text has no bytes
// in Windows-1252, then one dataset per named value
// (one per element of a list) in the section's order, big-endian. Texts
// are UTF-8 after a UTF-8 1:90, else Windows-1252 (as the reader takes
// them); ints are 16-bit numbers; bytes (binary data) are written as they
// are; dates "yyyyMMdd"; times "HHmmss+0000" (a QTime is universal time;
// a time of another zone, or a date not whole, is held as its text, which
// is written as it is).
//
// Edge rules: names are matched case-sensitively; a dataset of records 1
// and 2 that the reader names by its number ("Unknown (131193)", 2:121)
// is written under that number; other names are not written. Data of
// 32768 bytes or more is written with the extended length form (length
// word 0x8004, then a 4-byte length), which the dataset reader reads back;
// nothing longer than a QByteArray can hold exists.

#include "document/core/MetaData.h"

#include <QByteArray>

namespace Pelor::Document::FileFormat {

// The record and dataset number of a value name; false when the name is
// neither one of the 67 named datasets nor a dataset of records 1 and 2
// named by its number.
bool IptcDatasetByName(const QByteArray& name, int& record, int& dataset);

// Empty when there is no metadata, no "IPTC" section or nothing to write.
QByteArray MakeIptcBlock(const Pelor::SharedPtr<MetaData>& metadata);

} // namespace Pelor::Document::FileFormat
