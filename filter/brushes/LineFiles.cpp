/*
 * Converts line segments between image pixels and fractions of the image size, and moves them to
 * and from XML. loadLines and saveLines handle the file, its errors and the all-or-nothing result;
 * readLines and writeLines work on any device, with readPortion and group doing one portion and
 * one segment. Errors found in the content are raised on the XML reader itself, so a single
 * hasError test covers them together with syntax errors.
 */
#include "filter/brushes/LineFiles.h"

#include "app/CountWords.h"
#include "app/Locations.h"
#include "app/PelorApplication.h"
#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "app/SaveFileCommit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QSaveFile>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace Pelor {

namespace {

// Stored coordinates are fractions of the image size: a value beyond this
// is no line anyone drew, only a damaged or hostile file. The bound itself
// reads: a value just under it is written with six digits as the bound. Lines drawn past
// the image edge are read back as written, so that a segment keeps its
// direction; the styles bound them to the picture where they follow them.
constexpr float kAbsurd = 1.0e6f;

// On a 400 x 200 image the line from (100, 50) to (200, 100) becomes "(0.25;0.25;0.5;0.5)". Both
// sides of the size must be above 0, which saveLines checks before it writes.
QString group(const OutlineLine& s, ISize size)
{
    const float w = float(size.w), h = float(size.h);
    return QStringLiteral("(%1;%2;%3;%4)")
        .arg(QString::number(double(s.x1 / w), 'g', 6), QString::number(double(s.y1 / h), 'g', 6),
             QString::number(double(s.x2 / w), 'g', 6), QString::number(double(s.y2 / h), 'g', 6));
}

// One portion's "values": every group of four fields becomes a segment.
bool readPortion(QXmlStreamReader& xml, ISize size, OutlineList& list)
{
    // A run of parentheses is one separator, so ")(" between two groups leaves no empty piece.
    static const QRegularExpression parentheses(QStringLiteral("[()]+"));
    const QString values = xml.attributes().value(QStringLiteral("values")).toString();
    const QLocale c = QLocale::c();
    for (const QString& piece : values.split(parentheses, Qt::SkipEmptyParts)) {
        const QStringList fields = piece.split(QLatin1Char(';'), Qt::KeepEmptyParts);
        // A piece without exactly four fields, such as blanks between groups, is passed over
        // without an error.
        if (fields.size() != 4)
            continue;
        float f[4];
        for (int k = 0; k < 4; ++k) {
            bool ok = false;
            const float v = c.toFloat(fields[k].trimmed(), &ok);
            if (ok && !(std::isfinite(v) && std::fabs(v) <= kAbsurd)) {
                xml.raiseError(QStringLiteral("A line coordinate is out of range: %1").arg(fields[k]));
                return false;
            }
            // A field that does not parse counts as 0: on a 200 x 100 image "(0.5;;1;1)" gives the
            // line from (100, 0) to (200, 100).
            f[k] = ok ? v : 0.0f;
        }
        // Tested before the append, and against the whole list, so segments the caller already had
        // count towards the limit too.
        if (list.size() >= kMaxLineSegments) {
            xml.raiseError(
                QStringLiteral("The file holds more than %1.").arg(countOf(kMaxLineSegments, "line", "lines")));
            return false;
        }
        list.push_back(OutlineLine{f[0] * float(size.w), f[1] * float(size.h), f[2] * float(size.w),
                                   f[3] * float(size.h)});
    }
    // A portion holds no elements: reading its text fails on one.
    xml.readElementText();
    return !xml.hasError();
}

} // namespace

bool writeLines(QXmlStreamWriter& xml, QIODevice& device, ISize size, const OutlineList& lines)
{
    xml.setDevice(&device);
    xml.writeStartDocument();
    xml.writeDTD(QStringLiteral("<!DOCTYPE outlines>"));
    xml.writeStartElement(QStringLiteral("outlines"));
    xml.writeStartElement(QStringLiteral("portion"));
    QString buffer;
    for (int i = 0; i < lines.size(); ++i) {
        buffer += group(lines[i], size);
        // The test comes after the append and skips index 0, so the first flush happens at index
        // 100 with 101 segments and the next at index 200 with 100.
        if (i > 0 && i % 100 == 0) {
            xml.writeAttribute(QStringLiteral("values"), buffer);
            xml.writeEndElement();
            xml.writeStartElement(QStringLiteral("portion"));
            buffer.clear();
        }
    }
    if (!buffer.isEmpty()) {
        xml.writeAttribute(QStringLiteral("values"), buffer);
        xml.writeEndElement();
    }
    // Closes "outlines" if the last portion was closed above. After exactly 101 or 201 segments
    // the buffer is empty and a new portion is still open; then this closes that portion, and
    // writeEndDocument closes the root.
    xml.writeEndElement();
    xml.writeEndDocument();
    return !xml.hasError();
}

