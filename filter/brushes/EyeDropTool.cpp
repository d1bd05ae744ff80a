/*
 * Picks colours from the picture under the mouse and reports them through colorSelected, as the
 * mean of a square around one pixel or as a running mean along a Shift stroke. An optional ring
 * follows the pointer: sampleRing reads the surroundings into sampled_, averages_ and neighbours_,
 * and drawRing then turns these into the ring's picture, so sampling has to come before drawing.
 * Holding Control locks the ring in place, and clicks then take colours from the ring itself
 * through pickFromRing. Drawing and picking share the geometry in ringField, which keeps what is
 * seen and what is picked in step. Throughout, an alpha of exactly 0 marks a colour slot that
 * holds no sample.
 */
#include "filter/brushes/EyeDropTool.h"

#include "filter/brushes/ToolShapes.h"

#include "datastorage/planes/PixelPlane.h"
#include "datastorage/planes/PlaneTransfer.h"
#include "datastorage/pyramids/DataPyramid.h"
#include "dataview/EyeDropperSample.h"
#include "dataview/ImageWindow.h"
#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"
#include "gui/style/StyleResources.h"

#include <QAction>
#include <QCoreApplication>
#include <QImage>
#include <QMenu>
#include <QSignalMapper>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace Pelor {

using namespace DataStorage;

namespace {

// Side of the ring's picture: offsets -62 to 62 around the centre pixel. The outer radius is
// sqrt(3600) = 60, which leaves a clear margin of two pixels.
constexpr int kRing = 125;
constexpr double kPi = 3.14159265358979323846;
// Inner band 1157 <= r^2 <= 2304, outer band 2304 < r^2 < 3600.
constexpr int kHole = 1157, kMiddle = 2304, kOuter = 3600;
// Sides of the averaged squares, in the order of averages_. They must stay ascending and odd:
// sampleRing reads pixels only for the last one and takes the others as parts of it.
constexpr int kSquares[6] = {3, 5, 11, 31, 51, 101};
// Six of the eight adjacent pixels, clockwise from the one above; (1, 1) and (-1, -1) are not
// among them. The order matches the inner band's sectors, 15 degrees each, from the right
// downwards.
constexpr int kNeighbours[6][2] = {{0, -1}, {1, -1}, {1, 0}, {0, 1}, {-1, 1}, {-1, 0}};
// Ids of the decoration's parts. drawRing uses kRingPicture to replace the picture without
// rebuilding the rest.
enum { kRingPicture = 1, kRingFrame = 2, kRingDot = 3, kRingCircle = 4, kRingCross = 5 };

// The key links an entry, its action and the mapper's signal. A null text makes a separator, and
// size 0 keeps an entry from being taken for a sample size.
const struct {
    const char* key;
    const char* text;
    int size;
} kMenu[] = {{"s1", "Point Sample", 1},       {"s3", "3 x 3 Average", 3},     {"s5", "5 x 5 Average", 5},
             {"s11", "11 x 11 Average", 11}, {"s31", "31 x 31 Average", 31}, {"s51", "51 x 51 Average", 51},
             {"---", nullptr, 0},            {"sRi", "Show Sampling Ring", 0}};


// The field of the ring at offset (x, y) from its centre: 0 none; 1 the
// selected colour, 2 the sampled one, 3 + k neighbour k (inner band); 9 the
// lightness band, 10 + k average k (outer band).
int ringField(double x, double y, double& angle)
{
    // y grows downwards, so it is negated to make angles above the centre positive. The lower left
    // quarter, at -90 degrees and below, has no field, which leaves the picture visible there.
    const double r2 = x * x + y * y;
    angle = std::atan2(-y, x);
    if (r2 < kHole || r2 >= kOuter || angle <= -kPi / 2)
        return 0;
    // Sectors of 15 degrees below the horizontal. Offset (40, 20) has r^2 = 2000 and an angle of
    // about -26.6 degrees, so k = 1 and the field is 4, neighbour 1. Offset (50, 10) has r^2 =
    // 2600 and k = 0, which gives field 10, the 3 x 3 average.
    const int k = std::clamp(int(angle / (-kPi / 12)), 0, 5);
    if (r2 <= kMiddle) {
        if (angle >= kPi / 2)
            return 1;
        if (angle >= 0)
            return 2;
        return 3 + k;
    }
    return angle >= 0 ? 9 : 10 + k;
}

// The colour of hue and saturation of c with lightness moved along the band:
// from l + 0.3 at the right end (t = 0) to l - 0.3 at the left (t = 1).
QColor lightnessVariant(const QColor& c, double t)
{
    qreal h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    // Greys have no hue and report a negative one. Their saturation is 0, so hue 0 yields the same
    // grey.
    if (h < 0)
        h = 0;
    // The ends are clipped to 0..1, so the band of a very light or dark colour is shorter. For l =
    // 0.9 it runs from 1.0 down to 0.6, and its middle, t = 0.5, is 0.8 rather than 0.9.
    const double lo = std::max(0.0, l - 0.3), hi = std::min(1.0, l + 0.3);
    return QColor::fromHslF(h, s, t * lo + (1 - t) * hi, 1.0);
}

} // namespace

