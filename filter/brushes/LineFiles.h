#pragma once

// Line files: the stroke-direction lines of the oil and pastel styles saved
// to and read from a small XML document (extension ".direction", document
// type "outlines"). Coordinates are stored divided by the image's width and
// height, so a file made on one image size fits any other:
//
//   <?xml version="1.0" encoding="UTF-8"?>
//   <!DOCTYPE outlines>
//   <outlines>
//       <portion values="(x0;y0;x1;y1)(x0;y0;x1;y1)..."/>
//       ...
//   </outlines>
//
// with at most 101 segments in the first portion and 100 in every later one.
//
// A line file is outside input. The reader refuses (the whole file, leaving
// the caller's list as it was) what no writer makes: another document type,
// an element inside a portion, a non-finite number or one of absurd size,
// more segments than the line tool can hold, a document Qt's XML reader
// could not take in time (XmlReaderBound.h). Values past the image edge are
// kept as written.

#include "app/Geometry.h"
#include "filter/window/DataUtils.h"

#include <QString>

class QIODevice;
class QXmlStreamReader;
class QXmlStreamWriter;

namespace Pelor {

// The most segments a list holds: the line tool adds none beyond.
constexpr int kMaxLineSegments = 10240;

// Reads the file into a new list and, on success, exchanges it with `out`;
// on failure `out` is unchanged and `reason`, when given, says why the file
// was refused. False for an empty image size or path.
bool loadLines(const QString& path, ISize imageSize, OutlineList& out, QString* reason = nullptr);
// Writes the file safely: the old file stays intact unless the whole new one
// was written and committed.
bool saveLines(const QString& path, ISize imageSize, const OutlineList& lines);
// The reader: appends the file's segments to `list`.
bool readLines(QXmlStreamReader& xml, QIODevice& device, ISize imageSize, OutlineList& list);
// The writer; false when the device refused the data.
bool writeLines(QXmlStreamWriter& xml, QIODevice& device, ISize imageSize, const OutlineList& lines);
// The folder in which the import and export dialogs start.
QString linesFolder();

} // namespace Pelor
