// The SVG format's entry points.

#include "fileformat/svg/FileFormatSVG.h"

#include "app/VisibleText.h"
#include "app/XmlReaderBound.h"
#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/StoredText.h"
#include "fileformat/svg/SvgRecords.h"

#include "document/DocumentData.h"
#include "document/core/MetaData.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QXmlStreamReader>

namespace Pelor::Document::FileFormat {

namespace {

// A file of 16- or 32-bit units from where the device stands, as UTF-8,
// its declaration then naming UTF-8: the structure reads bytes. False, and
// nothing read, for a file of bytes.
bool utf8OfUnits(QIODevice* device, QByteArray& utf8)
{
    // Peeking leaves the device where it stands, so a file of bytes can still be read from its
    // start after the false. Four bytes decide the matter, and a shorter file counts as one of
    // bytes.
    QByteArray start = device->peek(4);
    QByteArray ignored;
    if (start.size() < 4 || !XmlUnitsAsUtf8(start, ignored))
        return false;
    return XmlUnitsAsUtf8(device->readAll(), utf8);
}

} // namespace

// Decides by the first element alone and never looks at what follows it. Each refusal below writes
// its cause to m_error, which ReadDocument throws as the exception's text. The device is not put
// back where it stood, so a caller that reads on has to seek to the start first.
bool FileFormatSVG::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    const QByteArray start = device->peek(4);
    // The gzip signature is tested before any XML is read; otherwise a compressed drawing would be
    // refused with an XML error that says nothing of the compression.
    if (start.startsWith(QByteArray("\x1F\x8B", 2))) {
        m_error = textWithCause("Bad File Format", QStringLiteral("the file is gzip-compressed, as an SVGZ file is, "
                                                                  "which the SVG reader does not read"));
        return false;
    }
    QXmlStreamReader xml;
    QString bound;
    bool complete = false;
    // A file of 16- or 32-bit units is read decoded, as the structure reads
    // it (Qt's reader takes 16-bit units without a byte-order mark for
    // little-endian ones whatever their order).
    QByteArray utf8;
    if (device->seek(0) && utf8OfUnits(device, utf8)) {
        bound = xmlReaderBoundCause(utf8, true, &complete);
        xml.addData(utf8);
    } else {
        // The start, counted in growing steps until the first element ends
        // (units of 16 or 32 bits as the characters they are).
        for (qint64 size = qint64(1) << 16; bound.isEmpty(); size *= 8) {
            // Each round peeks from the same position again and the device does not move, so
            // setDevice below still hands the reader the whole file. The sizes run 64 KiB, 512
            // KiB, 4 MiB, 32 MiB and 256 MiB, five rounds at most; a head shorter than asked for
            // means that the file has ended.
            const QByteArray head = device->peek(size);
            bound = xmlReaderBoundCause(head, true, &complete);
            if (complete || head.size() < size || size >= (qint64(1) << 28))
                break;
        }
        xml.setDevice(device);
    }
    if (!bound.isEmpty()) {
        m_error = textWithCause("Bad File Format", bound);
        return false;
    }
    // With namespace processing on, Qt would take the xmlns declarations out of the attributes and
    // report an undeclared prefix as an error of its own. Off, both stay visible to the lookup
    // below, which can then name the cause.
    xml.setNamespaceProcessing(false);
    // What may come before the first element: the declaration, comments,
    // processing instructions, the document type, white space.
    for (;;) {
        // A token outside the list ends the loop, the end of the document and an error included,
        // so it cannot spin on broken input.
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartDocument || token == QXmlStreamReader::Comment ||
            token == QXmlStreamReader::DTD || token == QXmlStreamReader::ProcessingInstruction ||
            (token == QXmlStreamReader::Characters && xml.isWhitespace()))
            continue;
        QString cause;
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("svg")) {
            // <svg> or <s:svg>, in SVG's namespace: the one its prefix names
            // or the default (none declared is read as SVG's, unprefixed).
            const QString prefix = xml.prefix().toString();
            const QString declaration = prefix.isEmpty() ? QStringLiteral("xmlns") : QStringLiteral("xmlns:") + prefix;
            // value() is empty for an absent attribute as well as for an empty one. This flag
            // tells xmlns:s="" from an s that is nowhere declared, and so picks the message.
            const bool declared = xml.attributes().hasAttribute(declaration);
            const QString uri = xml.attributes().value(declaration).toString();
            if (uri == QLatin1String("http://www.w3.org/2000/svg") || (prefix.isEmpty() && uri.isEmpty()))
                return true;
            if (declared)
                cause = QStringLiteral("the first element <%1> is in the namespace \"%2\", not SVG's")
                            .arg(visibleText(xml.qualifiedName().toString().left(64)), visibleText(uri.left(128)));
            else
                cause = QStringLiteral("the first element <%1> has a prefix that names no namespace")
                            .arg(visibleText(xml.qualifiedName().toString().left(64)));
        } else if (token == QXmlStreamReader::StartElement)
            cause = QStringLiteral("the first element is <%1>, not <svg>").arg(xml.qualifiedName().toString().left(64));
        else if (xml.hasError())
            cause = QStringLiteral("the XML breaks off before an <svg> element, at line %1, column %2: %3")
                        .arg(xml.lineNumber())
                        .arg(xml.columnNumber())
                        .arg(xml.errorString());
        else
            cause = QStringLiteral("no <svg> element");
        m_error = textWithCause("Bad File Format", cause);
        return false;
    }
}