// The actions are created without text, so Retranslate has to run after the loop that fills
// actions_.
EyeDropTool::EyeDropTool()
    : stroke_(Colour::fromQColor(QColor(0, 0, 0)))
    , sampled_(Colour::fromQColor(QColor(0, 0, 0)))
    , ringBase_(Colour::fromQColor(QColor(0, 0, 0)))
    , selected_(Colour::fromQColor(QColor(136, 136, 136)))
{
    averages_.fill(sampled_);
    neighbours_.fill(sampled_);
    mapper_ = new QSignalMapper(this);
    // The menu has no parent, so the destructor deletes it; the actions belong to this object.
    menu_ = new QMenu();
    cursor_ = Style::styleCursor("EyeDrop_32x32.png", 2, 15);
    buildRing();
    // The signal is looked up first because only some application classes declare it; a
    // string-based connect to a missing signal would print a warning at run time.
    if (QCoreApplication* app = QCoreApplication::instance())
        if (app->metaObject()->indexOfSignal("languageChanged(QString)") >= 0)
            connect(app, SIGNAL(languageChanged(const QString&)), this, SLOT(Retranslate()));
    for (const auto& entry : kMenu) {
        if (!entry.text) {
            menu_->addSeparator();
            continue;
        }
        auto* action = new QAction(this);
        action->setCheckable(true);
        action->setData(QString::fromLatin1(entry.key));
        connect(action, &QAction::triggered, mapper_, qOverload<>(&QSignalMapper::map));
        mapper_->setMapping(action, QString::fromLatin1(entry.key));
        menu_->addAction(action);
        actions_.push_back(action);
    }
    connect(mapper_, &QSignalMapper::mappedString, this, &EyeDropTool::setAroundSize);
    Retranslate();
}

// Leaves the window while ring_ still exists, since Attach gave a viewport the address of that
// member. A tool that is attached without being the window's current one detaches itself.
EyeDropTool::~EyeDropTool()
{
    if (DataView::ImageWindow* w = Window()) {
        if (w->Tool() == this)
            w->SetTool(nullptr);
        else if (IsAttached())
            EyeDropTool::Detach();
    }
    delete menu_;
}

void EyeDropTool::Retranslate()
{
    for (QAction* a : actions_)
        for (const auto& entry : kMenu)
            if (entry.text && a->data().toString() == QLatin1String(entry.key))
                a->setText(QCoreApplication::translate("Brushes", entry.text));
}

// ---------------------------------------------------------------------------
// The ring

void EyeDropTool::buildRing()
{
    // The position is kept across the rebuild, so the ring stays where moveRing last put it.
    const DAffineTransform saved = ring_.Transform();
    ring_.Reset(2, true, 4, 1.0f);
    // An empty placeholder, added first and filled later by drawRing under the same id. Local
    // coordinates have their origin at the ring's centre, as the dot, circle and cross below show.
    ring_.AddImage(PixelPlane(), IRect(), DPoint(0, 0), true, kRingPicture);
    // On little-endian machines ARGB32 lies in memory as blue, green, red, alpha, the order of the
    // format below. If the image can't be loaded, the ring is built without its frame.
    const QImage frame = QImage(QStringLiteral(":/cursors/EyeDrop_frame.png")).convertToFormat(QImage::Format_ARGB32);
    if (!frame.isNull()) {
        const PixelFormat bgra({ChannelId::Blue, ChannelId::Green, ChannelId::Red, ChannelId::Alpha},
                               ElementType::UInt8);
        PixelPlane plane(bgra, ISize(frame.width(), frame.height()));
        setData(plane, plane.rect(), frame.constBits(), unsigned(frame.bytesPerLine()), bgra);
        const IRect r = plane.rect();
        ring_.AddImage(plane, r, DPoint((r.left + r.right + 1) / 2.0, (r.top + r.bottom + 1) / 2.0), true,
                       kRingFrame);
    }
    ring_.SetStyle(9);
    const DPoint dot(0, 0);
    ring_.AddDots(&dot, 1, true, kRingDot);
    ring_.AddPie(DPoint(0, 0), false, true, kRingCircle, 5.28, 1, 0.0, kToolFullCircle);
    const DPoint cross[8] = {{-8.5, 0}, {-5.5, 0}, {5.5, 0}, {8.5, 0}, {0, -8.5}, {0, -5.5}, {0, 5.5}, {0, 8.5}};
    ring_.AddLines(cross, 8, true, kRingCross);
    ring_.UpdateBounds();
    ring_.SetTransform(saved);
    // Stays hidden until UpdateCursor shows it.
    ring_.SetVisible(false);
}

