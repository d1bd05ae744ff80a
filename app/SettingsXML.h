#pragma once

// Settings kept in an XML document, in a file or in a byte array: an in-memory
// store that loads its keys when created and writes them back as one document
// when synchronised or destroyed. The document's root is "Pelor"; "group"
// elements carry the key components (attribute "name"); each value is one
// attribute of an "item" element, named after the key's last component, whose
// text is the value text below. "array"/"aitem" elements are read, never
// written. A key ending in the nil marker "@{nil}@" stands for an empty group.
//
// Value text: numbers, truth values and strings are stored bare; rectangles,
// sizes, points, the host's enumerated and unit-float values, invalid values
// and other built-in types carry a leading "@" and a type word ("@Rect(1 2 3
// 4)", "@Variant(<Base64 of the QDataStream form>)"); a string beginning with
// "@" gets one more "@".

#include "app/Settings.h"

#include <QByteArray>
#include <QColor>
#include <QPair>
#include <QString>
#include <QVariant>

// The host's descriptor values: (enumeration type code, value code) and
// (unit code, value); codes are four printable characters, the first in the
// most significant byte. Registered as meta types under these names.
using AdobeEnumerated = QPair<quint32, quint32>;
using AdobeUntF = QPair<quint32, double>;

namespace Pelor {

class SettingsXML : public SettingsMap {
public:
    // The key component of an empty group.
    static const QString nilMarker;

    // A store bound to a file; with loadNow the file is read at once.
    SettingsXML(const QString& fileName, bool loadNow);
    // A store over a byte array that must outlive it.
    SettingsXML(QByteArray* data, bool loadNow);
    // Writes the document when anything changed.
    ~SettingsXML() override;

    // Reads the document; true when it was read completely. Keys read before
    // an error stay; a document Qt's XML reader could not take in time
    // (XmlReaderBound.h) is refused before it is parsed. Run by the
    // constructors.
    bool load();
    // Writes the document when anything changed since the last load or sync,
    // through a temporary file that replaces the old one only when complete.
    void sync() override;
    // 0, or 1 after the last load or sync failed.
    int status() const override { return m_status; }

    // The text of this thread's last failed parse (empty after a success).
    static QString lastXmlError();

private:
    bool parse(QIODevice& device);
    QByteArray document() const;
    // The file's name as messages show it (VisibleText.h), or the address
    // of the data read from memory.
    QString sourceName() const;

    int m_status = 0;
    QString m_fileName;
    QByteArray* m_data = nullptr;
};

QString variantToText(const QVariant& value);
QVariant textToVariant(const QString& text);
// "RGB(r/g/b)" with the components as fractions, five decimals; no alpha.
QString colorToString(const QColor& color);
// Reads "RGB(r/g/b)" (fractions) or "#rrggbb"; anything else gives white.
QColor colorFromString(const QString& text);

// Registers AdobeEnumerated and AdobeUntF under their names (once).
void registerAdobeMetaTypes();

namespace Detail {
// Whether every character of the text may appear in an XML 1.0 document.
bool isXmlText(const QString& text);
} // namespace Detail

} // namespace Pelor
