#include "gui/widgets/ColorMixers.h"

#include "gui/style/StyleScaling.h"

#include <QFontDatabase>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {

namespace ColorMixersFile {
namespace {

Q_LOGGING_CATEGORY(guiCategory, "lib.gui")

struct Channel {
    float startAngle;
    QRgb sector;
    QRgb pale;
};

const Channel kChannels[6] = {
    {-60, 0xffff0000, 0xffc86464}, {60, 0xff00ff00, 0xff64c864},  {-180, 0xff0000ff, 0xff6464c8},
    {120, 0xff00ffff, 0xff64c8c8}, {-120, 0xffff00ff, 0xffc864c8}, {0, 0xffffff00, 0xffc8c864},
};

const double kPi = 3.14159265358979323846;

double scale()
{
    const double s = Style::uiScale();
    return std::isfinite(s) && s > 0 ? s : 1.0;
}

QPointF direction(float degrees)
{
    const float t = degrees * float(kPi) / 180.0f;
    return QPointF(double(std::cos(t)), double(std::sin(t)));
}

int trunc255(double v)
{
    return int(v * 255 + 0.5);
}

} // namespace
} // namespace ColorMixersFile

GrayMixer::GrayMixer(QWidget* parent) : QWidget(parent) {}

int GrayMixer::radiusOf(float weight, double scale)
{
    return int(std::floor(((double(weight) + 2) / 5 * 49 + 15) * scale + 0.5));
}

QSize GrayMixer::sizeHint() const
{
    const double s = ColorMixersFile::scale();
    return QSize(int(64 * s), int(64 * s * 0.866));
}

void GrayMixer::resizeEvent(QResizeEvent* event)
{
    QResizeEvent fixed(sizeHint(), event->oldSize());
    QWidget::resizeEvent(&fixed);
}

void GrayMixer::setValues(const float values[6])
{
    std::array<float, 6> next{};
    for (int i = 0; i < 6; ++i)
        next[size_t(i)] = std::isfinite(values[i]) ? std::clamp(values[i], -2.0f, 3.0f) : 0.5f;
    if (next == m_weights)
        return;
    m_weights = next;
    update();
    if (m_pressed)
        m_changePending = true;
    else
        emit changed();
}

void GrayMixer::probe(const QPoint& pos, int& channel, float& weight) const
{
    static const int kSectorChannel[6] = {0, 4, 2, 3, 1, 5};
    const double s = ColorMixersFile::scale();
    const QPoint c((width() - 1) / 2, (height() - 1) / 2);
    const QPoint d = pos - c;
    double angle = std::atan2(-double(d.y()), double(d.x()));
    if (angle < 0)
        angle += 2 * ColorMixersFile::kPi;
    const int k = std::min(5, int(angle / (ColorMixersFile::kPi / 3)));
    channel = kSectorChannel[k];
    const double length = std::hypot(double(d.x()), double(d.y()));
    const double h = std::floor(std::cos(angle - (k * ColorMixersFile::kPi / 3 + ColorMixersFile::kPi / 6)) * length
                                    / 0.8660254 + 0.5);
    weight = float((h - 15 * s) * 5 / (49 * s) - 2);
}

void GrayMixer::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_pressed = true;
    int channel = 0;
    float t = 0;
    probe(event->pos(), channel, t);
    m_activeChannel = channel;
    bool anything = false;
    if (t <= -2) {
        for (float& w : m_weights) {
            anything |= w != 0.5f;
            w = 0.5f;
        }
    } else {
        const float w = std::min(t, 3.0f);
        anything = m_weights[size_t(channel)] != w;
        m_weights[size_t(channel)] = w;
    }
    if (anything) {
        update();
        m_changePending = true;
    }
    event->accept();
}

void GrayMixer::mouseMoveEvent(QMouseEvent* event)
{
    if (m_activeChannel < 0)
        return;
    int channel = 0;
    float t = 0;
    probe(event->pos(), channel, t);
    t = std::clamp(t, -2.0f, 3.0f);
    if (channel != m_activeChannel || t == m_weights[size_t(channel)])
        return;
    m_weights[size_t(channel)] = t;
    update();
    if (m_pressed)
        m_changePending = true;
}

void GrayMixer::mouseReleaseEvent(QMouseEvent* event)
{
    m_pressed = false;
    if (m_changePending) {
        m_changePending = false;
        emit changed();
        event->accept();
    }
    m_activeChannel = -1;
}

