// Editable text layers from the type-tool block of a layer record: the
// formats of the engine data, the frame, transform and warp, and the layer.

#include "fileformat/psd/PsdTextLayers.h"

#include "datastorage/core/ElementTypes.h"
#include "datastorage/planes/PixelPlane.h"
#include "document/DocumentData.h"
#include "fileformat/core/FileFormatBase.h"
#include "fileformat/core/FontNames.h"
#include "fileformat/psd/PsdFileStruct.h"
#include "fileformat/psd/PsdKeys.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Pelor::Document::FileFormat {

namespace {

// Sizes from a file are kept within what a text layer can lay out.
constexpr double kTextrMaxPointSize = 1296.0;
// Bound for indents, paragraph spaces, leading and letter spacing. Values scaled by k are first
// clamped to this bound divided by k, so the scaled result is what stays within it.
constexpr double kTextrMaxLength = 100000.0;
// Run lengths past this are no text a layer holds.
constexpr double kTextrMaxRun = double(1 << 30);
// Font-set entries looked up; later ones fall back to the default font.
constexpr size_t kTextrMaxFonts = 1024;

// A node counts as present when it has a name or any content. The code below dereferences lookup
// results without a null test and asks this function instead, so a key that exists but holds
// nothing still counts as given.
bool textrPresent(const DataNode& n) { return !n.m_name.isEmpty() || !n.IsEmpty(); }
bool textrPresent(const ContainerNode& n) { return !n.m_name.isEmpty() || !n.IsEmpty(); }

// Element i of an engine-data array of dictionaries ("[i]"); the parser
// adds them in order, so the element is looked up by its position.
ContainerNode::ptr textrElement(const ContainerNode& array, size_t i)
{
    // One empty node shared by every call that asks past the end of an array. Callers only read
    // from it; adding to it would make the addition appear in all later misses.
    static const ContainerNode::ptr none = ContainerNode::Create();
    if (i >= array.m_containers.size())
        return none;
    // When the element at position i is named for that position ("[2]" at index 2), no search is
    // needed. Otherwise the array is searched by that name.
    const ContainerNode::ptr& at = array.m_containers[i];
    const QByteArray name = "[" + QByteArray::number(qulonglong(i)) + "]";
    return at->m_name == name ? at : array.Container(name);
}

// A finite value within +-limit, else the fallback.
double textrNumber(const QVariant& v, double limit, double fallback = 0)
{
    // The finite test has to come before the clamp: std::clamp hands a NaN back unchanged, and an
    // infinity is meant to give the fallback, not the limit.
    bool ok = false;
    const double d = v.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        return fallback;
    return std::clamp(d, -limit, limit);
}

// A run length: whole, 0 for negative or unreadable values.
int64_t textrRunLength(const QVariant& v)
{
    // The clamp keeps the value inside what the cast can hold. Fractions are cut off, so 3.9
    // counts as 3 characters and 0.5 as none.
    const double d = textrNumber(v, kTextrMaxRun);
    return d > 0 ? int64_t(d) : 0;
}

// Turns a stored size into points with the factor k: 50 at 300 dpi is 50 * 0.24 = 12 points. A
// zero, negative or unreadable size gives the fallback, while one that is too large is cut to the
// maximum.
double textrPointSize(const QVariant& v, double k, double fallback)
{
    const double points = textrNumber(v, 1e12) * k;
    return points > 0 && std::isfinite(points) ? std::min(points, kTextrMaxPointSize) : fallback;
}

// Rounds halves away from zero on both sides, so that a negative indent mirrors a positive one:
// 2.5 becomes 3 and -2.5 becomes -3, where a plain floor(v + 0.5) would give -2.
double textrRoundHalfAway(double v) { return v >= 0 ? std::floor(v + 0.5) : -std::floor(-v + 0.5); }

// Alpha, red, green, blue from 0 to 1 as a solid brush.
bool textrBrush(const ContainerNode& style, QBrush& brush)
{
    // With fewer than four values the brush is left untouched. Callers rely on this: they pass in
    // a brush already holding the default colour and may ignore the result.
    const DataNode::ptr values = style.Container("FillColor")->Data("Values");
    if (values->m_values.size() < 4)
        return false;
    const auto unit = [&](int i) { return std::clamp(textrNumber(values->Value(i), 1.0), 0.0, 1.0); };
    brush = QBrush(QColor::fromRgbF(unit(1), unit(2), unit(3), unit(0)));
    return true;
}

// The font of a face named by its PostScript name. A face this system
// lacks keeps the name as the font's family, drawn in the nearest family
// there is (the next of the font's list) at its regular weight and upright,
// so that a save names the face the file named, bold or italic only where
// the file made them.
QFont textrFontNamed(const QString& postScript)
{
    // The font found is turned back into a PostScript name to see whether it really is the
    // requested face. A match may differ by the regular suffix, so "Abc" accepts a font that
    // reports "Abc-Regular".
    QFont font = FontFromPostScriptName(postScript);
    QString found;
    PostScriptName(font, found, nullptr);
    if (postScript.isEmpty() || found == postScript || found == postScript + QStringLiteral("-Regular"))
        return font;
    // The family that will do the drawing must be read before setFamily replaces it with the name
    // from the file.
    const QString drawn = font.family();
    font.setFamily(postScript);
    font.setFamilies(drawn.isEmpty() ? QStringList{postScript} : QStringList{postScript, drawn});
    font.setWeight(QFont::Normal);
    font.setStyle(QFont::StyleNormal);
    return font;
}

// From the frame's top to the first baseline for text in that font.
double textrFirstLine(const QFont& font, const QPaintDevice* device, bool paragraph)
{
    // Measured against the given device, so the result follows that device's resolution. Framed
    // text starts higher by the height of a "^": with an ascent of 10, a leading of 1 and a caret
    // 4 high, point text gets 11 and framed text 7.
    const QFontMetricsF metrics(font, device);
    double offset = metrics.ascent() + metrics.leading();
    if (paragraph)
        offset -= metrics.tightBoundingRect(QStringLiteral("^")).height();
    return offset > 0 ? offset : 0;
}

} // namespace