// Index of alpha within values, negative if the colour has none. In colour space 0 the layout is
// fixed: the grey value at 0 and alpha at 1.
int EyeDropTool::alphaSlot(const Colour& c)
{
    if (c.colorSpace == 0)
        return 1;
    return c.pixelFormat().indexOf(ChannelId::Alpha);
}

// True only for an alpha of exactly 0. A colour without an alpha slot never counts as transparent,
// and the upper bound keeps the index within the five values.
bool EyeDropTool::transparent(const Colour& c)
{
    const int a = alphaSlot(c);
    return a >= 0 && a < 5 && c.values[a] == 0.0f;
}

// Fills the ring's colours for image pixel p, which may lie outside the picture. First everything
// is marked as empty, then each entry that finds a usable pixel is overwritten with an alpha of 1.
void EyeDropTool::sampleRing(IPoint p)
{
    if (!source_ || source_->levelCount() < 1)
        return;
    // The mouse handlers compare against this point to avoid sampling the same pixel again.
    ringPoint_ = p;
    DataPyramid::Level& level = source_->level(0);
    const IRect image(level.size());
    IRect squares[6];
    for (int k = 0; k < 6; ++k) {
        const int n = kSquares[k];
        // Right and bottom are exclusive. For p.x = 10 the 101 square spans -40 to 61 and is
        // clipped to 0..61, while the 3 square spans 9 to 12.
        squares[k] = IRect(p.x - (n - 1) / 2, p.y - (n - 1) / 2, p.x + (n + 1) / 2, p.y + (n + 1) / 2).intersected(image);
    }
    const IRect big = squares[5];
    // Serves as the pattern for all the ring's entries, so they share the picture's format and
    // profile.
    Colour c = Colour::fromPixel(level.pixelFormat(ChannelSet(0x3fffe)), CMM::profileOf(source_->profile()), nullptr);
    const int slot = alphaSlot(c);
    auto clearAll = [&] {
        if (slot >= 0)
            c.values[slot] = 0.0f;
        sampled_ = c;
        averages_.fill(c);
        neighbours_.fill(c);
    };
    // No square reaches the picture. The colours are cleared once on the way out, and further
    // points outside return early until outside_ is reset.
    if (big.isEmpty()) {
        if (outside_)
            return;
        outside_ = true;
        clearAll();
        return;
    }
    outside_ = false;
    clearAll();
    const PixelFormat format = c.pixelFormat();
    const int n = format.count();
    // A Colour holds at most five values; with other channel counts the entries stay cleared.
    if (n < 1 || n > 5)
        return;
    std::vector<float> pixels(size_t(big.area()) * size_t(n));
    level.getData(big, pixels.data(), unsigned(big.width() * format.pixelSize()), format);
    auto at = [&](int x, int y) { return pixels.data() + (size_t(y - big.top) * size_t(big.width()) + size_t(x - big.left)) * size_t(n); };
    // Fully transparent pixels are left out of the means. Others count in full, whatever their
    // alpha: 0.2 weighs as much as 1.
    auto passes = [&](const float* px) { return slot < 0 || !(px[slot] == 0.0f); };

    // Averages over the six squares in one pass per channel.
    for (int ch = 0; ch < n; ++ch) {
        if (ch == slot)
            continue;
        double sums[6] = {0, 0, 0, 0, 0, 0};
        int counts[6] = {0, 0, 0, 0, 0, 0};
        for (int y = big.top; y < big.bottom; ++y)
            for (int x = big.left; x < big.right; ++x) {
                const float* px = at(x, y);
                if (!passes(px))
                    continue;
                for (int k = 0; k < 6; ++k)
                    if (squares[k].contains(x, y)) {
                        sums[k] += double(px[ch]);
                        ++counts[k];
                    }
            }
        // A square without usable pixels keeps its alpha of 0 and is drawn grey, which also avoids
        // a division by zero.
        for (int k = 0; k < 6; ++k)
            if (counts[k] > 0) {
                averages_[size_t(k)].values[ch] = float(std::clamp(sums[k] / counts[k], 0.0, 1.0));
                if (slot >= 0)
                    averages_[size_t(k)].values[slot] = 1.0f;
            }
    }
    // p itself may be off the picture while the large square still overlaps it. Then the averages
    // are filled but sampled_ stays empty.
    if (big.contains(p.x, p.y)) {
        // The sampled colour: the mean over the single pick's square.
        const int e = (sampleSize_ - 1) / 2;
        // For a sample size of 5, e is 2 and the square covers p.x - 2 to p.x + 2. The largest
        // menu size, 51, fits within the 101 square, so the pixels already read suffice.
        const IRect own = IRect(p.x - e, p.y - e, p.x - e + sampleSize_, p.y - e + sampleSize_).intersected(big);
        double sums[5] = {0, 0, 0, 0, 0};
        int count = 0;
        for (int y = own.top; y < own.bottom; ++y)
            for (int x = own.left; x < own.right; ++x) {
                const float* px = at(x, y);
                if (!passes(px))
                    continue;
                for (int ch = 0; ch < n; ++ch)
                    sums[ch] += double(px[ch]);
                ++count;
            }
        if (count > 0) {
            for (int ch = 0; ch < n; ++ch)
                if (ch != slot)
                    sampled_.values[ch] = float(std::clamp(sums[ch] / count, 0.0, 1.0));
            if (slot >= 0)
                sampled_.values[slot] = 1.0f;
        }
    }
    // Neighbours are single pixels, not means; those off the picture or fully transparent stay
    // empty.
    for (int k = 0; k < 6; ++k) {
        const int x = p.x + kNeighbours[k][0], y = p.y + kNeighbours[k][1];
        if (!big.contains(x, y) || !passes(at(x, y)))
            continue;
        const float* px = at(x, y);
        for (int ch = 0; ch < n; ++ch)
            neighbours_[size_t(k)].values[ch] = ch == slot ? 1.0f : px[ch];
    }
}

