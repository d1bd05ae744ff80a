/*
 * Loads an XML document into the key map inherited from SettingsMap and writes that map back as
 * one document. load() hands the file or byte array to parse(), which keeps a stack of open
 * elements, builds each full key from their prefixes and stores the values with setValue(). sync()
 * does the reverse: document() walks the map and opens and closes groups as the keys change. The
 * two meet in the modified flag, which decides whether sync() writes, and in m_status, which holds
 * the outcome of whichever ran last.
 */
#include "app/SettingsXML.h"

#include "app/KernelUtils.h"
#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "app/SaveFileCommit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QVector>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace Pelor {

namespace {

// Set by a failed parse() and cleared by a successful one; each thread sees only its own text.
thread_local QString t_lastXmlError;

// Deeper documents are refused rather than walked.
constexpr int kMaxElementDepth = 256;

// Other covers the root and unknown elements, which are walked through without adding anything to
// the key.
enum Kind { Group, Item, Array, AItem, Other };

Kind classify(QStringRef name)
{
    if (name.compare(QLatin1String("group"), Qt::CaseInsensitive) == 0)
        return Group;
    if (name.compare(QLatin1String("item"), Qt::CaseInsensitive) == 0)
        return Item;
    if (name.compare(QLatin1String("array"), Qt::CaseInsensitive) == 0)
        return Array;
    if (name.compare(QLatin1String("aitem"), Qt::CaseInsensitive) == 0)
        return AItem;
    return Other;
}

// A name the reader gets back as an ordinary attribute: a letter or "_",
// then letters, digits, ".", "-" or "_" (no ":", not "xmlns").
bool isAttributeName(const QString& s)
{
    if (s.isEmpty() || s == QLatin1String("xmlns"))
        return false;
    for (int i = 0; i < s.size(); ++i) {
        const QChar c = s.at(i);
        if (c.isLetter() || c == QLatin1Char('_'))
            continue;
        if (i > 0 && (c.isDigit() || c == QLatin1Char('.') || c == QLatin1Char('-')))
            continue;
        return false;
    }
    return true;
}

} // namespace

const QString SettingsXML::nilMarker = QStringLiteral("@{nil}@");

QString SettingsXML::lastXmlError()
{
    return t_lastXmlError;
}

SettingsXML::SettingsXML(const QString& fileName, bool loadNow)
    : m_fileName(fileName)
{
    // Without loadNow nothing is read and status() stays 0.
    if (loadNow)
        load();
}

SettingsXML::SettingsXML(QByteArray* data, bool loadNow)
    : m_data(data)
{
    if (loadNow)
        load();
}

SettingsXML::~SettingsXML()
{
    // A failure here can only be logged. With a byte array, this is the last moment the array is
    // written, so it must still exist.
    sync();
}

QString SettingsXML::sourceName() const
{
    return m_data ? QString::number(quintptr(m_data)) : visibleText(m_fileName);
}

bool SettingsXML::load()
{
    // Assume failure first, so that a source that cannot be opened leaves the status at 1 without
    // parse() having run.
    m_status = 1;
    bool parsed = false;
    if (m_data) {
        QBuffer buffer(m_data);
        if (buffer.open(QIODevice::ReadOnly))
            parsed = parse(buffer);
    } else {
        QFile file(m_fileName);
        if (file.open(QIODevice::ReadOnly) && file.isReadable())
            parsed = parse(file);
    }
    if (parsed)
        m_status = 0;
    else if (!t_lastXmlError.isEmpty())
        qCWarning(logCategory()).noquote()
            << QStringLiteral("SettingsXML::load(%1): %2").arg(sourceName(), t_lastXmlError);
    // What was just read needs no writing back; without this, a sync() right after loading could
    // rewrite an unchanged document.
    modified = false;
    return m_status == 0;
}

