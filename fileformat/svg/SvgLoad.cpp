// The parse step of an SVG load: XML tree, encoding, element tree,
// geometry, document size and scale, layer descriptions.

#include "fileformat/core/FileFormatError.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {


// A side of the document must be a positive finite number of pixels that
// the library can hold.
void checkSide(double v)
{
    if (!std::isfinite(v) || !(v > 0) || v > double(kMaxImageSide))
        throwFormatError("Read error!");
}

// A view box may be huge when "width" and "height" bring it down to size;
// it must be positive and finite.
void checkViewBoxSide(double v)
{
    if (!std::isfinite(v) || !(v > 0))
        throwFormatError("Read error!");
}

} // namespace

void SvgFileStruct::Parse()
{
    const XmlData::ptr xml = ReadXmlTree();

    if (const XmlData::ptr decl = xml->Child("XMLDecl"); decl && decl->HasAttribute("encoding")) {
        const QByteArray name = ValueToByteArray(decl->Attribute("encoding"));
        static constexpr const char* names[] = {"iso-8859-1", "UTF-8", "UTF-16", "ISO-10646-UCS-2",
                                                "ISO-10646-UCS-4"};
        int code = -1;
        for (int i = 0; i < 5; ++i)
            if (qstricmp(name.constData(), names[i]) == 0 && name.size() == int(qstrlen(names[i])))
                code = i;
        if (code < 0)
            throw FileFormatError(formatText("Unsupported encoding: %1").arg(QString::fromLatin1(name)));
        encoding = code;
    }

    const XmlData::ptr svg = xml->Child("svg");
    if (!svg)
        throwFormatError("Missing 'svg' section!");
    StyleRules rules;
    root = BuildNode(svg, rules, 1);
    if (!root)
        throwFormatError("Read error!");

    // Size and scale: a usable viewBox gives the size in user units, else
    // the geometry's extent; "width" and "height" then give the pixels,
    // the content scaled uniformly to fit ("meet"). The extent is measured
    // only where it is used: the geometry pass reads every path's data once
    // more, and a large drawing with a viewBox spent a fifth of its read
    // there for nothing.
    DRect vb;
    const bool usableViewBox =
        root->attributes.count("viewBox") && ParseViewBox(ValueText(GetAttribute(root.get(), "viewBox")), vb);
    DRect box(0, 0, 0, 0);
    if (!usableViewBox)
        CollectBounds(root.get(), box);

    double w = 0, h = 0;
    bool viewBox = false;
    if (usableViewBox) {
        checkViewBoxSide(vb.width());
        checkViewBoxSide(vb.height());
        w = std::trunc(vb.width());
        h = std::trunc(vb.height());
        viewBox = true;
    } else {
        w = SvgNumbers::RoundHalfAway(box.width());
        h = SvgNumbers::RoundHalfAway(box.height());
    }
    const auto axis = [&](const char* name, double& size, double& factor) {
        factor = 1;
        if (!root->attributes.count(name))
            return false;
        const double pixels = ResolveLength(*this, GetAttribute(root.get(), name), size, 0);
        checkSide(pixels);
        const double rounded = SvgNumbers::RoundHalfAway(pixels);
        checkSide(rounded);
        if (viewBox) {
            factor = size / rounded;
            if (std::isnan(factor))
                throwFormatError("Read error!");
        } else {
            size = rounded;
        }
        return true;
    };
    double sx = 1, sy = 1;
    const bool hasWidth = axis("width", w, sx);
    const bool hasHeight = axis("height", h, sy);
    const double offX = !viewBox && !hasWidth ? box.left : 0;
    const double offY = !viewBox && !hasHeight ? box.top : 0;
    if (!std::isfinite(offX) || !std::isfinite(offY))
        throwFormatError("Read error!");
    scale = std::min(1 / sx, 1 / sy);
    root->transform = SvgMatrixProduct(SvgMatrixProduct(root->transform, DAffineTransform(scale, 0, 0, 0, scale, 0, 0, 0, 1)),
                                       DAffineTransform(1, 0, 0, 0, 1, 0, -offX, -offY, 1));

    // The builders take percentages of the size in user units.
    width = uint32_t(std::min(w, 4294967295.0));
    height = uint32_t(std::min(h, 4294967295.0));
    // The outlines of definitions, filed by id for text on a path; then the
    // descriptions of the drawing.
    for (const auto& [id, definition] : defsById)
        BuildElementLayer(definition, true);
    BuildLayers(*layerRoot, root);
    if (m_damagedPaths.size() > size_t(kMaxNamedPaths))
        NoteDamage(QStringLiteral("the data of %1 more paths cannot be read to its end; each is drawn up to its "
                                  "first fault")
                       .arg(m_damagedPaths.size() - size_t(kMaxNamedPaths)));

    const double pixelsWide = std::trunc(w * scale);
    const double pixelsHigh = std::trunc(h * scale);
    checkSide(pixelsWide);
    checkSide(pixelsHigh);
    if (!imageSizeAccepted(int64_t(pixelsWide), int64_t(pixelsHigh)))
        throwFormatError("Read error!");
    width = uint32_t(pixelsWide);
    height = uint32_t(pixelsHigh);
}

} // namespace Pelor::Document::FileFormat
