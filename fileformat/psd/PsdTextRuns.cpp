// The paragraph runs, style runs and font set of a text layer's document.

#include "fileformat/psd/PsdTextRuns.h"

#include "fileformat/core/FontNames.h"

#include <QTextBlock>
#include <QTextDocument>

namespace Pelor::Document::FileFormat {

namespace {

// The PostScript name of the font's face and its synthetic flags. A family
// no installed face has (the name of a face a file named that this system
// lacks, read at its regular weight and upright) is the name itself, and
// the bold and italic asked of it are synthetic.
QString psdFontName(const QFont& font, int& synthetic)
{
    QString name;
    synthetic = 0;
    if (PostScriptName(font, name, &synthetic) && !name.isEmpty())
        return name;
    synthetic = 0;
    QFontDatabase* database = SharedFontDatabase();
    const QString family = font.family();
    if (family.isEmpty() || database->families().contains(family, Qt::CaseInsensitive))
        return QString();
    synthetic = 2 * int(font.weight() >= 58) + int(font.style() != QFont::StyleNormal);
    return family;
}

// The font entry of the format's font: an earlier one with the same name
// and synthetic flags, else a new one.
int psdFontIndexOf(PsdTextRuns& runs, const QTextCharFormat& format)
{
    int synthetic = 0;
    const QString name = psdFontName(format.font(), synthetic);
    for (const PsdFontEntry& entry : runs.fonts)
        if (entry.name == name && entry.synthetic == synthetic)
            return entry.index;
    const int index = int(runs.fonts.size());
    runs.fonts.push_back(PsdFontEntry{index, name, synthetic});
    return index;
}

void openPsdStyleRun(PsdTextRuns& runs, int length, const QTextCharFormat& format)
{
    runs.styleLengths.push_back(length);
    runs.styleFormats.push_back(format);
    runs.styleFonts.push_back(psdFontIndexOf(runs, format));
}

} // namespace

PsdTextRuns CollectTextRuns(const QTextDocument& document)
{
    PsdTextRuns runs;
    runs.text = document.toRawText();
    int count = 0;
    for (QChar& c : runs.text) {
        ++count;
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) {
            c = c == QChar::ParagraphSeparator ? QChar(0x0D) : QChar(0x03);
            runs.paragraphLengths.push_back(count);
            count = 0;
        }
    }
    if (count > 0)
        runs.paragraphLengths.push_back(count);

    int position = 0;
    for (const int length : runs.paragraphLengths) {
        runs.paragraphFormats.push_back(document.findBlock(position).blockFormat());
        position += length;
    }

    QTextCharFormat previous;
    for (QTextBlock block = document.begin(); block != document.end(); block = block.next()) {
        int left = block.length();
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const int n = fragment.length();
            const QTextCharFormat format = fragment.charFormat();
            if (format == previous && !runs.styleLengths.empty()) {
                runs.styleLengths.back() += n;
            } else {
                openPsdStyleRun(runs, n, format);
                previous = format;
            }
            left -= n;
        }
        if (left != 0) {
            // The block's separator; a document that starts with an empty
            // block opens its first run with the block's character format.
            if (runs.styleLengths.empty()) {
                previous = block.charFormat();
                openPsdStyleRun(runs, left, previous);
            } else {
                runs.styleLengths.back() += left;
            }
        }
    }
    return runs;
}

} // namespace Pelor::Document::FileFormat