bool readLines(QXmlStreamReader& xml, QIODevice& device, ISize size, OutlineList& list)
{
    // The whole file, counted before Qt's reader takes it.
    const QByteArray bytes = device.readAll();
    xml.clear();
    xml.addData(bytes);
    const QString bound = xmlReaderBoundCause(bytes);
    if (!bound.isEmpty()) {
        // Raised after clear(), which would otherwise wipe the error along with the reader's old
        // state.
        xml.raiseError(QStringLiteral("The file is not read: %1.").arg(bound));
        return false;
    }
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isDTD()) {
            if (xml.dtdName() != QLatin1String("outlines")) {
                xml.raiseError(QStringLiteral("The file is not an 'outlines' file."));
                break;
            }
        } else if (xml.isStartElement()) {
            // Stepping on without skipping leads into the root's children; an unknown element is
            // skipped below with all it contains.
            if (xml.name() == QLatin1String("outlines"))
                continue;
            if (xml.name() == QLatin1String("portion")) {
                if (!readPortion(xml, size, list))
                    break;
            } else {
                xml.skipCurrentElement();
            }
        }
    }
    return !xml.hasError();
}

bool loadLines(const QString& path, ISize size, OutlineList& out, QString* reason)
{
    // Refused without filling reason; the coordinates could not be scaled by an empty size.
    if (size.w <= 0 || size.h <= 0 || path.isEmpty())
        return false;
    QFile file(path);
    // As bytes: the parser takes every line end itself, and a text-mode read,
    // which drops each byte 13, breaks a UTF-16 document.
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning("Error opening for read '%s': %s\n", qUtf8Printable(visibleText(path)),
                 qUtf8Printable(file.errorString()));
        if (reason)
            *reason = file.errorString();
        return false;
    }
    // readLines appends as it goes and may fail halfway, so it fills a local list that is swapped
    // in only after success.
    OutlineList lines;
    QXmlStreamReader xml;
    if (!readLines(xml, file, size, lines)) {
        const QString why = QStringLiteral("%1 (line %2, column %3)")
                                .arg(xml.errorString())
                                .arg(xml.lineNumber())
                                .arg(xml.columnNumber());
        qWarning("Error reading '%s': %s\n", qUtf8Printable(visibleText(path)), qUtf8Printable(visibleText(why)));
        if (reason)
            *reason = why;
        return false;
    }
    out.swap(lines);
    return true;
}

bool saveLines(const QString& path, ISize size, const OutlineList& lines)
{
    if (size.w <= 0 || size.h <= 0 || path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        qWarning("Error opening for write '%s': %s\n", qUtf8Printable(visibleText(path)),
                 qUtf8Printable(file.errorString()));
        return false;
    }
    QXmlStreamWriter xml;
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(4);
    // The commit is tried only if the XML was written without error. Otherwise cancelWriting
    // discards the temporary data and the old file stays.
    if (!writeLines(xml, file, size, lines) || !commitWhole(file)) {
        qWarning("Error writing '%s': %s\n", qUtf8Printable(visibleText(path)), qUtf8Printable(file.errorString()));
        file.cancelWriting();
        return false;
    }
    return true;
}

QString linesFolder()
{
    QString path;
    // The cast gives null under another application class, as in a small test program; the user
    // data folder then serves.
    if (auto* app = qobject_cast<PelorApplication*>(QCoreApplication::instance()))
        path = app->settingsGroup(QString()).value(QStringLiteral("outlinesFilePath")).toString();
    if (path.isEmpty())
        path = Locations::writable(Locations::UserData);
    // The setting may name a file instead of a folder; its containing folder is used then.
    const QFileInfo info(path);
    if (info.isFile())
        return info.dir().canonicalPath();
    return path;
}

} // namespace Pelor
