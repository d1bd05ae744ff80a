// The parse step of an SVG load: XML tree, encoding, element tree,
// geometry, document size and scale, layer descriptions.

#include "fileformat/core/FileFormatError.h"
#include "app/VisibleText.h"
#include "fileformat/core/ImageLimits.h"
#include "fileformat/svg/SvgLength.h"
#include "fileformat/svg/SvgNumbers.h"
#include "fileformat/svg/SvgRecords.h"
#include "fileformat/svg/SvgStyle.h"

#include <algorithm>
#include <cmath>

namespace Pelor::Document::FileFormat {

namespace {

// A number of a refusal's cause as the file gives it ("0.25", "-3", "nan").
QString numberText(double v) { return QString::number(v, 'g', 10); }

// A view box may be huge when "width" and "height" bring it down to size;
// it must be positive and finite.
void checkViewBoxSide(const char* side, double v)
{
    if (!std::isfinite(v) || !(v > 0))
        throwFormatError("Read error!", QStringLiteral("the root's viewBox has a %1 of %2; it must be a positive "
                                                       "number")
                                            .arg(QLatin1String(side), numberText(v)));
}

// The largest side the limit sentence names; past it no picture could be.
constexpr double kLargestNamedSide = 1e15;

// The root's "width" or "height" in pixels, rounded half away from zero; it
// must give at least one pixel.
double rootSide(SvgFileStruct& file, const SvgNodeData& root, const char* name, double reference)
{
    // Ems and exes of the root's own font size (its default when it gives
    // none).
    const double em = ResolveLength(file, ComputedFontSize(&root), 0, 0);
    const double pixels = ResolveLength(file, GetAttribute(&root, name), reference, em);
    const double rounded = SvgNumbers::RoundHalfAway(pixels);
    if (!std::isfinite(pixels) || !(rounded > 0))
        throwFormatError("Read error!", QStringLiteral("the root's %1 comes to %2 pixels; a side takes at least one")
                                            .arg(QLatin1String(name), numberText(pixels)));
    return rounded;
}

[[noreturn]] void refuseViewBoxScale(double w, double h)
{
    throwFormatError("Read error!", QStringLiteral("the root's viewBox of %1 x %2 cannot be scaled to its width and "
                                                   "height")
                                        .arg(numberText(w), numberText(h)));
}

[[noreturn]] void refuseExtentStart(double x, double y)
{
    throwFormatError("Read error!",
                     QStringLiteral("the drawing's extent starts at (%1, %2)").arg(numberText(x), numberText(y)));
}

[[noreturn]] void refuseViewBoxUnderAUnit(const DRect& vb)
{
    throwFormatError("Read error!", QStringLiteral("the root's viewBox of %1 x %2 has less than one whole user unit "
                                                   "on a side")
                                        .arg(numberText(vb.width()), numberText(vb.height())));
}

// A document of a whole pixel a side at the least, and within the
// picture limits.
void checkDocumentPixels(double wide, double high)
{
    if (!(wide >= 1) || !(high >= 1))
        throwFormatError("Read error!", QStringLiteral("the document comes to %1 x %2 pixels, not a whole pixel on "
                                                       "a side")
                                            .arg(numberText(wide), numberText(high)));
    if (!(wide <= kLargestNamedSide && high <= kLargestNamedSide))
        throwFormatError("Read error!", QStringLiteral("the document comes to %1 x %2 pixels, past any picture")
                                            .arg(numberText(wide), numberText(high)));
    if (!imageSizeAccepted(int64_t(wide), int64_t(high)))
        throw FileFormatError(imageLimitRefusal(int64_t(wide), int64_t(high)));
}

// A side of less than a pixel takes the given size, one pixel without one,
// and the content is centred on it, as SVG's default alignment places it.
void widenToAPixel(double& pixels, bool given, double side, double content, double& shift)
{
    if (pixels >= 1)
        return;
    pixels = given ? side : 1;
    shift = (pixels - content) / 2;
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
            throw FileFormatError(formatText("Unsupported encoding: %1").arg(visibleText(QString::fromLatin1(name))));
        encoding = code;
    }

    const XmlData::ptr svg = xml->Child("svg");
    if (!svg)
        throwFormatError("Missing 'svg' section!");
    StyleRules rules;
    root = BuildNode(svg, rules, 1);
    if (!root)
        throwFormatError("Read error!", QStringLiteral("the root element makes no record"));