// In colour space 0 the alpha is put into the QColor explicitly, from values[1].
QColor EyeDropTool::painted(const Colour& c) const
{
    QColor q = c.toQColor();
    if (c.colorSpace == 0)
        q.setAlphaF(std::clamp(double(c.values[1]), 0.0, 1.0));
    return q;
}

// Renders the stored colours into the ring's picture and samples nothing itself, so it must follow
// any change to them.
void EyeDropTool::drawRing()
{
    // Zeroed each time, so that pixels in no field, such as the hole and the lower left quarter,
    // stay transparent.
    buffer_.assign(size_t(kRing) * kRing * 4, 0);
    const QColor grey(136, 136, 136);
    const QColor sampled = transparent(sampled_) ? grey : painted(sampled_);
    // Until a colour has been picked, or if the last one is empty, the selected field shows the
    // sampled colour.
    const QColor selected = transparent(selected_) ? sampled : painted(selected_);
    QColor averages[6], neighbours[6];
    for (int k = 0; k < 6; ++k) {
        averages[k] = transparent(averages_[size_t(k)]) ? grey : painted(averages_[size_t(k)]);
        neighbours[k] = transparent(neighbours_[size_t(k)]) ? grey : painted(neighbours_[size_t(k)]);
    }
    for (int y = -62; y <= 62; ++y)
        for (int x = -62; x <= 62; ++x) {
            double a = 0;
            const int field = ringField(x, y, a);
            if (field == 0)
                continue;
            QColor c;
            if (field == 1)
                c = selected;
            else if (field == 2)
                c = sampled;
            else if (field < 9)
                c = neighbours[field - 3];
            else if (field == 9)
                c = lightnessVariant(sampled, a / kPi);
            else
                c = averages[field - 10];
            uint8_t* px = buffer_.data() + (size_t(y + 62) * kRing + size_t(x + 62)) * 4;
            px[0] = uint8_t(c.red());
            px[1] = uint8_t(c.green());
            px[2] = uint8_t(c.blue());
            // Fields are drawn opaque even where the colour itself has a partial alpha.
            px[3] = 255;
        }
    const PixelFormat rgba({ChannelId::Red, ChannelId::Green, ChannelId::Blue, ChannelId::Alpha}, ElementType::UInt8);
    PixelPlane plane(rgba, ISize(kRing, kRing));
    setData(plane, plane.rect(), buffer_.data(), 0, rgba);
    ring_.BeginUpdate();
    ring_.UpdateImage(kRingPicture, plane, IRect(0, 0, kRing, kRing), DPoint(62.5, 62.5));
    ring_.EndUpdate();
}