// Works in stages: fonts, default style, paragraph runs, style runs, then insertion of the text.
// The frame, the anti-aliasing and the resolution of `data` must be set beforehand, as they decide
// the measuring and the default font. On an aborted result the document has already had its
// default font changed, so the holder is to be dropped.
PsdTextFormatResult ReadTextFormats(const ContainerNode& tree, QString& text, TextLayer::sDataHolder& data,
                                    double verticalResolution, bool& fullySupported)
{
    PsdTextFormatResult result;
    const double dpi = verticalResolution > 0 && std::isfinite(verticalResolution) ? verticalResolution : 72.0;
    // Factor from pixels at the file's vertical resolution to points: 0.24 at 300 dpi, 1 at 72.
    // The fallback above keeps a zero or NaN resolution out of this division and the later ones by
    // k.
    const double k = 72.0 / dpi;
    const bool paragraph = data.HasFrame();

    // Fonts: one per named entry of the font set, one lookup per name.
    std::vector<QFont> fonts;
    {
        const ContainerNode::ptr set = tree.ContainerByPath("TxLr/EngineData/ResourceDict/FontSet");
        QHash<QString, QFont> looked;
        for (size_t i = 0; i < set->m_containers.size() && i < kTextrMaxFonts; ++i) {
            const DataNode::ptr name = textrElement(*set, i)->Data("Name");
            if (!textrPresent(*name))
                continue;
            const QString postScript = name->StringValue(0);
            // A name met again reuses the font already resolved but still adds its own entry to
            // the list, because style runs refer to fonts by index.
            auto found = looked.find(postScript);
            if (found == looked.end())
                found = looked.insert(postScript, textrFontNamed(postScript));
            fonts.push_back(found.value());
        }
    }
    // The list must never stay empty: fonts[0] and fonts[defaultFont] are read below without a
    // further check.
    if (fonts.empty()) {
        qCWarning(logCategory()) << "FontSet not found";
        fonts.push_back(QFont());
        fullySupported = false;
    }

    // The default style.
    size_t defaultFont = 0;
    double defaultSize = 12.0;
    bool defaultUnderline = false, defaultStrike = false, defaultKerning = true;
    int defaultCaps = QFont::MixedCase;
    int defaultVertical = QTextCharFormat::AlignNormal;
    QBrush defaultBrush(QColor(0, 0, 0, 255));
    const ContainerNode::ptr sheet = tree.ContainerByPath("TxLr/EngineData/ResourceDict/StyleSheetSet/[0]/StyleSheetData");
    if (textrPresent(*sheet)) {
        if (const DataNode::ptr f = sheet->Data("Font"); textrPresent(*f) && f->Value(0).toUInt() < fonts.size())
            defaultFont = f->Value(0).toUInt();
        if (const DataNode::ptr s = sheet->Data("FontSize"); textrPresent(*s))
            defaultSize = textrPointSize(s->Value(0), k, 12.0);
        defaultUnderline = sheet->Data("Underline")->Value(0).toBool();
        defaultStrike = sheet->Data("Strikethrough")->Value(0).toBool();
        // Inside this statement k is the kerning node and hides the scale factor of the same name;
        // the same happens in the style run loop.
        if (const DataNode::ptr k = sheet->Data("AutoKerning"); textrPresent(*k))
            defaultKerning = k->Value(0).toBool();
        if (sheet->Data("FontCaps")->Value(0).toUInt() == 2)
            defaultCaps = QFont::AllUppercase;
        // The values 1 and 2 are stored as they are because they equal Qt's superscript and
        // subscript alignments. Anything else stays at normal.
        const int baseline = sheet->Data("FontBaseline")->Value(0).toInt();
        if (baseline == 1 || baseline == 2)
            defaultVertical = baseline;
        textrBrush(*sheet, defaultBrush);
    }
    {
        // The document's default font is the first of the font set, whatever font the style sheet
        // names; each style run sets its own. It is also the font measured at the end when no text
        // can be inserted.
        QFont font = fonts[0];
        const auto strategy = QFont::StyleStrategy(data.antialias ? QFont::PreferQuality | QFont::PreferAntialias
                                                                  : QFont::PreferQuality | QFont::NoAntialias);
        if (font.styleStrategy() != strategy)
            font.setStyleStrategy(strategy);
        data.document->setDefaultFont(font);
    }

    // Paragraph runs: block formats, line ends turned into separators.
    std::vector<QTextBlockFormat> blocks;
    // Filled in step with `blocks`: entry i is the number of characters that block i covers, and
    // the insertion below indexes both lists together.
    std::vector<int64_t> blockLengths;
    const ContainerNode::ptr paragraphRun = tree.ContainerByPath("TxLr/EngineData/EngineDict/ParagraphRun");
    {
        const ContainerNode::ptr runArray = paragraphRun->Container("RunArray");
        const ContainerNode::ptr sheets = tree.ContainerByPath("TxLr/EngineData/ResourceDict/ParagraphSheetSet");
        const DataNode::ptr lengths = paragraphRun->Data("RunLengthArray");
        bool continuation = false;
        // Index of the last character of the current run, hence the start at -1. For "Hello", a
        // return and "abc" (9 characters once the final return is gone) with runs of 6 and 4, it
        // becomes 5, the return, and then 9, which is past the text and marks the last block.
        int64_t end = -1;
        const int64_t size = text.size();
        for (size_t i = 0; i < lengths->m_values.size(); ++i) {
            const int64_t length = textrRunLength(lengths->m_values[i]);
            end += length;
            // A run's own properties come first, then those of the entry with the same index in
            // the shared sheet set. With neither, reading stops, and this holds for a run of no
            // characters too, since its length is tested only later.
            ContainerNode::ptr properties = textrElement(*runArray, i)->ContainerByPath("ParagraphSheet/Properties");
            if (!textrPresent(*properties))
                properties = textrElement(*sheets, i)->Container("Properties");
            if (!textrPresent(*properties)) {
                result.aborted = true;
                return result;
            }
            QTextBlockFormat block;
            if (const DataNode::ptr j = properties->Data("Justification"); textrPresent(*j)) {
                const int justification = j->Value(0).toInt();
                switch (justification) {
                case 0: block.setAlignment(Qt::AlignLeft); break;
                case 1: block.setAlignment(Qt::AlignRight); break;
                case 2: block.setAlignment(Qt::AlignHCenter); break;
                // Justified with the last line at the left, the right, the
                // centre or spread: the text layer justifies every line but
                // the last, which it sets at the left.
                case 3:
                case 4:
                case 5:
                case 6: block.setAlignment(Qt::AlignJustify); break;
                default: break;
                }
                // Kept as stored, because the caller needs it to find which point of the line the
                // transform is anchored to.
                if (i == 0)
                    result.firstJustification = justification;
            }
            // Each of these is scaled by k and rounded to a whole number: an indent of 10 at 300
            // dpi is 2.4 and becomes 2. A key that is absent leaves the property unset.
            const struct {
                const char* key;
                QTextFormat::Property property;
            } spaces[] = {{"FirstLineIndent", QTextFormat::TextIndent},
                          {"StartIndent", QTextFormat::BlockLeftMargin},
                          {"EndIndent", QTextFormat::BlockRightMargin},
                          {"SpaceBefore", QTextFormat::BlockTopMargin},
                          {"SpaceAfter", QTextFormat::BlockBottomMargin}};
            for (const auto& space : spaces)
                if (const DataNode::ptr v = properties->Data(space.key); textrPresent(*v))
                    block.setProperty(space.property,
                                      textrRoundHalfAway(textrNumber(v->Value(0), kTextrMaxLength / k) * k));
            // A run of no characters holds no block (its format would be
            // replaced by the next one at the same place).
            if (length < 1) {
                if (end >= size)
                    break;
                continue;
            }
            // A run after a 0x03 break continues the same paragraph, yet becomes a block of its
            // own here. Without this, the first-line indent and the space before would appear
            // again after each such break.
            const auto clearContinuation = [&] {
                if (continuation) {
                    block.setTextIndent(0);
                    block.setTopMargin(0);
                }
            };
            if (end < size) {
                const QChar c = text.at(int(end));
                // Only the run's last character decides how the block ends. Each replacement is
                // one character for one, so the lengths of the style runs still fit the text. The
                // clearing must come before `continuation` is set, since it concerns the break
                // before this run, not the one at its end.
                if (c == QChar(0x03)) {
                    clearContinuation();
                    block.setBottomMargin(0);
                    text[int(end)] = QChar(QChar::ParagraphSeparator);
                    continuation = true;
                } else if (c == QChar(0x0D)) {
                    clearContinuation();
                    text[int(end)] = QChar(0x0A);
                    continuation = false;
                } else {
                    clearContinuation();
                }
                blocks.push_back(block);
                blockLengths.push_back(length);
            } else {
                // This run reaches the end of the text, so later runs are ignored. Its length is
                // stored uncut, and the insertion limits it to the size of the text.
                if (continuation) {
                    block.setTextIndent(0);
                    block.setTopMargin(0);
                    block.setBottomMargin(0);
                }
                blocks.push_back(block);
                blockLengths.push_back(length);
                break;
            }
        }
    }
    if (blocks.empty()) {
        qCWarning(logCategory()) << "Block's formats not found";
        fullySupported = false;
    }

    // Style runs: character formats.
    std::vector<int64_t> styleLengths;
    std::vector<QTextCharFormat> formats;
    // One leading serves the whole text: a later run that turns automatic leading off and gives a
    // value replaces an earlier one, and the insertion applies the last to every block. Zero means
    // no fixed line height.
    double leading = 0;
    bool haveShift = false;
    const ContainerNode::ptr styleRun = tree.ContainerByPath("TxLr/EngineData/EngineDict/StyleRun");
    {
        const DataNode::ptr lengths = styleRun->Data("RunLengthArray");
        const ContainerNode::ptr runArray = styleRun->Container("RunArray");
        for (size_t i = 0; i < lengths->m_values.size(); ++i) {
            styleLengths.push_back(textrRunLength(lengths->m_values[i]));
            const ContainerNode::ptr style = textrElement(*runArray, i)->ContainerByPath("StyleSheet/StyleSheetData");
            if (!textrPresent(*style)) {
                qCWarning(logCategory()) << "Char's formats not found";
                continue;
            }
            const DataNode::ptr autoLeading = style->Data("AutoLeading");
            const DataNode::ptr lead = style->Data("Leading");
            if (textrPresent(*autoLeading) && !autoLeading->Value(0).toBool() && textrPresent(*lead))
                leading = std::max(0.0, textrNumber(lead->Value(0), kTextrMaxLength / k) * k);
            for (const auto& scale : {std::pair{"HorizontalScale", "Detected Horizontal Scale: "},
                                      std::pair{"VerticalScale", "Detected Vertical Scale: "}}) {
                const DataNode::ptr v = style->Data(scale.first);
                if (!textrPresent(*v))
                    continue;
                const double value = v->Value(0).toDouble();
                // Written as a negated comparison so that a NaN is reported as well. The scale is
                // not applied to the format: 1.05 passes silently, 1.5 clears `fullySupported`.
                if (!(std::fabs(value - 1.0) <= 0.1)) {
                    qCWarning(logCategory()) << scale.second << value;
                    fullySupported = false;
                }
            }
            size_t fontIndex = defaultFont;
            if (const DataNode::ptr f = style->Data("Font"); textrPresent(*f) && f->Value(0).toUInt() < fonts.size())
                fontIndex = f->Value(0).toUInt();
            QFont font = fonts[fontIndex];
            // A run without a size of its own is drawn at the style sheet's,
            // which its tracking (thousandths of the size) counts in too.
            double pointSize = defaultSize;
            if (const DataNode::ptr s = style->Data("FontSize"); textrPresent(*s))
                pointSize = textrPointSize(s->Value(0), k, defaultSize);
            // The size back in the file's pixels, taken from the limited point size so that the
            // tracking below follows the size really drawn.
            const double rawSize = pointSize / k;
            font.setPointSizeF(pointSize);
            if (style->Data("FauxBold")->Value(0).toBool())
                font.setWeight(QFont::Bold);
            // The font's own slant is kept even when the run asks for none; an oblique face is set
            // as italic.
            font.setStyle(style->Data("FauxItalic")->Value(0).toBool() || font.style() != QFont::StyleNormal
                              ? QFont::StyleItalic
                              : QFont::StyleNormal);
            QTextCharFormat format;
            format.setFont(font);
            const bool underline = style->Data("Underline")->Value(0).toBool() || defaultUnderline;
            format.setUnderlineStyle(underline ? QTextCharFormat::SingleUnderline : QTextCharFormat::NoUnderline);
            format.setFontStrikeOut(style->Data("Strikethrough")->Value(0).toBool() || defaultStrike);
            // The font's own kerning, off where the run (or its sheet) says.
            if (const DataNode::ptr k = style->Data("AutoKerning"); textrPresent(*k) ? !k->Value(0).toBool()
                                                                                    : !defaultKerning)
                format.setFontKerning(false);
            const DataNode::ptr caps = style->Data("FontCaps");
            const int capsValue = textrPresent(*caps) ? caps->Value(0).toInt() : -1;
            format.setFontCapitalization(capsValue == 1   ? QFont::MixedCase
                                         : capsValue == 2 ? QFont::AllUppercase
                                                          : QFont::Capitalization(defaultCaps));
            const DataNode::ptr baseline = style->Data("FontBaseline");
            const int baselineValue = textrPresent(*baseline) ? baseline->Value(0).toInt() : -1;
            format.setVerticalAlignment(baselineValue == 1 || baselineValue == 2
                                            ? QTextCharFormat::VerticalAlignment(baselineValue)
                                            : QTextCharFormat::VerticalAlignment(defaultVertical));
            // Starts from the style sheet's colour, which stands when the run has no complete
            // colour of its own.
            QBrush brush = defaultBrush;
            textrBrush(*style, brush);
            format.setForeground(brush);
            // Tracking becomes an absolute distance in pixels: 12 points at 300 dpi are 50 pixels,
            // and a tracking of 100 then gives 50 * 100 / 1000 = 5. The clamp comes after the
            // product, as both factors may be large.
            if (const DataNode::ptr tracking = style->Data("Tracking"); textrPresent(*tracking)) {
                format.setFontLetterSpacingType(QFont::AbsoluteSpacing);
                format.setFontLetterSpacing(
                    std::clamp(rawSize * textrNumber(tracking->Value(0), 1e6) / 1000.0, -kTextrMaxLength,
                               kTextrMaxLength));
            }
            if (const DataNode::ptr shift = style->Data("BaselineShift"); textrPresent(*shift)) {
                // The first shift found is handed to the caller, which moves the whole text by it.
                // A second value that differs cannot be shown that way and clears
                // `fullySupported`; runs without the key are not compared.
                const double value = textrNumber(shift->Value(0), kTextrMaxLength);
                if (!haveShift) {
                    result.firstBaselineShift = value;
                    haveShift = true;
                } else if (std::fabs(value - result.firstBaselineShift) > 0.0001) {
                    qCWarning(logCategory()) << "BaselineShift is different";
                    fullySupported = false;
                }
            }
            formats.push_back(format);
        }
    }
    if (formats.empty()) {
        qCWarning(logCategory()) << "Char's formats not found";
        fullySupported = false;
    }

    // The text, block by block, in the pieces where style runs and blocks
    // end. Text past the last style run keeps the plain format; text past
    // the last block is not inserted.
    if (!blocks.empty() && !formats.empty()) {
        // With 9 characters, blocks of 6 and 4 and style runs of 3 and 7, the pieces are 0 to 3 in
        // the first format, 3 to 6 in the second, then 6 to 9 in the second again. The separator
        // that ends a block's text makes the cursor open the next block, and the next pass gives
        // that one its format.
        QTextCursor cursor(data.document);
        const int64_t size = text.size();
        constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
        size_t r = 0;
        int64_t styleEnd = styleLengths.empty() ? kNoEnd : styleLengths[0];
        int64_t blockEnd = 0, p = 0;
        for (size_t b = 0; b < blocks.size() && p < size; ++b) {
            QTextBlockFormat block = blocks[b];
            // The leading is the distance between baselines: a fixed line
            // height (a single-height type would ignore it).
            if (leading > 0.0001)
                block.setLineHeight(leading, QTextBlockFormat::FixedHeight);
            cursor.setBlockFormat(block);
            if (r < formats.size())
                cursor.setBlockCharFormat(formats[r]);
            // Cuts the last block at the end of the text, since its run also counts the final line
            // end that the caller removed.
            blockEnd = std::min(size, blockEnd + blockLengths[b]);
            while (p < blockEnd) {
                // Runs that end here (or hold nothing) are behind the text.
                while (styleEnd <= p) {
                    // Several runs may be passed at once: with lengths 3, 0 and 4 at position 3,
                    // this steps over the first and the empty second to the third, which ends at
                    // 7. After the last run the end is set beyond reach, so the loop stops.
                    ++r;
                    styleEnd = r < styleLengths.size() ? styleEnd + styleLengths[r] : kNoEnd;
                }
                // Both ends lie past p here, so each piece holds at least one character and the
                // loop advances.
                const int64_t e = std::min(styleEnd, blockEnd);
                const QTextCharFormat format = r < formats.size() ? formats[r] : QTextCharFormat();
                cursor.insertText(text.mid(int(p), int(e - p)), format);
                // The tallest font among the pieces of the first block sets the baseline, not just
                // the first piece's.
                if (b == 0)
                    result.firstLineOffset =
                        std::max(result.firstLineOffset, textrFirstLine(format.font(), &data.paintDevice, paragraph));
                p = e;
            }
        }
    } else {
        // No text was inserted, so there is no run to measure and the default font stands in.
        result.firstLineOffset = textrFirstLine(data.document->defaultFont(), &data.paintDevice, paragraph);
    }
    // A fixed line height moves point text's first line within its line
    // (the layout puts the baseline at four fifths of the height): the
    // first baseline lies that much lower.
    if (!paragraph)
        result.firstLineOffset = std::max(0.0, result.firstLineOffset + PsdFirstLineShift(*data.document));
    return result;
}