void GrayMixer::paintEvent(QPaintEvent*)
{
    const double s = ColorMixersFile::scale();
    const QPointF c((width() - 1) / 2, (height() - 1) / 2);
    const int e = int(64 * s);
    const int f = e * 14189 / 16384;
    const int r1 = int(15 * s);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 6; ++i) {
        const ColorMixersFile::Channel& ch = ColorMixersFile::kChannels[i];
        const QPointF da = ColorMixersFile::direction(ch.startAngle);
        const QPointF db = ColorMixersFile::direction(ch.startAngle + 60);
        const double o = radiusOf(m_weights[size_t(i)], s);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(ch.sector));
        painter.drawPolygon(QPolygonF({c + 15 * s * da, c + 15 * s * db, c + o * db, c + o * da}));
        painter.setBrush(QColor::fromRgba(ch.pale));
        painter.drawPolygon(QPolygonF({c + o * db, c + o * da, c + 64 * s * da, c + 64 * s * db}));
        const QLine edge((c + o * db).toPoint(), (c + o * da).toPoint());
        QPen dark(palette().color(QPalette::Dark), 3);
        dark.setCapStyle(Qt::FlatCap);
        painter.setPen(dark);
        painter.drawLine(edge);
        QPen light(palette().color(QPalette::Light));
        light.setCosmetic(true);
        painter.setPen(light);
        painter.drawLine(edge);
    }
    const int cx = int(c.x()), cy = int(c.y());
    const QLine diagonals[3] = {QLine(cx + e, cy, cx - e, cy), QLine(cx + e / 2, cy - f, cx - e / 2, cy + f),
                                QLine(cx - e / 2, cy - f, cx + e / 2, cy + f)};
    QPen midlight(palette().color(QPalette::Midlight), 3);
    midlight.setCapStyle(Qt::FlatCap);
    painter.setPen(midlight);
    painter.drawLines(diagonals, 3);
    painter.setPen(Qt::black);
    painter.drawLines(diagonals, 3);
    const int g = r1 * 14189 / 16384;
    const QPolygon inner({QPoint(cx + r1, cy), QPoint(cx + r1 / 2, cy - g), QPoint(cx - r1 / 2, cy - g),
                          QPoint(cx - r1, cy), QPoint(cx - r1 / 2, cy + g), QPoint(cx + r1 / 2, cy + g)});
    painter.setBrush(Qt::darkGray);
    painter.drawPolygon(inner);
    const QPolygon outer({QPoint(cx + e / 2, cy - f), QPoint(cx + e, cy), QPoint(cx + e / 2, cy + f),
                          QPoint(cx - e / 2, cy + f), QPoint(cx - e, cy), QPoint(cx - e / 2, cy - f)});
    painter.setBrush(Qt::NoBrush);
    painter.drawPolygon(outer);
}

HueSaturationWidget::HueSaturationWidget(QWidget* parent) : QWidget(parent) {}

QImage HueSaturationWidget::wheelImage(int t)
{
    QImage image(std::max(t, 0), std::max(t, 0), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    const float v = float(t) / 2;
    if (t <= 0)
        return image;
    for (int y = 0; y < t; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < t; ++x) {
            const int dx = int(float(x) - v), dy = int(float(y) - v);
            const float dist = std::sqrt(float(dx * dx + dy * dy));
            if (dist > v)
                continue;
            const float a = dist / v;
            const float f = a < 0.1f ? 0.0f : (a - 0.1f) / 0.9f;
            if (f <= 0) {
                row[x] = 0xff808080;
                continue;
            }
            float sector = float(std::atan2(double(dy), double(dx)) / (2 * ColorMixersFile::kPi) * 6);
            if (sector < 0)
                sector += 6;
            const double b = double(std::min(f, 1.0f)) / 2;
            const int hi = ColorMixersFile::trunc255(b + 0.5);
            const int lo = ColorMixersFile::trunc255(0.5 - b);
            auto third = [b](double u) { return ColorMixersFile::trunc255(0.5 - b + 2 * b * u); };
            int r = 0, g = 0, bl = 0;
            if (sector <= 1 || sector > 5) {
                const double s2 = sector > 5 ? double(sector) - 6 : double(sector);
                r = hi;
                if (s2 < 0) {
                    g = lo;
                    bl = third(-s2);
                } else {
                    bl = lo;
                    g = third(s2);
                }
            } else if (sector <= 3) {
                const double s2 = double(sector) - 2;
                g = hi;
                if (s2 < 0) {
                    bl = lo;
                    r = third(-s2);
                } else {
                    r = lo;
                    bl = third(s2);
                }
            } else {
                const double s2 = double(sector) - 4;
                bl = hi;
                if (s2 < 0) {
                    r = lo;
                    g = third(-s2);
                } else {
                    g = lo;
                    r = third(s2);
                }
            }
            row[x] = qRgba(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(bl, 0, 255), 255);
        }
    }
    return image;
}

void HueSaturationWidget::store(float hue, float saturation)
{
    if (hue == m_hue && saturation == m_saturation)
        return;
    m_hue = hue;
    m_saturation = saturation;
    update();
    if (m_pressed)
        m_changePending = true;
    else
        emit changed();
}

