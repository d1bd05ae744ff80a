#include "fileformat/raw/RawColorSteps.h"

#include "app/JobsPool.h"
#include "datastorage/core/ProgressData.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "fileformat/raw/RawCurves.h"
#include "fileformat/raw/RawDevelopSteps.h"

#include <vector>

namespace Pelor::Document::FileFormat {

namespace {

using namespace DataStorage;

constexpr int kTile = 64;
const PixelFormat kRgbFloat(ChannelSet(0x1C), ElementType::Float);

struct Matrix3f {
    float m[3][4] = {};
};

Matrix3f toFloat(const MatrixD& d)
{
    Matrix3f f;
    for (int r = 0; r < 3 && r < d.rows; ++r)
        for (int c = 0; c < 4 && c < d.cols; ++c)
            f.m[r][c] = float(d(r, c));
    return f;
}

// Camera values to linear ProPhoto: ProPhoto's XYZ-to-RGB matrix times the
// camera-to-XYZ matrix, for a camera matrix of 3 rows and `colours` columns.
MatrixD cameraToProPhotoMatrix(const MatrixD& cameraToPcs, int colours)
{
    if (cameraToPcs.rows != 3 || cameraToPcs.cols != colours)
        throw MatrixError("Matrix operator* error");
    return ColorSpace_ProPhoto::Get().FromXYZMatrix() * cameraToPcs;
}

// Calls f(rect, buffers) for every 64 x 64 tile of the plane, one progress
// step per tile. Rows of tiles run side by side on the job pool, each from
// left to right; a row stops after the tile during which the progress was
// cancelled. `buffers` is a scratch block of `scratch` floats of the row's
// own.
template <class F>
void walkTiles(const ISize& size, ProgressData* progress, size_t scratch, F f)
{
    beginTileProgress(progress, IRect(size));
    struct Close {
        ProgressData* p;
        ~Close() { endTileProgress(p); }
    } close{progress};
    const unsigned rows = unsigned((size.h + kTile - 1) / kTile);
    parallel_for(0, rows, [&](unsigned from, unsigned to) {
        std::vector<float> buffer(scratch);
        for (unsigned row = from; row < to; ++row) {
            const int top = int(row) * kTile;
            for (int left = 0; left < size.w; left += kTile) {
                f(IRect(left, top, std::min(size.w, left + kTile), std::min(size.h, top + kTile)), buffer.data());
                if (progress) {
                    progress->step();
                    if (progress->isCanceled())
                        break;
                }
            }
        }
    }, 1, 0);
}

// Applies f to every interleaved RGB float pixel of the plane, in place.
template <class F>
void mapRgb(PixelPlane& plane, ProgressData* progress, F f)
{
    for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
        plane.channelForWrite(id);
    walkTiles(plane.size(), progress, size_t(kTile) * kTile * 3, [&](const IRect& rect, float* buffer) {
        getData(plane, rect, buffer, 0, kRgbFloat);
        const size_t n = size_t(rect.width()) * size_t(rect.height());
        for (size_t i = 0; i < n; ++i)
            f(&buffer[i * 3]);
        setData(plane, rect, buffer, 0, kRgbFloat);
    });
}

float clamp01(float v)
{
    return v > 0.0f ? (v < 1.0f ? v : 1.0f) : 0.0f;
}

} // namespace

void CameraToProPhoto(PixelPlane& plane, const MatrixD& cameraToPcs, ProgressData* progress)
{
    const int colours = int(colorChannelIds(plane).size());
    if (colours > 4)
        return;
    const Matrix3f m = toFloat(cameraToProPhotoMatrix(cameraToPcs, colours));
    if (colours == 4) {
        static const int ids[] = {ChannelId::Green, ChannelId::Cyan, ChannelId::Magenta, ChannelId::Yellow, -1};
        const PixelFormat camera(ids, ElementType::Float);
        PixelPlane out(ChannelSet(0x201C), ElementType::Float, plane.size());
        out.channelForOverwrite(ChannelId::Alpha)->fillRectMax(out.rect());
        for (int id : {ChannelId::Red, ChannelId::Green, ChannelId::Blue})
            out.channelForWrite(id);
        const size_t tile = size_t(kTile) * kTile;
        walkTiles(plane.size(), progress, tile * 7, [&](const IRect& rect, float* buffer) {
            float* in = buffer;
            float* rgb = buffer + tile * 4;
            getData(plane, rect, in, 0, camera);
            const size_t n = size_t(rect.width()) * size_t(rect.height());
            for (size_t i = 0; i < n; ++i) {
                const float* c = &in[i * 4];
                for (int r = 0; r < 3; ++r)
                    rgb[i * 3 + size_t(r)] = m.m[r][0] * c[0] + m.m[r][1] * c[1] + m.m[r][2] * c[2] + m.m[r][3] * c[3];
            }
            setData(out, rect, rgb, 0, kRgbFloat);
        });
        plane.swap(out);
        return;
    }
    mapRgb(plane, progress, [&m](float* p) {
        const float r = p[0], g = p[1], b = p[2];
        p[0] = m.m[0][0] * r + m.m[0][1] * g + m.m[0][2] * b;
        p[1] = m.m[1][0] * r + m.m[1][1] * g + m.m[1][2] * b;
        p[2] = m.m[2][0] * r + m.m[2][1] * g + m.m[2][2] * b;
    });
}

void CompressHighlights(const RawDevelopState& state, PixelPlane& plane, ProgressData* progress)
{
    const int colours = int(colorChannelIds(plane).size());
    if (colours == 4) {
        // The four-colour matrix is checked as the conversion will use it.
        cameraToProPhotoMatrix(state.cameraToPcs, 4);
        return;
    }
    const MatrixD md = cameraToProPhotoMatrix(state.cameraToPcs, 3);
    const Matrix3f m = toFloat(md);
    const Matrix3f n = toFloat(Invert(md));
    mapRgb(plane, progress, [&m, &n](float* p) {
        const float r = p[0], g = p[1], b = p[2];
        const float d = r * r + g * g + b * b;
        if (!(d > 1.5f))
            return;
        const float e = d - 1.5f;
        const float g2 = g * (1.0f + e / 1.5f);
        const float w = 1.0f / (1.0f + 0.5f * e * e);
        float q[3];
        for (int i = 0; i < 3; ++i) {
            const float pi = m.m[i][0] * r + m.m[i][1] * g2 + m.m[i][2] * b;
            q[i] = 4.0f - (4.0f - pi) * w;
        }
        for (int i = 0; i < 3; ++i)
            p[i] = n.m[i][0] * q[0] + n.m[i][1] * q[1] + n.m[i][2] * q[2];
    });
}

void FromProPhoto(PixelPlane& plane, ProgressData* progress)
{
    const Matrix3f x = toFloat(ColorSpace_sRGB::Get().FromXYZMatrix() * ColorSpace_ProPhoto::Get().ToXYZMatrix());
    mapRgb(plane, progress, [&x](float* p) {
        const float r = p[0], g = p[1], b = p[2];
        p[0] = clamp01(x.m[0][0] * r + x.m[0][1] * g + x.m[0][2] * b);
        p[1] = clamp01(x.m[1][0] * r + x.m[1][1] * g + x.m[1][2] * b);
        p[2] = clamp01(x.m[2][0] * r + x.m[2][1] * g + x.m[2][2] * b);
    });
}

} // namespace Pelor::Document::FileFormat