bool SettingsXML::parse(QIODevice& device)
{
    // One open element. hasContent stays false for a group until an item or an empty group is
    // closed somewhere inside it.
    struct Entry {
        Kind kind;
        QString name;
        bool hasContent;
        QString prefix; // the key prefix inside this element
    };
    // The whole document, counted before Qt's reader takes it: one it could
    // not take in time is refused as a document that does not read.
    const QByteArray bytes = device.readAll();
    QXmlStreamReader r(bytes);
    // An error raised before the first token keeps the loop below from running, and the refusal is
    // reported like a syntax error.
    const QString bound = xmlReaderBoundCause(bytes);
    if (!bound.isEmpty())
        r.raiseError(bound);
    QVector<Entry> stack;
    // Array items still owed by the last array: size="3" sets 3, each item takes one away, and
    // another array is refused until the count is back at 0.
    int expected = 0;
    auto prefix = [&] { return stack.isEmpty() ? QString() : stack.last().prefix; };
    // Marks every open element but the innermost, which is the one being closed when this is
    // called.
    auto markOthers = [&] {
        for (int i = 0; i + 1 < stack.size(); ++i)
            stack[i].hasContent = true;
    };

    while (!r.atEnd() && !r.hasError()) {
        const QXmlStreamReader::TokenType token = r.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Up to 256 elements may be open at once; the start of a 257th ends the parse.
            if (stack.size() >= kMaxElementDepth) {
                r.raiseError(QStringLiteral("Elements nested too deeply"));
                break;
            }
            const Kind kind = classify(r.name());
            const QXmlStreamAttributes a = r.attributes();
            const QString outer = prefix();
            // The element passes its parent's prefix on unchanged, and leaves before the attribute
            // check because the root has no attributes.
            if (kind == Other) {
                stack.append({Other, r.name().toString(), false, outer});
                continue;
            }
            if (a.isEmpty()) {
                r.raiseError(QStringLiteral("Expectied Attributes"));
                break;
            }
            switch (kind) {
            case Group: {
                const QString name = a.value(QLatin1String("name")).toString();
                // The entry is still pushed after the error; the loop condition then ends the
                // parse.
                if (name.isEmpty())
                    r.raiseError(QStringLiteral("Expectied Group Name"));
                stack.append({Group, name, false, outer + name + QLatin1Char('/')});
                break;
            }
            case Item:
                // Only the first attribute counts: an item with Smooth="1" inside the group
                // "GradientData" sets the key "GradientData/Smooth".
                setValue(outer + a.at(0).name().toString(), textToVariant(a.at(0).value().toString()));
                stack.append({Item, r.name().toString(), false, outer});
                break;
            case Array: {
                const QString name = a.value(QLatin1String("name")).toString();
                if (name.isEmpty()) {
                    r.raiseError(QStringLiteral("Expectied Array Name"));
                } else {
                    bool ok = false;
                    int size = a.value(QLatin1String("size")).toInt(&ok, 10);
                    if (!ok)
                        size = 0;
                    // A size that is absent or not a number has become 0 and is refused here too.
                    if (size <= 0 || expected > 0)
                        r.raiseError(QStringLiteral("Invalid Array Size"));
                    else
                        expected = size;
                }
                stack.append({Array, name, false, outer + name + QLatin1Char('/')});
                break;
            }
            case AItem: {
                if (a.size() != 2 || expected <= 0) {
                    r.raiseError(QStringLiteral("Invalid Array item"));
                } else {
                    // The index and the value, in either order.
                    const int value = a.at(1).name() == QLatin1String("idx") ? 0 : 1;
                    // Inside the array "Stops", an element with idx="2" and Color="x" sets
                    // "Stops/2/Color". The index goes into the key as text, without conversion.
                    setValue(outer + a.value(QLatin1String("idx")).toString() + QLatin1Char('/') +
                                 a.at(value).name().toString(),
                             textToVariant(a.at(value).value().toString()));
                    --expected;
                }
                stack.append({AItem, r.name().toString(), false, outer});
                break;
            }
            case Other:
                break;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (stack.isEmpty())
                continue;
            // A reference into the stack, so the entry may be removed only after its last use
            // below.
            const Entry& top = stack.last();
            // An empty group "b" inside "a" is kept as the key "a/b/@{nil}@". Marking the outer
            // elements as filled keeps "a" from getting a marker of its own when it closes.
            if (top.kind == Group && !top.hasContent) {
                setValue(top.prefix + nilMarker, QString(QLatin1String("")));
                markOthers();
            } else if (top.kind == Item && stack.size() >= 2 && stack[stack.size() - 2].kind == Group) {
                markOthers();
            }
            stack.removeLast();
        }
    }
    // Keys set before the error are not taken back; only the result and the error text tell that
    // the document is incomplete.
    if (r.hasError()) {
        t_lastXmlError = QStringLiteral("Error[%1]: %2 (L: %3, C: %4)")
                             .arg(int(r.error()))
                             .arg(r.errorString())
                             .arg(r.lineNumber())
                             .arg(r.columnNumber());
        return false;
    }
    t_lastXmlError.clear();
    return true;
}

