// libFuzzer harness of SVG reading: any bytes through the probe, the XML
// reader, the element tree with its references and style sheets, the
// geometry pass, the size step and the layer descriptions (text among
// them: the harness runs Qt's GUI application on the offscreen platform,
// without which the reader reads no text), and the format's entry points,
// failing with "Read error! (...)" and the other texts of the format,
// never crashing, hanging or reading out of bounds. Documents
// that load are saved again as SVG, and loaded flat (the scene graph's
// composite and its thumbnail). Documents above 65536 pixels are
// parsed but not made into layers: every shape renders a plane of up to
// the document's size, and a few kilobytes of shapes over a large page
// would take the harness beyond its memory.

#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgRecords.h"

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/FileSaveOptionsSVG.h"

#include "document/core/MetaData.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_svg_read";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        SvgFileStruct file(&device);
        bool small = false;
        try {
            file.Parse();
            // Values as text and the references the tree holds.
            for (const auto& [id, element] : file.xmlById)
                (void)file.ValueText(element->Attribute("id"));
            for (const auto& [id, record] : file.defsById)
                (void)file.ResolveHref(id);
            small = uint64_t(file.width) * file.height <= (uint64_t(1) << 16);
        } catch (const FileFormatError&) {
        }
        if (!small)
            return 0;
    }
    QBuffer device(&bytes);
    FileFormatSVG svg;
    Pelor::Document::NamedDocumentList list;
    if (!svg.LoadData(&device, list, nullptr) || list.documents.empty())
        return 0;
    const Pelor::Document::DocumentData::ptr_t& document = list.documents.back().document;
    FileSaveOptionsPtr options = svg.CreateSaveOptions(2, -1, document->Size(), unsigned(svg.Capabilities()), 0, {});
    svg.PrepareDocumentForSave(options, list, Pelor::DataStorage::PixelPlane());
    svg.ConvertForSave(options);
    QByteArray out;
    QBuffer sink(&out);
    sink.open(QIODevice::WriteOnly);
    options->m_device = &sink;
    (void)svg.Save(options, nullptr);

    QBuffer again(&bytes);
    FileFormatSVG flat;
    Pelor::DataStorage::PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    Pelor::Document::MetaData::ptr metadata(new Pelor::Document::MetaData);
    QImage thumbnail;
    if (flat.LoadPlane(&again, plane, profile, metadata, &thumbnail, nullptr) &&
        (plane.size() != document->Size() || thumbnail.isNull()))
        __builtin_trap();
    return 0;
}

// The font configuration library keeps a block it never frees (a known
// leak of that library, outside this program).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