    const DocumentSize size = MeasureDocument();
    // The builders take percentages of the size in user units.
    width = uint32_t(std::min(size.userWidth, 4294967295.0));
    height = uint32_t(std::min(size.userHeight, 4294967295.0));
    // The outlines of definitions, filed by id for text on a path; then the
    // descriptions of the drawing.
    for (const auto& [id, definition] : defsById)
        BuildElementLayer(definition, true);
    BuildLayers(*layerRoot, root);
    if (m_damagedPaths.size() > size_t(kMaxNamedPaths))
        NoteDamage(QStringLiteral("the data of %1 more paths cannot be read to its end; each is drawn up to its "
                                  "first fault")
                       .arg(m_damagedPaths.size() - size_t(kMaxNamedPaths)));
    width = uint32_t(size.pixelsWide);
    height = uint32_t(size.pixelsHigh);
}

SvgFileStruct::DocumentSize SvgFileStruct::MeasureDocument()
{
    // Size and scale: a usable viewBox gives the size in user units, else
    // the geometry's extent; "width" and "height" then give the pixels,
    // the content scaled uniformly to fit ("meet"). The extent is measured
    // only where it is used: the geometry pass reads every path's data once
    // more, and a large drawing with a viewBox spent a fifth of its read
    // there for nothing.
    DRect vb;
    const bool viewBox =
        root->attributes.count("viewBox") && ParseViewBox(ValueText(GetAttribute(root.get(), "viewBox")), vb);
    DRect box(0, 0, 0, 0);
    if (!viewBox)
        CollectBounds(root.get(), box);

    DocumentSize size;
    double& w = size.userWidth;
    double& h = size.userHeight;
    if (viewBox) {
        checkViewBoxSide("width", vb.width());
        checkViewBoxSide("height", vb.height());
        w = std::trunc(vb.width());
        h = std::trunc(vb.height());
    } else {
        w = SvgNumbers::RoundHalfAway(box.width());
        h = SvgNumbers::RoundHalfAway(box.height());
    }
    // The pixels the root's "width" and "height" give; with a viewBox the
    // factors that bring its size to them.
    const bool hasWidth = root->attributes.count("width") != 0;
    const bool hasHeight = root->attributes.count("height") != 0;
    const double givenWidth = hasWidth ? rootSide(*this, *root, "width", w) : 0;
    const double givenHeight = hasHeight ? rootSide(*this, *root, "height", h) : 0;
    double sx = 1, sy = 1;
    if (viewBox) {
        sx = hasWidth ? w / givenWidth : 1;
        sy = hasHeight ? h / givenHeight : 1;
        if (std::isnan(sx) || std::isnan(sy))
            refuseViewBoxScale(w, h);
    } else {
        w = hasWidth ? givenWidth : w;
        h = hasHeight ? givenHeight : h;
    }
    // A viewBox stretched to the given size ("none"), or covering it and
    // cut ("slice"): the document is that size. (Fitted inside it, the
    // initial "meet", the document is the content's size, below.)
    const QByteArray aspect("preserveAspectRatio");
    const ViewBoxFit fit = viewBox && root->attributes.count(aspect)
                               ? ParseAspectRatio(ValueToByteArray(GetAttribute(root.get(), aspect)))
                               : ViewBoxFit();
    if (viewBox && hasWidth && hasHeight && (fit.none || fit.slice)) {
        if (!(w >= 1 && h >= 1))
            refuseViewBoxUnderAUnit(vb);
        size.pixelsWide = givenWidth;
        size.pixelsHigh = givenHeight;
        checkDocumentPixels(size.pixelsWide, size.pixelsHigh);
        const DAffineTransform m = ViewBoxMatrix(DRect(0, 0, vb.width(), vb.height()), givenWidth, givenHeight, fit);
        // Widths (strokes, fonts) take the mean of the two scales.
        scale = std::sqrt(m.m11 * m.m22);
        root->transform = SvgMatrixProduct(root->transform, m);
        return size;
    }
    const double offX = !viewBox && !hasWidth ? box.left : 0;
    const double offY = !viewBox && !hasHeight ? box.top : 0;
    if (!std::isfinite(offX) || !std::isfinite(offY))
        refuseExtentStart(offX, offY);
    scale = std::min(1 / sx, 1 / sy);

    // The document is the content's size at that scale. Where that leaves
    // less than a pixel on a side (a viewBox far wider than the given
    // height allows, say), the side is widened.
    size.pixelsWide = std::trunc(w * scale);
    size.pixelsHigh = std::trunc(h * scale);
    double shiftX = 0, shiftY = 0;
    if (viewBox && std::isfinite(scale) && scale > 0) {
        widenToAPixel(size.pixelsWide, hasWidth, givenWidth, w * scale, shiftX);
        widenToAPixel(size.pixelsHigh, hasHeight, givenHeight, h * scale, shiftY);
    }
    if (viewBox && !(w >= 1 && h >= 1))
        refuseViewBoxUnderAUnit(vb);
    checkDocumentPixels(size.pixelsWide, size.pixelsHigh);
    root->transform =
        SvgMatrixProduct(SvgMatrixProduct(root->transform, DAffineTransform(scale, 0, 0, 0, scale, 0, 0, 0, 1)),
                         DAffineTransform(1, 0, 0, 0, 1, 0, shiftX - offX, shiftY - offY, 1));
    return size;
}

} // namespace Pelor::Document::FileFormat
