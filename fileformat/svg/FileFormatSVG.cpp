// The SVG format's entry points.

#include "fileformat/svg/FileFormatSVG.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsSVG.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/svg/SvgRecords.h"

#include <QIODevice>
#include <QXmlStreamReader>

namespace Pelor::Document::FileFormat {

bool FileFormatSVG::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    QXmlStreamReader xml(device);
    xml.setNamespaceProcessing(false);
    // What may come before the first element: the declaration, comments,
    // processing instructions, the document type, white space.
    for (;;) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartDocument || token == QXmlStreamReader::Comment ||
            token == QXmlStreamReader::DTD || token == QXmlStreamReader::ProcessingInstruction ||
            (token == QXmlStreamReader::Characters && xml.isWhitespace()))
            continue;
        if (token == QXmlStreamReader::StartElement && xml.qualifiedName() == QLatin1String("svg"))
            return true;
        m_error = formatText("Bad File Format");
        return false;
    }
}

void FileFormatSVG::ParseFile(QIODevice* device)
{
    if (!Probe(device))
        throw FileFormatError(m_error);
    // File references are read again at their offsets.
    if (device->isSequential())
        throwFormatError("File is sequential!");
    SvgFileStruct file(device);
    file.Parse();
    throwFormatError("Read error!");
}

bool FileFormatSVG::LoadData(QIODevice* device, NamedDocumentList&, DataStorage::ProgressData*)
{
    if (!device)
        return false;
    return RunGuarded("FileFormatSVG", "LoadData", [&] {
        ParseFile(device);
        return false;
    });
}

bool FileFormatSVG::LoadPlane(QIODevice* device, DataStorage::PixelPlane&, CMM::cProfile::ptr_t&,
                              const MetaData::ptr&, QImage*, DataStorage::ProgressData*)
{
    if (!device)
        return false;
    return RunGuarded("FileFormatSVG", "LoadPlane", [&] {
        ParseFile(device);
        return false;
    });
}

FileSaveOptionsPtr FileFormatSVG::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsSVG(this, model, depth, capabilities, lost, section));
}

FileSaveOptionsPtr FileFormatSVG::CreateSaveOptionsWithPanel(int model, int depth, const ISize& size,
                                                             unsigned capabilities, unsigned lost,
                                                             const QString& section)
{
    return CreateSaveOptions(model, depth, size, capabilities, lost, section);
}

bool FileFormatSVG::Save(const FileSaveOptionsPtr&, DataStorage::ProgressData*)
{
    m_error = QStringLiteral("Unsupported saving");
    return false;
}

} // namespace Pelor::Document::FileFormat