// Sets sampled_ to the colour of the field under viewport point v. It uses ringBase_ for the
// sampled field and the lightness band, because sampled_ is altered at the start.
void EyeDropTool::pickFromRing(const QPoint& v)
{
    const int slot = alphaSlot(sampled_);
    // Marks the result as empty beforehand, so if the colour has an alpha slot, a click beside the
    // fields leaves it transparent and OnMousePress reports nothing.
    if (slot >= 0)
        sampled_.values[slot] = 0.0f;
    const DAffineTransform& t = ring_.Transform();
    // moveRing stores the ring's centre as the translation, in viewport coordinates.
    const double dx = v.x() - std::round(t.m31), dy = v.y() - std::round(t.m32);
    double a = 0;
    const int field = ringField(dx, dy, a);
    if (field == 0)
        return;
    if (field == 9) {
        const QColor base = painted(ringBase_);
        if (base.alpha() == 0)
            return;
        const QColor c = lightnessVariant(base, a / kPi);
        if (sampled_.colorSpace == 0) {
            // A grey takes the new lightness directly: with base lightness 0.5 and a click at 45
            // degrees, t = 0.25 gives 0.25 * 0.2 + 0.75 * 0.8 = 0.65.
            sampled_.values[0] = float(c.lightnessF());
            sampled_.values[1] = 1.0f;
        } else {
            Colour converted = Colour::fromQColor(c);
            Colour target = sampled_;
            converted.convertToSpaceOf(target);
            sampled_ = target;
        }
    } else if (field >= 10) {
        sampled_ = averages_[size_t(field - 10)];
    } else if (field == 1) {
        sampled_ = selected_;
    } else if (field == 2) {
        sampled_ = ringBase_;
    } else {
        sampled_ = neighbours_[size_t(field - 3)];
    }
}

// ---------------------------------------------------------------------------
// Picking

bool EyeDropTool::imageEmpty() const
{
    GPU::FastViewport* v = ActiveViewport();
    if (!v)
        return true;
    const ISize s = v->BaseImageSize();
    return s.w <= 0 || s.h <= 0;
}

IPoint EyeDropTool::imagePixel(const IPoint& point) const
{
    GPU::FastViewport* v = ActiveViewport();
    return v ? v->ViewportToImagePixel(point) : IPoint();
}

bool EyeDropTool::insideImage(const IPoint& q) const
{
    GPU::FastViewport* v = ActiveViewport();
    return v && IRect(v->BaseImageSize()).contains(q);
}

// Picks around one pixel with the chosen sample size. If the point is off the picture or the
// sampling fails, the earlier colour stays and no signal is sent.
void EyeDropTool::singlePick(const IPoint& q)
{
    if (!insideImage(q) || !source_)
        return;
    Colour c;
    DataView::EyeDropperSource src;
    src.pyramid = source_;
    if (!DataView::sampleEyeDropper(src, ActiveViewport()->BaseImageSize(), q, sampleSize_, c, kMinAlpha))
        return;
    if (showRing_) {
        sampled_ = c;
        selected_ = c;
    }
    emit colorSelected(painted(c));
}

// Adds one pixel to the stroke, with a sample size of 1 whatever the menu says. Pixels that can't
// be sampled don't raise the count, so they don't affect the mean.
void EyeDropTool::accumulate(const IPoint& q)
{
    if (!insideImage(q) || !source_)
        return;
    Colour c;
    DataView::EyeDropperSource src;
    src.pyramid = source_;
    if (!DataView::sampleEyeDropper(src, ActiveViewport()->BaseImageSize(), q, 1, c, kMinAlpha))
        return;
    // The first pixel supplies the colour space and format for the whole stroke; emitStrokeAverage
    // later replaces its channel values.
    if (strokeCount_ == 0)
        stroke_ = c;
    const int slot = alphaSlot(c);
    ++strokeCount_;
    if (c.colorSpace == 0) {
        strokeSums_[0] += double(c.values[0]);
        return;
    }
    for (int k = 0; k < 5; ++k)
        if (k != slot)
            strokeSums_[k] += double(c.values[k]);
}