// Neighbouring keys share the groups they have in common. After "a/b/x", the key "a/c/y" closes
// the item "x" and the group "b", keeps "a" open, then opens "c" and the item "y".
QByteArray SettingsXML::document() const
{
    // An element still open in the output; the flag tells an item from a group of the same name.
    struct Open {
        QString name;
        bool item;
    };
    QByteArray bytes;
    QXmlStreamWriter w(&bytes);
    w.setAutoFormatting(true);
    w.setAutoFormattingIndent(4);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("Pelor"));
    QVector<Open> open;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char('/'));
        const bool nil = parts.last() == nilMarker;
        bool writable = true;
        // Every component must be non-empty, so a key such as "a//b" is left out.
        for (const QString& p : parts)
            writable = writable && !p.isEmpty() && Detail::isXmlText(p);
        if (!nil)
            writable = writable && isAttributeName(parts.last());
        // The root, a group per component and the item must fit the nesting
        // the reader accepts.
        writable = writable && parts.size() < kMaxElementDepth;
        // A key of 255 components is the longest accepted: the root, 254 groups and the item make
        // 256 open elements.
        if (!writable) {
            qCWarning(logCategory()).noquote()
                << QStringLiteral("SettingsXML::sync(%1): key \"%2\" cannot be stored in XML and is left out")
                       .arg(sourceName(), visibleText(it.key()));
            continue;
        }
        const int groups = int(parts.size()) - 1;
        int common = 0;
        // An open item cannot serve as a group: when "a/b/c" follows "a/b", the item "b" is closed
        // and a group "b" opened. This relies on a key coming before the keys below it, as in
        // sorted order.
        while (common < open.size() && common < parts.size() && open[common].name == parts[common] &&
               !(open[common].item && common < groups))
            ++common;
        while (open.size() > common) {
            w.writeEndElement();
            open.removeLast();
        }
        for (int i = common; i < groups; ++i) {
            w.writeStartElement(QStringLiteral("group"));
            w.writeAttribute(QStringLiteral("name"), parts[i]);
            open.append({parts[i], false});
        }
        // The groups opened above already say everything about an empty group, so no item is
        // written.
        if (nil)
            continue;
        w.writeStartElement(QStringLiteral("item"));
        w.writeAttribute(parts.last(), variantToText(it.value()));
        // The item stays open until a later key closes it, or writeEndDocument() closes whatever
        // is left.
        open.append({parts.last(), true});
    }
    w.writeEndDocument();
    return bytes;
}

void SettingsXML::sync()
{
    if (!modified)
        return;
    bool ok = false;
    QString error;
    const QByteArray doc = document();
    if (m_data) {
        *m_data = doc;
        ok = true;
    } else {
        const QFileInfo info(m_fileName);
        // The result is not checked; if the folder cannot be made, opening the file fails and
        // gives the error text.
        QDir().mkpath(info.absolutePath());
        // The old file is replaced only by a complete new one.
        QSaveFile file(m_fileName);
        if (!file.open(QIODevice::WriteOnly))
            error = file.errorString();
        else if (file.write(doc) != doc.size())
            error = file.errorString();
        else if (!commitWhole(file))
            error = file.errorString();
        else
            ok = true;
    }
    m_status = ok ? 0 : 1;
    if (!ok) {
        if (error.isEmpty())
            error = t_lastXmlError;
        qCWarning(logCategory()).noquote() << QStringLiteral("SettingsXML::sync(%1): %2").arg(sourceName(), error);
    }
    // Cleared after a failure as well: the next sync() writes only if something changes again,
    // while status() keeps reporting the failure.
    modified = false;
}

} // namespace Pelor
