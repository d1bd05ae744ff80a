// The signature step: rendering a text with its halo (font sizes 32 and 200,
// halo size 10: four blurs of the alpha) beside QPainter text with OpenCV's
// Gaussian blur of the same mask, and blending a rendered signature into a
// 12-megapixel painting beside OpenCV's linear blend over the same
// rectangle.

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "filter/postart/PostSignOptions.h"
#include "filter/postart/signature/SignatureRender.h"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <string>
#include <vector>

using namespace Pelor;
using namespace Pelor::DataStorage;

namespace {

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

PostSignOptions benchOptions(int fontSize)
{
    PostSignOptions o;
    o.use = true;
    o.fontFamily = QStringLiteral("DejaVu Sans");
    o.fontSize = fontSize;
    o.text = QStringLiteral("Jane Painter 2026");
    o.outline = true;
    o.outlineSize = 10;
    return o;
}

void renderPelor(benchmark::State& state)
{
    ensureApplication();
    const PostSignOptions o = benchOptions(int(state.range(0)));
    PixelPlane plane;
    for (auto _ : state) {
        const bool ok = renderSignature(o, QImage(), plane, nullptr);
        benchmark::DoNotOptimize(ok);
    }
}

// The plain way to the same halo: QPainter text, then the mask grown from
// the text's alpha and blurred four times by OpenCV with the same sigma
// (without the final compositing of text over halo).
void renderOpenCV(benchmark::State& state)
{
    ensureApplication();
    cv::setNumThreads(1);
    const PostSignOptions o = benchOptions(int(state.range(0)));
    const int px = 2 * o.fontSize, m = o.fontSize / 3 + 3;
    const float sigma = float(px) * float(o.outlineSize) / 100.0f / 4.0f;
    for (auto _ : state) {
        QFont font(o.fontFamily);
        font.setPixelSize(px);
        const QFontMetrics metrics(font);
        const QSize box = metrics.size(Qt::TextSingleLine, o.text);
        QImage image(box.width() + 1 + 2 * m, box.height() + 2 * m, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHints(QPainter::TextAntialiasing | QPainter::Antialiasing);
            painter.setFont(font);
            painter.drawText(QPointF(m, metrics.ascent() + m), o.text);
        }
        image = image.convertToFormat(QImage::Format_ARGB32);
        cv::Mat argb(image.height(), image.width(), CV_8UC4, image.bits(), size_t(image.bytesPerLine()));
        cv::Mat alpha, mask = cv::Mat::zeros(image.height(), image.width(), CV_8UC1);
        cv::extractChannel(argb, alpha, 3);
        for (int i = 0; i < 4; ++i) {
            cv::max(mask, alpha, mask);
            cv::GaussianBlur(mask, mask, cv::Size(), sigma, sigma, cv::BORDER_REPLICATE);
        }
        benchmark::DoNotOptimize(mask.data);
    }
}

constexpr int kPaintingW = 4000, kPaintingH = 3000;

PixelPlane painting()
{
    PixelPlane p(PixelFormat::BGRA8(), ISize(kPaintingW, kPaintingH));
    std::vector<uint8_t> row(size_t(kPaintingW) * 4);
    for (int y = 0; y < kPaintingH; ++y) {
        for (int x = 0; x < kPaintingW; ++x) {
            row[size_t(x) * 4 + 0] = uint8_t(x * 7 + y);
            row[size_t(x) * 4 + 1] = uint8_t(x + y * 3);
            row[size_t(x) * 4 + 2] = uint8_t(x ^ y);
            row[size_t(x) * 4 + 3] = 255;
        }
        setData(p, IRect(0, y, kPaintingW, y + 1), row.data(), 0, PixelFormat::BGRA8());
    }
    return p;
}

void composePelor(benchmark::State& state)
{
    ensureApplication();
    PostSignOptions o = benchOptions(int(state.range(0)));
    o.opacity = 80;
    PixelPlane sign;
    renderSignature(o, QImage(), sign, nullptr);
    PixelPlane target = painting();
    for (auto _ : state) {
        const bool ok = composeSignature(o, IPoint(0, 0), IPoint(kPaintingW, kPaintingH),
                                         ISize(kPaintingW, kPaintingH), sign, target, nullptr);
        benchmark::DoNotOptimize(ok);
    }
}

// The same rectangle blended by OpenCV: colour + (signature - colour) x
// alpha x opacity, on interleaved bytes.
void composeOpenCV(benchmark::State& state)
{
    ensureApplication();
    cv::setNumThreads(1);
    PostSignOptions o = benchOptions(int(state.range(0)));
    PixelPlane sign;
    renderSignature(o, QImage(), sign, nullptr);
    std::vector<uint8_t> signBytes(size_t(sign.width()) * size_t(sign.height()) * 4);
    getData(sign, sign.rect(), signBytes.data(), unsigned(sign.width() * 4), PixelFormat::BGRA8());
    cv::Mat s(sign.height(), sign.width(), CV_8UC4, signBytes.data());
    cv::Mat target(kPaintingH, kPaintingW, CV_8UC4, cv::Scalar(90, 120, 150, 255));
    cv::Mat alpha, w1, w2;
    cv::extractChannel(s, alpha, 3);
    alpha.convertTo(w2, CV_32F, 0.8 / 255);
    w1 = 1.0f - w2;
    const cv::Rect r(kPaintingW - s.cols, kPaintingH - s.rows, s.cols, s.rows);
    for (auto _ : state) {
        cv::Mat roi = target(r);
        cv::blendLinear(roi, s, w1, w2, roi);
        benchmark::DoNotOptimize(roi.data);
    }
}

const bool registered = [] {
    // The font size is the benchmark's argument ("/32", "/200").
    for (int size : {32, 200}) {
        benchmark::RegisterBenchmark("signatureRender/Pelor", renderPelor)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("signatureRender/QPainterOpenCV", renderOpenCV)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("signatureCompose12MP/Pelor", composePelor)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("signatureCompose12MP/OpenCVBlendLinear", composeOpenCV)
            ->Arg(size)
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

} // namespace
