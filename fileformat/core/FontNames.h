#pragma once

// PostScript names of fonts, for the layered formats that name the fonts of
// their text layers that way.
//
// PostScriptName: the PostScript name of the installed face of the font's
// family and of the style of the face it resolves to. synthetic, when given and
// a name is found, gets 2 for bold that the face lacks (weight asked 58 or
// more, face below 58) plus 1 for italic it lacks; nothing is written when
// no name is found.
// FontFromPostScriptName: among the families starting with the first three
// characters of the name's part before "-" (case ignored), the face whose
// PostScript name equals the name; for a name without "-" then the face
// named name + "-Regular"; else the face whose name shares the longest
// prefix (hyphens not counted; ties keep the database order); else a default
// QFont.
//
// Stock Qt 5 has no PostScript-name query; the name of an installed face is
// read from fontconfig, where Qt's own font database on Linux takes its
// families and styles from (family as any of the face's family names, style
// as its first style name).

#include <QFont>
#include <QFontDatabase>
#include <QString>

namespace Pelor::Document::FileFormat {

QFontDatabase* SharedFontDatabase();

bool PostScriptName(const QFont& font, QString& name, int* synthetic);

QFont FontFromPostScriptName(const QString& postScriptName);

// The PostScript name of the installed face of family and style, empty when
// there is none.
QString FacePostScriptName(const QString& family, const QString& style);

} // namespace Pelor::Document::FileFormat
