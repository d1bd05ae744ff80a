// The converter's arguments, usage line and help.

#include "tools/convert/CommandLine.h"

#include "app/VisibleText.h"
#include "fileformat/FileFormatManager.h"
#include "tools/convert/ConvertFormats.h"

#include <memory>

namespace Pelor::Tools::Convert {

namespace {

const QString kOption = QStringLiteral("--save-option");

// The words after the indent, wrapped before the 79th column, the lines
// after the first after their own indent.
QString wrapped(const QString& indent, const QStringList& words, const QString& next = QString())
{
    const QString& following = next.isEmpty() ? indent : next;
    QString text, line = indent;
    int start = int(indent.size());
    for (const QString& word : words) {
        if (line.size() > start && line.size() + 1 + word.size() > 78) {
            text += line + QLatin1Char('\n');
            line = following;
            start = int(following.size());
        }
        if (line.size() > start)
            line += QLatin1Char(' ');
        line += word;
    }
    return text + line + QLatin1Char('\n');
}

} // namespace

bool parseArguments(const QStringList& args, QStringList& files, SaveOptions& options, QString& message)
{
    bool optionsEnd = false;
    for (int i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        if (optionsEnd || !arg.startsWith(QLatin1String("--"))) {
            files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnd = true;
            continue;
        }
        QString value;
        if (arg == kOption) {
            if (i + 1 >= args.size()) {
                message = QStringLiteral("--save-option needs GROUP/KEY=VALUE after it");
                return false;
            }
            value = args[++i];
        } else if (arg.startsWith(kOption + QLatin1Char('='))) {
            value = arg.mid(kOption.size() + 1);
        } else {
            message = QStringLiteral("unknown option %1").arg(visibleText(arg));
            return false;
        }
        SaveOption option;
        if (!parseSaveOption(value, option, message))
            return false;
        options.push_back(option);
    }
    return true;
}

QString usageText()
{
    return QStringLiteral("usage: canvora-convert [--save-option GROUP/KEY=VALUE]... IN OUT\n");
}

QString helpText()
{
    QString text = usageText();
    text += QStringLiteral("\nOpens IN and saves it as OUT, each through the format its extension names.\n");
    text += wrapped(QString(), QStringList{QStringLiteral("Formats by extension, to open:")} + convertibleExtensions());
    text += wrapped(QString(), QStringList{QStringLiteral("To save:")} + writableExtensions());
    text += QLatin1Char('\n');
    text += wrapped(QString(),
                    QStringLiteral("--save-option GROUP/KEY=VALUE, which may be given again and again, sets one "
                                   "of the save options of OUT's format by the name its settings store it under; "
                                   "the value is read by the rules a stored setting is read by (a value outside "
                                   "a key's range is taken as those rules take it, and a note says so), and an "
                                   "option the format does not take is refused. The options of each format, "
                                   "with their defaults:")
                        .split(QLatin1Char(' ')));
    for (const std::unique_ptr<Document::FileFormat::FileFormatBase>& format : convertibleFormats()) {
        if (!(format->Capabilities() & Document::FileFormat::Save))
            continue;
        QStringList names;
        for (const QString& extension : Document::FileFormat::extensionsOfFilter(format->FilterText()))
            names << QStringLiteral("*.") + extension;
        QStringList words{names.join(QStringLiteral(", ")) + QLatin1Char(':')};
        for (const SaveOptionKey& key : saveOptionKeys(*format))
            words << key.key + QLatin1Char('=') + saveOptionText(key.defaultValue);
        if (words.size() == 1)
            words << QStringLiteral("none");
        text += wrapped(QStringLiteral("  "), words, QStringLiteral("      "));
    }
    text += QLatin1Char('\n');
    text += wrapped(
        QString(),
        QStringLiteral(
            "The Used... keys keep (true) or drop (false) the alpha, the colour profile or the metadata. "
            "Tiff/Compression: 1 none, 5 LZW, 7 JPEG (8-bit pictures without alpha; others are written "
            "uncompressed), 8 deflate, 32773 PackBits; Tiff/Planar: 1 chunky, 2 planar; Tiff/Format: 18761 "
            "little-endian, 19789 big-endian; Tiff/Quality, Jpeg/Quality, Webp/Quality: 0 to 100; "
            "Webp/Lostless: lossless WebP; PNG/Compression: the deflate level, 0 to 9; PNG/Interlaced: Adam7; "
            "PNG/Resolution: a pHYs chunk; BMP/Compress: run-length rows (8-bit grey pictures); TGA/Compress: "
            "run-length packets; BMP/Flipped, TGA/Flipped: rows stored from the top; TGA/Packed: 16-bit "
            "pixels. For example: canvora-convert --save-option Tiff/Compression=5 --save-option "
            "Tiff/Planar=2 in.png out.tif")
            .split(QLatin1Char(' ')));
    return text;
}

} // namespace Pelor::Tools::Convert
