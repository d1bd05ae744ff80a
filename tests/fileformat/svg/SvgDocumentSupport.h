#pragma once

// Helpers of the SVG layer tests: a layered document loaded from bytes or a
// file and saved into bytes, and an independent composite of its layer tree (straight alpha,
// source over, group opacity on the group's own composite) on white, in
// double precision, to hold against outside renderers.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "document/DocumentData.h"
#include "document/combiner/LayerCombiner.h"
#include "document/layers/LayerGroup.h"
#include "fileformat/svg/FileFormatSVG.h"

#include <QBuffer>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Pelor::Test::Svg {

struct Loaded {
    Document::DocumentData::ptr_t document;
    QString error;
};

inline Loaded loadDocument(QIODevice& device)
{
    Document::FileFormat::FileFormatSVG svg;
    Document::NamedDocumentList list;
    Loaded r;
    if (!svg.LoadData(&device, list, nullptr)) {
        r.error = svg.m_error;
        return r;
    }
    if (!list.documents.empty())
        r.document = list.documents.back().document;
    return r;
}

inline Loaded loadDocument(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    return loadDocument(buffer);
}

// The document saved as SVG through the format's three steps; what the
// save told in `warnings` when given. With a composite, as the converter
// saves: what the format's analysis finds lost (another colour model among
// it) is converted.
inline QByteArray savedSvg(const Document::DocumentData::ptr_t& document, QStringList* warnings = nullptr,
                           const DataStorage::PixelPlane* composite = nullptr)
{
    Document::FileFormat::FileFormatSVG svg;
    Document::NamedDocumentList list;
    list.documents.push_back(Document::NamedDocument{document, QString()});
    uint32_t used = 0, lost = 0;
    if (composite)
        svg.LostDocumentFeatures(list, *composite, used, lost);
    Document::FileFormat::FileSaveOptionsPtr options =
        svg.CreateSaveOptions(2, -1, document->Size(), unsigned(svg.Capabilities()), lost, {});
    if (composite)
        options->m_usedFeatures = used & unsigned(svg.Capabilities());
    svg.PrepareDocumentForSave(options, list, composite ? *composite : DataStorage::PixelPlane());
    svg.ConvertForSave(options);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    options->m_device = &buffer;
    EXPECT_TRUE(svg.Save(options, nullptr)) << svg.m_error.toStdString();
    if (warnings)
        *warnings = svg.m_warnings;
    return bytes;
}

// RGBA as doubles 0..1, straight alpha.
struct Canvas {
    int w = 0, h = 0;
    std::vector<double> px;
    Canvas(int width, int height, double fill) : w(width), h(height), px(size_t(width) * height * 4, fill) {}
    double* at(int x, int y) { return &px[(size_t(y) * w + x) * 4]; }
};

inline void over(double* dst, const double* src, double opacity)
{
    const double sa = src[3] * opacity;
    const double da = dst[3];
    const double oa = sa + da * (1 - sa);
    for (int c = 0; c < 3; ++c)
        dst[c] = oa > 0 ? (src[c] * sa + dst[c] * da * (1 - sa)) / oa : 0;
    dst[3] = oa;
}

inline double opacityOf(const Document::Layer& layer)
{
    return layer.Combiner() ? double(layer.Combiner()->Opacity()) : 1.0;
}

inline void compositeChildren(Canvas& canvas, const Document::LayerGroup& group);

inline void compositeLayer(Canvas& canvas, const Document::Layer& layer)
{
    if (layer.Kind() == Document::Layer::GroupKind) {
        Canvas own(canvas.w, canvas.h, 0.0);
        compositeChildren(own, static_cast<const Document::LayerGroup&>(layer));
        const double o = opacityOf(layer);
        for (int y = 0; y < canvas.h; ++y)
            for (int x = 0; x < canvas.w; ++x)
                over(canvas.at(x, y), own.at(x, y), o);
        return;
    }
    const DataStorage::PixelPlane::ptr_t& plane = layer.GetPlane();
    if (!plane || plane->width() <= 0 || plane->height() <= 0)
        return;
    const DataStorage::PixelFormat format(DataStorage::ChannelSet(0x201C), -1);
    std::vector<uint8_t> bytes(size_t(plane->width()) * plane->height() * 4);
    DataStorage::getData(*plane, plane->rect(), bytes.data(), 0, format);
    const int ox = floorToInt(layer.Offset().x), oy = floorToInt(layer.Offset().y);
    const double o = opacityOf(layer);
    for (int y = 0; y < plane->height(); ++y)
        for (int x = 0; x < plane->width(); ++x) {
            const int dx = x + ox, dy = y + oy;
            if (dx < 0 || dy < 0 || dx >= canvas.w || dy >= canvas.h)
                continue;
            const uint8_t* s = &bytes[(size_t(y) * plane->width() + x) * 4];
            const double src[4] = {s[0] / 255.0, s[1] / 255.0, s[2] / 255.0, s[3] / 255.0};
            over(canvas.at(dx, dy), src, o);
        }
}

// The document's lists run from the top layer down: paint from the last.
inline void compositeChildren(Canvas& canvas, const Document::LayerGroup& group)
{
    const auto& children = group.Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it)
        compositeLayer(canvas, **it);
}

// The document on white as an 8-bit RGB image.
inline QImage composite(const Document::DocumentData& document)
{
    Canvas canvas(document.Size().w, document.Size().h, 1.0);
    compositeChildren(canvas, *document.Root());
    QImage image(canvas.w, canvas.h, QImage::Format_RGB32);
    for (int y = 0; y < canvas.h; ++y)
        for (int x = 0; x < canvas.w; ++x) {
            const double* p = canvas.at(x, y);
            const auto c = [&](int i) { return int(std::lround(255 * (p[i] * p[3] + (1 - p[3])))); };
            image.setPixel(x, y, qRgb(c(0), c(1), c(2)));
        }
    return image;
}

// A plane (RGB, alpha where present) on white as an 8-bit RGB image.
inline QImage planeOnWhite(const DataStorage::PixelPlane& plane)
{
    const bool alpha = plane.hasChannel(DataStorage::ChannelId::Alpha);
    const DataStorage::PixelFormat format({2, 3, 4, 13}, -3);
    const int w = plane.width();
    std::vector<float> row(size_t(w) * 4, 1.0f);
    QImage image(w, plane.height(), QImage::Format_RGB32);
    for (int y = 0; y < plane.height(); ++y) {
        DataStorage::getData(plane, IRect(0, y, w, y + 1), row.data(), unsigned(w * 16), format);
        for (int x = 0; x < w; ++x) {
            const float* p = &row[size_t(x) * 4];
            const double a = alpha ? std::clamp(double(p[3]), 0.0, 1.0) : 1.0;
            const auto c = [&](int i) {
                return int(std::lround(255 * (std::clamp(double(p[i]), 0.0, 1.0) * a + (1 - a))));
            };
            image.setPixel(x, y, qRgb(c(0), c(1), c(2)));
        }
    }
    return image;
}

// Pixels that are not white.
inline int paintedPixels(const QImage& image)
{
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            painted += image.pixel(x, y) != qRgb(255, 255, 255);
    return painted;
}

// Pixels whose largest channel difference exceeds the tolerance.
inline int differingPixels(const QImage& a, const QImage& b, int tolerance, int* worst = nullptr)
{
    if (a.size() != b.size())
        return a.width() * a.height() + 1;
    int count = 0, maximum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            maximum = std::max(maximum, d);
            if (d > tolerance)
                ++count;
        }
    if (worst)
        *worst = maximum;
    return count;
}

} // namespace Pelor::Test::Svg