// The steps depend on each other: the probe supplies the error text, Parse fills the fields that
// the metadata and the document are made from, and the layers are made last, in a document that is
// already set up. Failure leaves by exception, never by a null result.
DocumentData::ptr_t FileFormatSVG::ReadDocument(QIODevice* device, DataStorage::ProgressData* progress)
{
    if (!Probe(device))
        throw FileFormatError(m_error);
    // File references are read again at their offsets.
    if (device->isSequential())
        throwFormatError("File is sequential!");
    QByteArray utf8;
    // The buffer points at utf8 and holds no copy, and the file structure reads through the
    // buffer. Both are declared before it so that they outlive it.
    QBuffer transcoded(&utf8);
    // The probe has moved the device, hence the seek. For a file of bytes utf8OfUnits only peeks,
    // so Parse finds the device at its start and the buffer stays closed, which is what the next
    // line tests.
    if (device->seek(0) && utf8OfUnits(device, utf8))
        transcoded.open(QIODevice::ReadOnly);
    SvgFileStruct file(transcoded.isOpen() ? static_cast<QIODevice*>(&transcoded) : device);
    file.Parse();

    CMM::cProfile::ptr_t profile;
    const bool missing = ResolveVirtualProfile(profile, file.colorModel);
    MetaData::ptr metadata(new MetaData());
    MetaDataSection::ptr& std = metadata->GetSectionRW("/STD");
    std->SetValue("XResolution", file.xResolution);
    std->SetValue("YResolution", file.yResolution);
    std->SetValue("ResolutionUnit", 2);
    std->SetValue("Width", file.width);
    std->SetValue("Height", file.height);
    MetaDataSection::ptr& hints = metadata->GetSectionRW("/TMP/FileHints");
    hints->SetValue("FileFormat", QStringLiteral("SVG"));
    if (missing)
        hints->SetValue("MissingProfile", true);

    DocumentData::ptr_t document(new DocumentData());
    // Channels, colour type, size and profile have to be set before CreateDocumentLayers runs: it
    // reads them back from the document for the layers' channels, their empty planes and the page
    // they are rendered for.
    document->SetChannels(DataStorage::ChannelSet(0x201C));
    document->SetColorType(file.colorType);
    document->SetSize(ISize(int(file.width), int(file.height)));
    document->SetProfile(profile);
    document->SetMetaData(metadata);
    ActiveLayers active;
    file.CreateDocumentLayers(*document, active, progress);
    document->SetActiveLayers(active);
    // Taken after the layers are made, since shapes too large to draw add their own entries to the
    // damage.
    m_warnings = file.m_damage;
    return document;
}

bool FileFormatSVG::LoadData(QIODevice* device, NamedDocumentList& documents, DataStorage::ProgressData* progress)
{
    // Cleared before anything can fail, so that a failed load does not show the warnings of the
    // one before.
    m_warnings.clear();
    if (!device)
        return false;
    // ReadDocument throws on failure, so it runs inside the guard. The list is added to only once
    // a document has been returned; a failed load leaves it as it was.
    return RunGuarded("FileFormatSVG", "LoadData", [&] {
        DocumentData::ptr_t document = ReadDocument(device, progress);
        documents.documents.push_back(NamedDocument{document, QString()});
        return true;
    });
}

bool FileFormatSVG::LoadPlane(QIODevice* device, DataStorage::PixelPlane& plane, CMM::cProfile::ptr_t& profile,
                              MetaData::ptr& metadata, QImage* thumbnail, DataStorage::ProgressData* progress)
{
    return LoadLayersComposite(device, plane, profile, metadata, thumbnail, progress, "FileFormatSVG");
}

// The size has no influence on the options, which is why the parameter is unnamed.
FileSaveOptionsPtr FileFormatSVG::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsSVG(this, model, depth, capabilities, lost, section));
}

// Forwards to CreateSaveOptions, so a change made there holds for both ways of asking.
FileSaveOptionsPtr FileFormatSVG::CreateSaveOptionsWithPanel(int model, int depth, const ISize& size,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return CreateSaveOptions(model, depth, size, capabilities, lost, section);
}


} // namespace Pelor::Document::FileFormat