// Walks the pixels from a to b, one step at a time along the longer axis, so fast mouse moves
// leave no gaps. a is skipped because it has already been counted. From (0, 0) to (4, 2) it visits
// (1, 1), (2, 1), (3, 2) and (4, 2); with a equal to b it visits nothing.
void EyeDropTool::accumulateLine(const IPoint& a, const IPoint& b)
{
    const int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    const int n = std::max(dx, dy), minor = std::min(dx, dy);
    const int sx = b.x > a.x ? 1 : -1, sy = b.y > a.y ? 1 : -1;
    int error = 2 * minor - n;
    IPoint p = a;
    for (int i = 0; i < n; ++i) {
        const bool step = error >= 0;
        if (dx >= dy) {
            p.x += sx;
            if (step)
                p.y += sy;
        } else {
            p.y += sy;
            if (step)
                p.x += sx;
        }
        if (step)
            error -= 2 * n;
        error += 2 * minor;
        accumulate(p);
    }
}

// Reports the mean of the stroke so far. The sums are kept, so later calls refine it: pixels of
// 0.2, 0.4 and 0.9 reported one by one give 0.2, 0.3 and 0.5.
void EyeDropTool::emitStrokeAverage()
{
    if (strokeCount_ == 0)
        return;
    const int slot = alphaSlot(stroke_);
    if (stroke_.colorSpace == 0) {
        stroke_.values[0] = float(strokeSums_[0] / strokeCount_);
    } else {
        for (int k = 0; k < 5; ++k)
            if (k != slot)
                stroke_.values[k] = float(strokeSums_[k] / strokeCount_);
        if (slot >= 0)
            stroke_.values[slot] = 1.0f;
    }
    if (showRing_) {
        sampled_ = stroke_;
        selected_ = stroke_;
    }
    emit colorSelected(painted(stroke_));
}

// ---------------------------------------------------------------------------
// The tool

void EyeDropTool::moveRing(const QPoint& p)
{
    ring_.SetTransform(viewTranslation(p.x(), p.y()));
}

void EyeDropTool::Attach(DataView::ImageWindow* window)
{
    AbstractTool::Attach(window);
    pressed_ = false;
    ringLocked_ = false;
    // No picture pixel has x = -1, so the next move over the picture counts as a new pixel and is
    // sampled.
    ringPoint_.x = -1;
    GPU::FastViewport* v = ActiveViewport();
    if (v)
        v->ConnectDecoration(&ring_, 1);
    GPU::FastViewport* under = window ? window->ViewportAt(QCursor::pos()) : nullptr;
    inside_ = under != nullptr;
    if (under) {
        moveRing(under->MapFromGlobal(QCursor::pos()));
        UpdateCursor(kCursorRefresh);
    } else {
        UpdateCursor(kCursorGiveBack);
    }
}

void EyeDropTool::Detach()
{
    inside_ = false;
    // The cursor is given back and the ring disconnected before the base class detaches, as both
    // steps need the active viewport.
    UpdateCursor(kCursorGiveBack);
    if (GPU::FastViewport* v = ActiveViewport())
        if (v->IsConnected(&ring_))
            v->DisconnectDecoration(&ring_);
    AbstractTool::Detach();
}

// Brings cursor and ring in line with the state. Giving back, or an empty picture, hides the ring;
// otherwise the ring replaces a blank cursor, or cursor_ is shown if the ring is off.
void EyeDropTool::UpdateCursor(int state)
{
    // A refresh must not take the cursor from whoever owns it at the moment.
    if (state == kCursorRefresh && Window() && !OwnsCursor())
        return;
    GPU::FastViewport* v = ActiveViewport();
    if (!v)
        return;
    if (state == kCursorGiveBack || imageEmpty()) {
        ring_.SetVisible(false);
        CursorStateTakes(kCursorGiveBack);
        return;
    }
    if (showRing_) {
        // The ring may have been hidden or stale, so it is sampled at the pointer's present
        // position before being shown.
        if (state == kCursorRefresh) {
            const QPoint c = v->MapFromGlobal(QCursor::pos());
            sampleRing(v->ViewportToImagePixel(IPoint(c.x(), c.y())));
            drawRing();
        }
        if (CursorStateTakes(state))
            SetViewCursor(QCursor(Qt::BlankCursor));
    } else if (CursorStateTakes(state)) {
        SetViewCursor(cursor_);
    }
    ring_.SetVisible(showRing_);
}

