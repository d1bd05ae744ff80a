#pragma once

// A text layer's rich text cut the way a PSD type-tool block describes it:
// one plain string (carriage returns end paragraphs, U+0003 ends lines),
// paragraph runs with their block formats, style runs with their character
// formats, and the set of fonts the style runs point into.
//
// The paragraph lengths add up to the text's length; the style lengths to
// one more, as the style runs also count the separator after the last
// block. A paragraph run ends at every paragraph or line separator and
// counts it; style runs go on across paragraphs while the format holds.

#include <QString>
#include <QTextFormat>

#include <vector>

class QTextDocument;

namespace Pelor::Document::FileFormat {

struct PsdFontEntry {
    // The entry's number in the font set (its position in the list).
    int index = 0;
    // PostScript name of the face; empty when none was found.
    QString name;
    // 2: bold asked of a face that is not bold; 1: italic likewise.
    int synthetic = 0;
};

struct PsdTextRuns {
    QString text;
    std::vector<int> paragraphLengths;
    std::vector<QTextBlockFormat> paragraphFormats;
    std::vector<int> styleLengths;
    std::vector<QTextCharFormat> styleFormats;
    // Per style run, the index of its font in `fonts`.
    std::vector<int> styleFonts;
    // The distinct fonts (name and synthetic flags) in order of first use.
    std::vector<PsdFontEntry> fonts;
};

// The runs of the document (read only). A document that starts with an
// empty paragraph opens its first style run with that block's character
// format.
PsdTextRuns CollectTextRuns(const QTextDocument& document);

} // namespace Pelor::Document::FileFormat
