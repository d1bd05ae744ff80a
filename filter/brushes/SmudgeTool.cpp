/*
 * Carries a square of pixels along the stroke and mixes it with the picture at each pixel step. A
 * stroke needs its calls in order: BeginStroke fixes the strength, StrokePoint on the press picks
 * the working format and fills load_, and StrokeSegment then reads the move's box into work_, runs
 * smear along the path and writes the box back. The load carries over between segments, so each
 * one depends on what the previous one left in it. Panel changes go to strength_ and reach the
 * pixels at the next BeginStroke.
 */
#include "filter/brushes/SmudgeTool.h"

#include "datastorage/planes/PlaneTransfer.h"
#include "filter/styles/StyleMath.h"

#include "gui/widgets/PelorParam.h"

#include <QCoreApplication>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace Pelor {

using namespace DataStorage;

SmudgeTool::SmudgeTool(QObject* parent) : BrushTool(parent)
{
    minimumSize = 1;
    maximumSize = 300;
}

SmudgeTool::~SmudgeTool()
{
    // Stopped here because this class's buffers and overrides are already gone when the base
    // destructor runs.
    StopThread();
}

QWidget* SmudgeTool::CreateContextUI()
{
    if (!contextPanel_) {
        if (!Window())
            return nullptr;
        QVBoxLayout* layout = NewPanel("m_toolContextUI");
        strengthParam_ = AddStrengthRow(layout, int(std::lround(strength_ * 100.0f)));
        connect(strengthParam_, qOverload<int>(&PelorParam::valueChanged), this, &SmudgeTool::setStrength);
        FinishPanel(layout);
        Retranslate();
    }
    // Runs on each request, also when the panel already exists, so RestorePanelState returns to
    // the values held at the latest opening.
    SavePanelState();
    return contextPanel_;
}

void SmudgeTool::Retranslate()
{
    if (!contextPanel_)
        return;
    RetranslateCommonRows("Brush size, px", nullptr, "BRUSH_SIZE_PARAM_HINT", nullptr, "Common");
    strengthParam_->setText(QCoreApplication::translate("Brushes", "Strength, %", "SmudgeTool"));
    strengthParam_->setStatusTip(QCoreApplication::translate("Brushes", "SmudgeTool_HINT_Strength"));
}

void SmudgeTool::SavePanelState()
{
    BrushTool::SavePanelState();
    savedStrength_ = strength_;
}

void SmudgeTool::RestorePanelState()
{
    BrushTool::RestorePanelState();
    strength_ = savedStrength_;
}

void SmudgeTool::setDefaults()
{
    strength_ = 0.5f;
    BrushTool::setDefaults();
    if (strengthParam_)
        strengthParam_->setValue(int(std::lround(strength_ * 100.0f)));
}

void SmudgeTool::Detach()
{
    BrushTool::Detach();
    // Swapping with an empty vector gives the memory back, which clear() would not. An empty load_
    // also makes StrokeSegment return early until the next press.
    std::vector<uint8_t>().swap(load_);
    std::vector<uint8_t>().swap(loaded_);
    std::vector<uint8_t>().swap(work_);
    std::vector<uint8_t>().swap(read_);
}

void SmudgeTool::setStrength(int n)
{
    strength_ = float(std::clamp(n, 1, 100)) / 100.0f;
}

void SmudgeTool::BeginStroke()
{
    BrushTool::BeginStroke();
    strokeStrength_ = strength_;
}

// Reads premultiply_, so StrokePoint has to set that first. Without premultiplying, alpha is left
// out of the format and smear never mixes it. 8-bit pictures are worked in 16 bits, where the
// repeated mixing loses less to rounding.
PixelFormat SmudgeTool::workFormat() const
{
    ChannelSet set = snapshot_.presentChannels(kPlaneChannels);
    if (!premultiply_)
        set.remove(ChannelId::Alpha);
    const int type = snapshot_.commonType();
    const int sample = premultiply_ ? ElementType::Float
                       : (type == ElementType::UInt8 || type == ElementType::UInt16) ? ElementType::UInt16
                                                                                        : type;
    return PixelFormat(set, sample);
}

IRect SmudgeTool::square(int qx, int qy) const
{
    // Right and bottom are exclusive: size 5 at qx 10 covers 8 to 12, size 4 covers 8 to 11.
    const int size = strokeBrush().size;
    const int left = qx - size / 2, top = qy - size / 2;
    return IRect(left, top, left + size, top + size);
}