void EyeDropTool::OnEnter(const IPoint& point)
{
    // While locked, the ring must stay put so the pointer can travel to its fields; OnKeyRelease
    // catches up on a leave that was ignored.
    if (ringLocked_)
        return;
    inside_ = true;
    moveRing(QPoint(point.x, point.y));
    UpdateCursor(kCursorRefresh);
}

void EyeDropTool::OnLeave(const IPoint&)
{
    if (ringLocked_)
        return;
    inside_ = false;
    UpdateCursor(kCursorGiveBack);
}

void EyeDropTool::OnMousePress(const IPoint& point, int buttons, int modifiers, int button, bool* consumed, qint64,
                               const DataView::PenState*)
{
    if (!inside_ || imageEmpty())
        return;
    if (button == Qt::RightButton) {
        if (!(modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) &&
            insideImage(imagePixel(point))) {
            *consumed = true;
            // Opened from the event loop, after this handler has returned.
            QTimer::singleShot(0, this, &EyeDropTool::paramMenuExec);
        }
        (void)buttons;
        return;
    }
    if (button != Qt::LeftButton)
        return;
    *consumed = true;
    pressed_ = true;
    // With the ring locked, the click chooses a field and the picture under it is not sampled. The
    // picked colour becomes the new ringBase_, so repeated clicks on the lightness band go on from
    // the last result.
    if (showRing_ && ringLocked_) {
        pickFromRing(QPoint(point.x, point.y));
        if (!transparent(sampled_)) {
            selected_ = sampled_;
            ringBase_ = sampled_;
            drawRing();
            emit colorSelected(painted(sampled_));
        }
        return;
    }
    // Decided at the press and kept until the release; changing Shift during the drag has no
    // effect.
    strokeMode_ = (modifiers & Qt::ShiftModifier) != 0;
    const IPoint q = imagePixel(point);
    lastPoint_ = q;
    // Must come before the pick, which replaces sampled_ with its own result; the other way round
    // the picked colour would be overwritten.
    if (showRing_ && !(q == ringPoint_))
        sampleRing(q);
    if (strokeMode_) {
        qWarning("TRACK: EyeDropTool::StrokeStart()\n");
        std::fill(std::begin(strokeSums_), std::end(strokeSums_), 0.0);
        strokeCount_ = 0;
        // Counts and reports the starting pixel at once, so a Shift click without a drag also
        // picks a colour.
        accumulate(q);
        emitStrokeAverage();
    } else {
        singlePick(q);
    }
    if (showRing_)
        drawRing();
}

void EyeDropTool::OnMouseMove(const IPoint& point, int buttons, int, bool* consumed, qint64,
                              const DataView::PenState*)
{
    if (!inside_ || imageEmpty() || (showRing_ && ringLocked_))
        return;
    *consumed = true;
    const IPoint q = imagePixel(point);
    // In a magnified view many mouse positions fall on one image pixel. The ring then moves, but
    // isn't sampled or drawn again.
    bool moved = !(q == ringPoint_);
    if (showRing_ && moved)
        sampleRing(q);
    if ((buttons & Qt::LeftButton) && pressed_ && !(q == lastPoint_)) {
        if (strokeMode_) {
            accumulateLine(lastPoint_, q);
            emitStrokeAverage();
        } else {
            singlePick(q);
        }
        // The next segment starts here, and as accumulateLine skips its start, the joint isn't
        // counted twice.
        lastPoint_ = q;
        moved = true;
    }
    if (showRing_) {
        moveRing(QPoint(point.x, point.y));
        if (moved)
            drawRing();
    }
}

void EyeDropTool::OnMouseRelease(const IPoint& point, int, int, int button, bool* consumed, qint64,
                                 const DataView::PenState*)
{
    if (!inside_ || button != Qt::LeftButton || imageEmpty() || !pressed_)
        return;
    *consumed = true;
    // Cleared with a locked ring too, so a press on the ring doesn't turn into a drag after
    // unlocking.
    pressed_ = false;
    if (!(showRing_ && ringLocked_)) {
        const IPoint q = imagePixel(point);
        bool moved = !(q == ringPoint_);
        if (showRing_ && moved)
            sampleRing(q);
        // The release may come at a pixel no move event reported, so the last stretch is handled
        // here as well.
        if (!(q == lastPoint_)) {
            if (strokeMode_) {
                accumulateLine(lastPoint_, q);
                emitStrokeAverage();
            } else {
                singlePick(q);
            }
            lastPoint_ = q;
            moved = true;
        }
        if (showRing_ && moved) {
            moveRing(QPoint(point.x, point.y));
            drawRing();
        }
    }
    strokeMode_ = false;
}