void HueSaturationWidget::setValue(float hue, float saturation)
{
    // Out-of-range values are reduced into the wheel.
    hue = std::isfinite(hue) ? hue - std::floor(hue) : 0.0f;
    if (hue >= 1)
        hue = 0;
    saturation = std::isfinite(saturation) ? std::clamp(saturation, 0.0f, 1.0f) : 0.0f;
    store(hue, saturation);
}

void HueSaturationWidget::apply(const QPoint& pos)
{
    const QPoint d = pos - QPoint((width() - 1) / 2, (height() - 1) / 2);
    const double radius = (std::min(width(), height()) - 1) * 0.5;
    const double a = radius > 0 ? std::hypot(double(d.x()), double(d.y())) / radius : 0.0;
    const float saturation = a >= 1 ? 1.0f : (a < 0.1 ? 0.0f : float((a - 0.1) / 0.9));
    double hue = std::atan2(double(d.y()), double(d.x())) / (2 * ColorMixersFile::kPi);
    if (hue < 0)
        hue += 1;
    store(hue >= 1 ? 0.0f : float(hue), saturation);
}

void HueSaturationWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    apply(event->pos());
}

void HueSaturationWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        apply(event->pos());
}

void HueSaturationWidget::mouseReleaseEvent(QMouseEvent*)
{
    m_pressed = false;
    if (m_changePending) {
        m_changePending = false;
        emit changed();
    }
}

void HueSaturationWidget::paintEvent(QPaintEvent*)
{
    const int t = std::min(width(), height()) - 1;
    if (t <= 0)
        return;
    if (m_wheel.width() != t || m_wheel.height() != t)
        m_wheel = wheelImage(t);
    const float v = float(t) / 2;
    const int x0 = (width() - t) / 2, y0 = (height() - t) / 2;
    QPainter painter(this);
    painter.drawImage(x0, y0, m_wheel);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::black, 1.5);
    painter.setPen(outline);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QRectF(x0 + 0.5, y0 + 0.5, t, t));
    const QPointF centre((width() - 1) / 2, (height() - 1) / 2);
    painter.setPen(QPen(Qt::black, 0.5));
    painter.drawEllipse(centre, 0.05 * t, 0.05 * t);
    const double reach = m_saturation == 0 ? 0.0 : double(v) * (0.9 * double(m_saturation) + 0.1);
    const double angle = 2 * ColorMixersFile::kPi * double(m_hue);
    const QPointF marker = centre + QPointF(std::cos(angle), std::sin(angle)) * reach;
    const double d = 5 * ColorMixersFile::scale();
    painter.setPen(outline);
    painter.setBrush(Qt::white);
    painter.drawEllipse(marker, d / 2, d / 2);
}

QPixmap loadResourcePixmap(const QString& name)
{
    QPixmap pixmap(QStringLiteral(":/png/Resources/") + name);
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/png/") + name);
    return pixmap;
}

QIcon stateIcon(const QString& baseName)
{
    QIcon icon;
    auto add = [&](const char* suffix, QIcon::Mode mode, QIcon::State state) {
        const QPixmap pixmap = loadResourcePixmap(baseName + QLatin1String(suffix));
        if (!pixmap.isNull())
            icon.addPixmap(pixmap, mode, state);
    };
    add("-normal.png", QIcon::Normal, QIcon::Off);
    add("-pressed.png", QIcon::Normal, QIcon::On);
    add("-pressed.png", QIcon::Active, QIcon::On);
    add("-hot.png", QIcon::Active, QIcon::Off);
    add("-disabled.png", QIcon::Disabled, QIcon::Off);
    add("-pressed-disabled.png", QIcon::Disabled, QIcon::On);
    return icon;
}

QFont getRobotoFont()
{
    static QString family = QStringLiteral("Roboto");
    static bool registered = false;
    if (!registered) {
        registered = true;
        QFontDatabase database;
        if (database.styles(family).isEmpty()) {
            qCDebug(ColorMixersFile::guiCategory) << "getRobotoFont(): registering roboto font";
            const int id = QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/Roboto-Regular.ttf"));
            qCDebug(ColorMixersFile::guiCategory) << "getRobotoFont(): add font, id0" << id;
            const QStringList families = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
            if (!families.isEmpty()) {
                qCDebug(ColorMixersFile::guiCategory) << "getRobotoFont(): family" << families.first();
                family = families.first();
                qCDebug(ColorMixersFile::guiCategory) << "getRobotoFont(): str_Robot set to" << family;
            } else {
                const QString fallback = database.font(QStringLiteral("Verdana"), QString(), 10).family();
                if (!fallback.isEmpty())
                    family = fallback;
                qCDebug(ColorMixersFile::guiCategory) << "getRobotoFont(): fallback, str_Robot set to" << family;
            }
        }
    }
    return QFont(family);
}

} // namespace Pelor::GUI