template <class T>
void SmudgeTool::premultiply(T* pixels, size_t count, bool divide, const T* original)
{
    const int alpha = format_.indexOf(ChannelId::Alpha);
    const int n = format_.count();
    if (alpha < 0)
        return;
    for (size_t p = 0; p < count; ++p) {
        T* px = pixels + p * size_t(n);
        const T a = px[alpha];
        // The negated test also catches a NaN alpha, which a plain a < 1e-6 would let through to
        // the division.
        if (divide && !(a >= T(1e-6))) {
            // A pixel that stays transparent has no colour left to divide
            // out: it keeps the colour it was read with.
            if (original)
                for (int c = 0; c < n; ++c)
                    if (c != alpha)
                        px[c] = original[p * size_t(n) + size_t(c)];
            continue;
        }
        for (int c = 0; c < n; ++c)
            if (c != alpha)
                px[c] = divide ? px[c] / a : px[c] * a;
    }
}

void SmudgeTool::StrokePoint(const StrokeMessage& m)
{
    if (m.kind != StrokeMessage::Press)
        return;
    uint8_t uniform[8];
    const DataChannel* alpha = snapshot_.channel(ChannelId::Alpha);
    premultiply_ = alpha && !alpha->isUniform(uniform);
    format_ = workFormat();
    loadSize_ = strokeBrush().size;
    const size_t cells = size_t(loadSize_) * size_t(loadSize_);
    load_.assign(cells * size_t(format_.pixelSize()), 0);
    loaded_.assign(cells, 0);

    const IRect sq = square(Filter::truncSaturated(m.x), Filter::truncSaturated(m.y));
    const IRect inside = sq.intersected(working_.rect());
    if (inside.isEmpty())
        return;
    // getData reads only the part inside the picture, each pixel in its place.
    getData(working_, sq, load_.data(), unsigned(loadSize_ * format_.pixelSize()), format_);
    if (premultiply_)
        premultiply(reinterpret_cast<float*>(load_.data()), cells, false);
    // Size 5 pressed at (1, 1) gives a square from -1 to 3, so cell 0 of each row stays unmarked
    // and cells 1 to 4 are marked.
    for (int y = inside.top; y < inside.bottom; ++y)
        std::fill_n(loaded_.begin() + (y - sq.top) * loadSize_ + (inside.left - sq.left), inside.width(), 1);
}

// One step of the drag. load_ is indexed relative to the square, so the same load cell lands on a
// new picture pixel at each step. Load and picture both change in place, which makes the order of
// steps matter.
template <class T>
void SmudgeTool::smear(int qx, int qy, const IRect& box, T* work)
{
    const IRect sq = square(qx, qy);
    const IRect part = sq.intersected(box);
    if (part.isEmpty())
        return;
    const int t = int(std::lround(strokeStrength_ * 100.0f));
    const int n = format_.count();
    const int size = loadSize_;
    // The stamp centred on the square, nearest sampling.
    const int N = stamp_.width();
    const float c = float(size) * 0.5f;
    // Lines up the stamp's centre with the square's. Size 5 with a stamp 5 wide gives a = 2 and
    // columns 0 to 4; a stamp 6 wide gives a = 3 and again columns 0 to 4.
    int a = int(std::floor(c));
    if (N % 2 == 0 && c - float(a) >= 0.5f)
        ++a;
    T* load = reinterpret_cast<T*>(load_.data());
    for (int y = part.top; y < part.bottom; ++y) {
        const int j = y - sq.top;
        for (int x = part.left; x < part.right; ++x) {
            const int i = x - sq.left;
            const uint32_t O = stamp_.at(N / 2 + i - a, N / 2 + j - a);
            if (O == 0)
                continue;
            T* L = load + (size_t(j) * size_t(size) + size_t(i)) * size_t(n);
            T* I = work + (size_t(y - box.top) * size_t(box.width()) + size_t(x - box.left)) * size_t(n);
            uint8_t& filled = loaded_[size_t(j) * size_t(size) + size_t(i)];
            // A cell that lay outside the picture so far has nothing to lay down: it picks up this
            // pixel and leaves the picture alone.
            if (!filled) {
                std::copy(I, I + n, L);
                filled = 1;
                continue;
            }
            for (int k = 0; k < n; ++k) {
                if constexpr (std::is_same_v<T, uint16_t>) {
                    // The load is updated first, and its new value is what gets painted. With t =
                    // 50, L = 60000 and I = 20000, l is 40000; O = 32768 then gives I = 30000. The
                    // largest sum, 65535 * 65535, still fits in 32 bits.
                    const uint32_t l = (uint32_t(t) * L[k] + uint32_t(100 - t) * I[k]) / 100;
                    L[k] = uint16_t(l);
                    I[k] = uint16_t((O * l + (65535 - O) * I[k]) / 65535);
                } else {
                    const T l = (L[k] * T(t) + I[k] * T(100 - t)) / T(100);
                    L[k] = l;
                    I[k] = (l * T(O) + I[k] * T(65535 - O)) / T(65535);
                }
            }
        }
    }
}