void EyeDropTool::OnKeyPress(int key, int modifiers, bool, bool* consumed, qint64)
{
    GPU::FastViewport* v = MainViewport();
    if (!v || v->BaseImageSize().w <= 0 || v->BaseImageSize().h <= 0)
        return;
    if (key == Qt::Key_Menu || (key == Qt::Key_F10 && (modifiers & Qt::ShiftModifier))) {
        const QPoint c = v->MapFromGlobal(QCursor::pos());
        if (IRect(v->BaseImageSize()).contains(v->ViewportToImagePixel(IPoint(c.x(), c.y())))) {
            *consumed = true;
            QTimer::singleShot(0, this, &EyeDropTool::paramMenuExec);
        }
        return;
    }
    if (key == Qt::Key_Control && showRing_) {
        *consumed = true;
        ringLocked_ = true;
        // Keeps the colour under the ring at locking, which pickFromRing needs after it has
        // changed sampled_.
        ringBase_ = sampled_;
        // The blank cursor gives way to a visible one, as the pointer now moves independently of
        // the ring.
        if (GPU::GPUWidget* w = ViewWidget())
            w->setCursor(cursor_);
    }
}

void EyeDropTool::OnKeyRelease(int key, int, bool, bool* consumed, qint64)
{
    if (key != Qt::Key_Control || !showRing_ || !ringLocked_)
        return;
    *consumed = true;
    ringLocked_ = false;
    if (imageEmpty())
        return;
    SetViewCursor(QCursor(Qt::BlankCursor));
    GPU::FastViewport* v = ActiveViewport();
    const QPoint c = v->MapFromGlobal(QCursor::pos());
    // Leave events were ignored during the lock, so the pointer may be outside the view by now. If
    // so, the steps of OnLeave are made up for here.
    if (!v->ViewportRect().contains(c)) {
        inside_ = false;
        UpdateCursor(kCursorGiveBack);
        return;
    }
    // The ring jumps back to the pointer and is sampled again if that is a different pixel.
    moveRing(c);
    const IPoint q = v->ViewportToImagePixel(IPoint(c.x(), c.y()));
    if (!(q == ringPoint_)) {
        sampleRing(q);
        drawRing();
    }
}

// Sets the check marks from the current state each time, since a click toggles an action on its
// own and could leave several sizes checked. popup returns at once; the choice arrives in
// setAroundSize through the mapper.
void EyeDropTool::paramMenuExec()
{
    for (QAction* a : actions_) {
        const QString key = a->data().toString();
        if (key == QLatin1String("sRi"))
            a->setChecked(showRing_);
        else
            for (const auto& entry : kMenu)
                if (entry.text && key == QLatin1String(entry.key))
                    a->setChecked(entry.size == sampleSize_);
    }
    menu_->popup(QCursor::pos());
}

// Takes a menu key; an unknown one changes nothing. A new size applies from the next pick on and
// doesn't resample the last one.
void EyeDropTool::setAroundSize(const QString& key)
{
    const bool ringBefore = showRing_;
    bool known = false;
    for (const auto& entry : kMenu)
        if (entry.text && entry.size > 0 && key == QLatin1String(entry.key)) {
            sampleSize_ = entry.size;
            known = true;
        }
    if (key == QLatin1String("sRi")) {
        for (QAction* a : actions_)
            if (a->data().toString() == key)
                showRing_ = a->isChecked();
        known = true;
    }
    if (!known)
        return;
    GPU::FastViewport* v = ActiveViewport();
    if (!v)
        return;
    const QPoint c = v->MapFromGlobal(QCursor::pos());
    // The pointer has moved while the menu was open, so the ring is brought back under it, or
    // hidden if the pointer is off the view.
    if (v->ViewportRect().contains(c)) {
        moveRing(c);
        if (showRing_ != ringBefore)
            UpdateCursor(kCursorRefresh);
    } else {
        UpdateCursor(kCursorGiveBack);
    }
}

} // namespace Pelor
