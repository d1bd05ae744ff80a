// libFuzzer harness of SVG reading: any bytes through the probe, the XML
// reader, the element tree with its references and style sheets, the
// geometry pass and the size step, and the format's entry points, failing
// with "Read error!" and the other texts of the format, never crashing,
// hanging or reading out of bounds.

#include "fileformat/svg/FileFormatSVG.h"
#include "fileformat/svg/SvgRecords.h"

#include "fileformat/core/FileFormatError.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLoggingCategory>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace Pelor::Document::FileFormat;
    static int argc = 1;
    static char name[] = "fuzz_svg_read";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        QLoggingCategory::setFilterRules(QStringLiteral("*.critical=false\n*.debug=false\n*.warning=false"));
        return new QCoreApplication(argc, argv);
    }();
    (void)app;
    QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    {
        QBuffer device(&bytes);
        device.open(QIODevice::ReadOnly);
        SvgFileStruct file(&device);
        try {
            file.Parse();
            // Values as text and the references the tree holds.
            for (const auto& [id, element] : file.xmlById)
                (void)file.ValueText(element->Attribute("id"));
            for (const auto& [id, record] : file.defsById)
                (void)file.ResolveHref(id);
        } catch (const FileFormatError&) {
        }
    }
    QBuffer device(&bytes);
    FileFormatSVG svg;
    Pelor::DataStorage::PixelPlane plane;
    Pelor::CMM::cProfile::ptr_t profile;
    (void)svg.LoadPlane(&device, plane, profile, {}, nullptr, nullptr);
    return 0;
}