void SmudgeTool::StrokeSegment(const StrokeMessage& from, const StrokeMessage& to)
{
    float x0 = float(from.x), y0 = float(from.y), x1 = float(to.x), y1 = float(to.y);
    if (x0 == x1 && y0 == y1)
        return;
    if (x0 == x1)
        x1 = std::nextafter(x1, INFINITY);
    if (y0 == y1)
        y1 = std::nextafter(y1, INFINITY);
    if (load_.empty() || format_.isEmpty())
        return;
    const float half = float(strokeBrush().size) * 0.5f;
    IRect box(Filter::truncSaturated(double(std::min(x0, x1) - half)),
              Filter::truncSaturated(double(std::min(y0, y1) - half)),
              Filter::truncSaturated(double(std::max(x0, x1) + half + 1.0f)),
              Filter::truncSaturated(double(std::max(y0, y1) + half + 1.0f)));
    box = box.intersected(working_.rect());
    if (box.isEmpty())
        return;
    const int sx0 = Filter::truncSaturated(double(x0)), sy0 = Filter::truncSaturated(double(y0));
    const int ex = Filter::truncSaturated(double(x1)), ey = Filter::truncSaturated(double(y1));
    // A move within one pixel, such as (3.2, 5.1) to (3.9, 5.6), has no step to smear.
    if (sx0 == ex && sy0 == ey)
        return;

    const size_t count = size_t(box.area());
    work_.resize(count * size_t(format_.pixelSize()));
    getData(working_, box, work_.data(), unsigned(box.width() * format_.pixelSize()), format_);
    const int type = format_.commonType();
    if (premultiply_) {
        // Copied before the multiplication, since the division at the end needs the colours as
        // they were read.
        read_ = work_;
        premultiply(reinterpret_cast<float*>(work_.data()), count, false);
    }

    auto smearAt = [&](int x, int y) {
        if (type == ElementType::UInt16)
            smear(x, y, box, reinterpret_cast<uint16_t*>(work_.data()));
        else if (type == ElementType::Float)
            smear(x, y, box, reinterpret_cast<float*>(work_.data()));
    };
    // Integer steps from the start (not smeared) to the end (smeared).
    const int sx = ex < sx0 ? -1 : 1, sy = ey < sy0 ? -1 : 1;
    // Doubled distances keep the error term in integers. From (0, 0) to (4, 2), dx = 8, dy = 4 and
    // e starts at 0, so the stamps fall on (1, 1), (2, 1), (3, 2) and (4, 2). The longer axis
    // advances on every pass, which guarantees that the loop ends.
    const int dx = 2 * std::abs(ex - sx0), dy = 2 * std::abs(ey - sy0);
    int x = sx0, y = sy0;
    if (dy < dx) {
        int e = dy - dx / 2;
        while (x != ex) {
            const bool over = e >= 0;
            if (over)
                y += sy;
            x += sx;
            smearAt(x, y);
            e += dy;
            if (over)
                e -= dx;
        }
    } else {
        int e = dx - dy / 2;
        while (y != ey) {
            const bool over = e >= 0;
            y += sy;
            if (over)
                x += sx;
            smearAt(x, y);
            e += dx;
            if (over)
                e -= dy;
        }
    }
    // The picture holds unmultiplied colours, so the weighting has to come out before the write.
    if (premultiply_)
        premultiply(reinterpret_cast<float*>(work_.data()), count, true, reinterpret_cast<const float*>(read_.data()));
    setData(working_, box, work_.data(), unsigned(box.width() * format_.pixelSize()), format_);
    changed_.addRect(tileAligned(box, working_.size()));
}

} // namespace Pelor
