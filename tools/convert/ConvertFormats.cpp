// The converter's format table.

#include "tools/convert/ConvertFormats.h"

#include "fileformat/FileFormatManager.h"
#include "fileformat/bmp/FileFormatBMP.h"
#include "fileformat/hdr/FileFormatHDR.h"
#include "fileformat/jpeg/FileFormatJpeg.h"
#include "fileformat/native/FileFormatPelor.h"
#include "fileformat/odi/FileFormatODI.h"
#include "fileformat/pdf/FileFormatPDF.h"
#include "fileformat/png/FileFormatPNG.h"
#include "fileformat/psd/FileFormatPSD.h"
#include "fileformat/raw/FileFormatLibRaw.h"
#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/tga/FileFormatTGA.h"
#include "fileformat/tiff/FileFormatTiff.h"
#include "fileformat/webp/FileFormatWebp.h"

namespace Pelor::Tools::Convert {

namespace {

using Document::FileFormat::FileFormatBase;
using Factory = std::unique_ptr<FileFormatBase> (*)();

template <class Format>
std::unique_ptr<FileFormatBase> make()
{
    return std::make_unique<Format>();
}

// One row per built format.
constexpr Factory kFormats[] = {
    make<Document::FileFormat::FileFormatPNG>,  make<Document::FileFormat::FileFormatBMP>,
    make<Document::FileFormat::FileFormatJpeg>, make<Document::FileFormat::FileFormatTiff>,
    make<Document::FileFormat::FileFormatWebp>, make<Document::FileFormat::FileFormatTGA>,
    make<Document::FileFormat::FileFormatHDR>,  make<Document::FileFormat::FileFormatODI>,
    make<Document::FileFormat::FileFormatLibRaw>, make<Document::FileFormat::FileFormatPelor>,
    make<Document::FileFormat::FileFormatPDF>,  make<Document::FileFormat::FileFormatPSD>,
    make<Document::FileFormat::FileFormatPSB>,  make<Document::FileFormat::FileFormatSVG>,
};

} // namespace

std::unique_ptr<FileFormatBase> formatForExtension(const QString& extension)
{
    if (extension.isEmpty())
        return nullptr;
    for (Factory factory : kFormats) {
        std::unique_ptr<FileFormatBase> format = factory();
        for (const QString& name : Document::FileFormat::extensionsOfFilter(format->FilterText()))
            if (name.compare(extension, Qt::CaseInsensitive) == 0)
                return format;
    }
    return nullptr;
}

std::vector<std::unique_ptr<FileFormatBase>> convertibleFormats()
{
    std::vector<std::unique_ptr<FileFormatBase>> formats;
    for (Factory factory : kFormats)
        formats.push_back(factory());
    return formats;
}

QStringList convertibleExtensions()
{
    QStringList names;
    for (Factory factory : kFormats)
        names += Document::FileFormat::extensionsOfFilter(factory()->FilterText());
    return names;
}

QStringList writableExtensions()
{
    QStringList names;
    for (Factory factory : kFormats)
        if (const std::unique_ptr<FileFormatBase> format = factory(); format->Capabilities() & Document::FileFormat::Save)
            names += Document::FileFormat::extensionsOfFilter(format->FilterText());
    return names;
}

} // namespace Pelor::Tools::Convert
