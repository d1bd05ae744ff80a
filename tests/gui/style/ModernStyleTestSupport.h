#pragma once

// Shared pieces of the modern style tests: a probe style with a known
// extended palette and skin images of known colours, installed as the
// application style at a chosen scale; a palette of known colours; painting
// into an image.

#include "gui/style/ModernStyle.h"
#include "gui/style/StylePalette.h"

#include "tests/common/TestApplication.h"

#include <QApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStringList>

namespace ModernTest {

using namespace Pelor::Style;

// Every extended role gets its own opaque colour (green channel 255 - role).
inline QColor roleColor(int role)
{
    return QColor(10 + role, 255 - role, (role * 53) % 256);
}

inline QColor roleColor(ExtendedRole role)
{
    return roleColor(int(role));
}

// A skin image is a 16 x 16 square of a colour made from its name.
inline QColor skinColor(const QString& name)
{
    const uint h = qHash(name);
    return QColor(int(h & 0xff), int((h >> 8) & 0xff), int((h >> 16) & 0xff));
}

template <class Base>
class Probe : public Base {
public:
    Probe()
    {
        for (int role = 1; role < kExtendedRoleCount; ++role)
            m_extended.insert(ExtendedRole(role), roleColor(role).rgba());
    }
    const ExtendedPalette& extendedPalette() const override { return m_extended; }
    bool skinPixmap(const char* name, QPixmap& pixmap) const override
    {
        skins.append(QString::fromLatin1(name));
        pixmap = QPixmap(16, 16);
        pixmap.fill(skinColor(QString::fromLatin1(name)));
        return true;
    }
    mutable QStringList skins;

private:
    ExtendedPalette m_extended;
};

using ProbeModern = Probe<ModernStyle>;
using ProbeGray = Probe<ModernGray>;

inline QApplication& app()
{
    return Pelor::Test::widgetApplication();
}

// Makes a probe style the application style (which owns it) at `scale`.
template <class S = ProbeModern>
S* install(double scale)
{
    app();
    auto* style = new S;
    QApplication::setStyle(style);
    style->setScale(scale);
    return style;
}

inline QPalette knownPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(10, 20, 30));
    p.setColor(QPalette::WindowText, QColor(230, 230, 230));
    p.setColor(QPalette::Base, QColor(90, 90, 90));
    p.setColor(QPalette::Text, QColor(220, 220, 220));
    p.setColor(QPalette::Button, QColor(60, 60, 60));
    p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
    p.setColor(QPalette::Midlight, QColor(200, 10, 10));
    p.setColor(QPalette::Dark, QColor(10, 200, 10));
    p.setColor(QPalette::Light, QColor(10, 10, 200));
    p.setColor(QPalette::Mid, QColor(120, 120, 0));
    p.setColor(QPalette::Highlight, QColor(0, 120, 120));
    p.setColor(QPalette::HighlightedText, QColor(250, 250, 0));
    p.setColor(QPalette::BrightText, QColor(255, 0, 255));
    return p;
}

// An image of `size` cleared to transparent, painted by `draw`.
template <class Draw>
QImage paint(const QSize& size, Draw draw, const QColor& background = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter painter(&image);
    draw(painter);
    painter.end();
    return image;
}

inline QColor pixel(const QImage& image, int x, int y)
{
    return QColor::fromRgba(image.pixel(x, y));
}

inline bool isBlank(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

} // namespace ModernTest