// False has two meanings. Up to the aborted formats it means that no layer was added. At the end
// it means that the text layer was added, but hidden and with a marked name, because some feature
// could not be reproduced.
bool PsdFileStruct::CreateTextLayer(DocumentData& document, PsdLayerRecord& record, std::vector<uint32_t>& active,
                                    uint32_t parentId)
{
    const ContainerNode& tree = *record.textTree;
    if (tree.IsEmpty())
        return false;
    // Fonts and layouts need the GUI application; without one the layer
    // is its pixels.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return false;
    QString text = tree.ContainerByPath("TxLr/EngineData/EngineDict/Editor")->Data("Text")->StringValue(0);
    // One line end is removed here while the run lengths still count it; ReadTextFormats relies on
    // that to recognise the last block. A text that was nothing but a line end becomes empty and
    // makes no layer.
    if (text.endsWith(QChar(0x0D)) || text.endsWith(QChar(0x0A)))
        text.chop(1);
    if (text.isEmpty()) {
        qCWarning(logCategory()) << "Text not found";
        return false;
    }

    bool fully = true;
    TextLayer::sDataHolder::ptr_t holder(new TextLayer::sDataHolder);
    TextLayer::sDataHolder& data = *holder;
    // Off while the text is built, so that loading leaves no undo steps; it is turned on again
    // once the formats are in.
    data.document->setUndoRedoEnabled(false);

    // A missing orientation counts as horizontal. Any other orientation is still read as
    // horizontal text, but the layer is marked as not fully supported.
    if (const DataNode::ptr orientation = tree.ContainerByPath("TxLr/Ornt")->Data("Ornt");
        textrPresent(*orientation) && !KeyEquals(orientation->ByteArrayValue(0), "Hrzn")) {
        qCWarning(logCategory()) << "Orient != Horizontal";
        fully = false;
    }
    // Must come before ReadTextFormats, which chooses the default font's style strategy by
    // `antialias`. The descriptor's method further down may replace the kind of smoothing but
    // never this switch.
    if (const DataNode::ptr aa = tree.ContainerByPath("TxLr/EngineData/EngineDict")->Data("AntiAlias");
        textrPresent(*aa)) {
        data.antialias = aa->Value(0).toUInt() != 0;
        data.smoothing = PsdTextSmoothingOfNumber(aa->Value(0).toInt());
    }
    // The descriptor's method names the kind of smoothing too.
    if (const DataNode::ptr method = tree.ContainerByPath("TxLr/AntA")->Data("Annt"); textrPresent(*method)) {
        TextLayer::sDataHolder::Smoothing smoothing = data.smoothing;
        if (PsdTextSmoothingOfKey(method->ByteArrayValue(0), smoothing))
            data.smoothing = smoothing;
    }

    // Stands as the text's position when the tree has neither a box, a point nor a transform.
    DPoint frameOrigin(record.bounds.left, record.bounds.top);
    const ContainerNode::ptr frame =
        tree.ContainerByPath("TxLr/EngineData/EngineDict/Rendered/Shapes/Children/[0]/Cookie/Photoshop");
    const DataNode::ptr box = frame->Data("BoxBounds");
    const DataNode::ptr point = frame->Data("PointBase");
    if (textrPresent(*frame) && textrPresent(*box)) {
        frameOrigin = DPoint(textrNumber(box->Value(0), 1e9), textrNumber(box->Value(1), 1e9));
        data.frameWidth = std::max(0.0, textrNumber(box->Value(2), TextLayer::kMaxTextSide));
        data.frameHeight = std::max(0.0, textrNumber(box->Value(3), TextLayer::kMaxTextSide));
    } else if (textrPresent(*frame) && textrPresent(*point)) {
        frameOrigin = DPoint(record.bounds.left + textrNumber(point->Value(0), 1e9),
                             record.bounds.top + textrNumber(point->Value(1), 1e9));
    } else {
        qCWarning(logCategory()) << "BoxBounds or PointBase not found";
        fully = false;
    }
    // Sets the wrapping width before any text goes in; point text keeps the document's own width
    // and breaks only at its separators.
    if (data.HasFrame())
        data.document->setTextWidth(data.frameWidth);
    const auto usable = [](double dpi) { return dpi > 0 && std::isfinite(dpi) ? dpi : 72.0; };
    data.SetDPI(usable(resolutionX), usable(resolutionY));

    const PsdTextFormatResult formats = ReadTextFormats(tree, text, data, usable(resolutionY), fully);
    if (formats.aborted)
        return false;

    // Placement: the transformed text box's top-left is the frame position.
    DPoint position = frameOrigin;
    if (const DataNode::ptr transform = tree.Data("Transform"); textrPresent(*transform)) {
        double t[6];
        bool finite = true;
        for (int i = 0; i < 6; ++i) {
            t[i] = transform->Value(i).toDouble();
            finite = finite && std::isfinite(t[i]);
        }
        // The comparisons also turn a NaN size into 0, and the upper limit keeps the corner
        // arithmetic below in range.
        const QSizeF unwarped = data.UnwarpedSize();
        const double w = unwarped.width() > 0 ? std::min(unwarped.width(), TextLayer::kMaxTextSide) : 0;
        const double h = unwarped.height() > 0 ? std::min(unwarped.height(), TextLayer::kMaxTextSide) : 0;
        const bool paragraph = data.HasFrame();
        // Distance from the left of the text box to the transform's origin. Point text is anchored
        // by its alignment: for a width of 100 that is 100 when right-aligned, 50 when centred and
        // 0 otherwise. Framed text is anchored at its left.
        const double dx = paragraph                         ? 0
                          : formats.firstJustification == 1 ? w
                          : formats.firstJustification == 2 ? w / 2
                                                            : 0;
        // The origin lies on the first baseline, so the box reaches from s above it to h - s
        // below.
        const double s = formats.firstBaselineShift + formats.firstLineOffset;
        const double l1 = std::hypot(t[0], t[1]);
        const double det = t[0] * t[3] - t[1] * t[2];
        // The comparisons are negated so that a NaN counts as degenerate. Past this test l1 and
        // the length of the second axis are above zero, which the divisions below need.
        if (!finite || !(l1 > 1e-9) || !(std::fabs(det) > 1e-12)) {
            // A transform that maps the text onto a line or a point: the
            // text stands untransformed at the translation.
            qCWarning(logCategory()) << "Degenerate text transform";
            fully = false;
            if (finite && std::fabs(t[4]) < 1e9 && std::fabs(t[5]) < 1e9)
                position = DPoint(t[4] - dx, t[5] - s);
        } else {
            // All four corners are mapped, as rotation or a negative scale can make any of them
            // the leftmost or topmost. Unrotated and right-aligned, with w 100, h 20, s 15 and a
            // translation of (200, 300), the corners span -100 to 0 and -15 to 5, which puts the
            // position at (100, 285).
            double minX = 0, minY = 0;
            bool first = true;
            for (const double x : {-dx, w - dx})
                for (const double y : {-s, h - s}) {
                    const double mx = t[0] * x + t[2] * y, my = t[1] * x + t[3] * y;
                    minX = first ? mx : std::min(minX, mx);
                    minY = first ? my : std::min(minY, my);
                    first = false;
                }
            position = DPoint(t[4] + minX, t[5] + minY);
            LayerXForm::Params& params = data.params;
            // The arctangent covers only a half turn, so the rest is carried by negative scales: a
            // turn of 180 degrees gives an angle of 0 with both scales at -1. A t[0] of zero
            // divides to an infinity and gives 90 degrees either way.
            params.angle = float(std::atan(t[1] / t[0]) * 57.29577951308232);
            params.scaleX = t[0] < 0 ? -l1 : l1;
            // The determinant is the area of the mapped unit square; divided by the length of its
            // base it gives the height at right angles to the base, so the slant does not count as
            // scale.
            params.scaleY = std::fabs(det) / l1 * (t[3] < 0 ? -1 : 1);
            const double l3 = std::hypot(t[2], t[3]);
            const double l2 = std::hypot(t[2] - t[0], t[3] - t[1]);
            const double d = std::hypot(t[0] + t[2], t[1] + t[3]);
            params.shearX = 0;
            // l2 and d are the diagonals of the mapped unit square. They are equal only when its
            // sides stand at right angles, and then there is no shear.
            if (std::fabs(d - l2) > 0.00001) {
                // The law of cosines gives the cosine of the angle between the two axes, and the
                // shear is that angle's cotangent. For the matrix 1, 0, 1, 1 the cosine is 0.7071
                // and the shear 1. The clamp keeps the square root above zero.
                const double c = std::clamp((l1 * l1 + l3 * l3 - l2 * l2) / (2 * l1 * l3), -0.999999, 0.999999);
                params.shearX = c / std::sqrt(1 - c * c);
            }
            params.shearY = 0;
        }
    }

    if (const ContainerNode::ptr warp = tree.Container("warp"); textrPresent(*warp)) {
        const int style = PsdWarpStyleFromKey(warp->Container("warpStyle")->Data("warpStyle")->ByteArrayValue(0));
        data.warp.style = style;
        // The three values are kept whatever the style, as a save writes
        // them (a warp of none keeps its bend of 0, not the default 50).
        const auto percent = [&](const char* key, int32_t& target) {
            // An absent key leaves the holder's default in place; a value given is held within 100
            // either way and rounded, so 12.5 is stored as 13.
            if (const DataNode::ptr v = warp->Data(key); textrPresent(*v))
                target = int32_t(textrRoundHalfAway(textrNumber(v->Value(0), 100.0)));
        };
        percent("warpValue", data.warp.bend);
        percent("warpPerspective", data.warp.horizontalDistortion);
        percent("warpPerspectiveOther", data.warp.verticalDistortion);
        data.warp.orientation =
            KeyEquals(warp->Container("warpRotate")->Data("Ornt")->ByteArrayValue(0), "Vrtc") ? 1 : 0;
    }

    // The shared pointer owns the layer; the plain one only gives access to the text layer's own
    // methods and stays valid as long as the other lives.
    TextLayer* textLayer = new TextLayer();
    Layer::ptr_t layer(textLayer);
    textLayer->SetName(fully ? record.name : QStringLiteral("\u26A0 ") + record.name);
    textLayer->SetFlags(record.flagWord);
    textLayer->SetLocks(record.lockWord);
    applyCommonSettings(*textLayer, record, document.Channels(), true, true);

    data.document->setUndoRedoEnabled(true);
    data.origin = position;
    DPoint at = position;
    // The origin keeps the unwarped position, while the layer itself is placed at the corner of
    // the warped outline. The warp bounds are updated first, before the warped origin is asked
    // for.
    if (data.warp.IsActive()) {
        data.UpdateWarpBounds();
        at = data.GetWarpedOrigin();
    }
    if (std::isfinite(at.x) && std::isfinite(at.y))
        textLayer->SetPosition(at.x, at.y);
    // A document of a non-standard element type gets its text drawn in 8 bits.
    const int type = DataStorage::isStandardElementType(document.ColorType()) ? document.ColorType()
                                                                                 : DataStorage::ElementType::UInt8;
    const DataStorage::ChannelSet channels((document.Channels().bits() & 0x1FFEu) | 0x2000u);
    // The plane is created empty and the text is rendered before the layer receives the holder, so
    // the layer gets its data with the pixels in place.
    data.plane = DataStorage::PixelPlane::ptr_t(new DataStorage::PixelPlane(channels, type, ISize(), document.Profile()));
    data.RenderLoaded(ISize(int(width), int(height)));
    textLayer->SetData(holder);
    if (!fully)
        textLayer->SetVisible(false);
    keepRecordBlocks(*textLayer, record, false);

    const uint32_t id = document.AddLayer(layer, parentId, 0, 1);
    // A layer that was hidden as not fully supported is not noted as active.
    if (fully)
        noteActive(record, id, active);
    return fully;
}

} // namespace Pelor::Document::FileFormat
