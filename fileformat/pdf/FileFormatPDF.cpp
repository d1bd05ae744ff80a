// The PDF format's entry points: probe, refused load, save options, save.

#include "fileformat/pdf/FileFormatPDF.h"

#include "fileformat/core/FileSaveOptionsPDF.h"
#include "fileformat/core/FormatEntryHelpers.h"
#include "fileformat/core/ScreenResolution.h"
#include "fileformat/pdf/PdfDocumentWriter.h"

#include <QIODevice>

#include <algorithm>

namespace Pelor::Document::FileFormat {

bool FileFormatPDF::Probe(QIODevice* device)
{
    if (!openForProbe(device, m_error))
        return false;
    if (!device->isSequential())
        device->seek(0);
    if (device->peek(5) == QByteArray("%PDF-")) {
        if (!device->isSequential())
            device->seek(0);
        return true;
    }
    m_error = formatText("Bad File Format");
    return false;
}

DataStorage::ChannelSet FileFormatPDF::ChooseChannels(DataStorage::ChannelSet channels)
{
    const uint32_t colors = channels.bits() & 0x1FFE;
    if (colors == 0x0002)
        return 0x2002;
    if (colors == 0x01E0)
        return 0x01E0;
    return 0x201C;
}

bool FileFormatPDF::LoadPlane(QIODevice*, DataStorage::PixelPlane&, CMM::cProfile::ptr_t&, MetaData::ptr&,
                              QImage*, DataStorage::ProgressData*)
{
    m_error = QStringLiteral("Unsupported loading");
    return false;
}

FileSaveOptionsPtr FileFormatPDF::CreateSaveOptions(int model, int depth, const ISize&, unsigned capabilities,
                                                    unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPDF(this, model, depth, capabilities, lost, section, false));
}

FileSaveOptionsPtr FileFormatPDF::CreateSaveOptionsWithPanel(int model, int depth, const ISize&, unsigned capabilities,
                                                             unsigned lost, const QString& section)
{
    return FileSaveOptionsPtr(new FileSaveOptionsPDF(this, model, depth, capabilities, lost, section, true));
}

bool FileFormatPDF::Save(const FileSaveOptionsPtr& options, DataStorage::ProgressData*)
{
    return RunGuarded("FileFormatPDF", "Save", [&] {
        if (!options || !options->m_device)
            throwFormatError("Write error!");
        const DataStorage::PixelPlane& plane = options->m_plane;
        // Refused planes fail before any byte is written.
        QByteArray colorSpace;
        int bits = 0;
        PDF::ImageFormatOf(plane, colorSpace, bits);

        // Pixels per inch across and down, by the writers' one rule. A
        // resolution of no unit (an aspect ratio, no size) gives the page no
        // size: the setting holds, and a ratio that is not square is told.
        double xResolution = screenResolutionSetting();
        double yResolution = xResolution;
        if (const std::optional<StoredResolution> r = storedResolution(options->m_metadata); r && r->sized()) {
            // Below the smallest a page is measured at, that smallest, told.
            constexpr double smallest = PDF::DocumentWriter::kSmallestResolution;
            xResolution = std::max(r->xPerInch(), smallest);
            yResolution = std::max(r->yPerInch(), smallest);
            if (std::min(r->xPerInch(), r->yPerInch()) < smallest)
                m_warnings << resolutionOutOfRange(*r, true, QStringLiteral("a PDF"),
                                                   QStringLiteral("%1 pixels per inch").arg(smallest));
        }
        if (const QString line = aspectRatioNotKept(options->m_metadata, QStringLiteral("PDF")); !line.isEmpty())
            m_warnings << line;

        PDF::DocumentWriter writer(options->m_device);
        writer.SetInfo(options->m_metadata);
        writer.BeginPage(plane.width(), plane.height());
        writer.SetUserUnit(xResolution, yResolution);
        writer.DrawImage(plane, 0, 0);
        writer.EndPage();
        writer.Finish();
        return true;
    });
}

} // namespace Pelor::Document::FileFormat
