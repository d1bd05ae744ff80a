/*
 * Wraps a loaded QIcon and renews it lazily: painting, size queries and pixmap requests first
 * compare the application style's resource path and the interface scale with the remembered pair,
 * and reload the icon by name on a difference.
 */
#include "gui/style/StyleIconEngine.h"

#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"

#include <QApplication>
#include <QStyle>
#include <QVariant>

namespace Pelor::Style {

QString applicationStyleResourcePath()
{
    // Without a QApplication, as in a console program, there is no widget style to ask.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return QString();
    const QStyle* style = QApplication::style();
    return style ? style->property("ResourcePath").toString() : QString();
}

StyleIconEngine::StyleIconEngine(const QString& name, const QSize& size)
    : m_name(name), m_size(size), m_resourcePath(applicationStyleResourcePath()), m_scale(uiScale()),
      m_icon(loadIconForEngine(name, size))
{
}

StyleIconEngine::~StyleIconEngine() = default;

void StyleIconEngine::refresh()
{
    const QString path = applicationStyleResourcePath();
    const double scale = uiScale();
    if (path == m_resourcePath && scale == m_scale)
        return;
    m_resourcePath = path;
    m_scale = scale;
    // The new path and scale are already stored, so the next call returns early even if this load
    // finds no icon.
    m_icon = loadIconForEngine(m_name, m_size);
}

void StyleIconEngine::paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    if (painter)
        m_icon.paint(painter, rect, Qt::AlignCenter, mode, state);
}

QSize StyleIconEngine::actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return m_icon.actualSize(size, mode, state);
}

QPixmap StyleIconEngine::pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state)
{
    refresh();
    return m_icon.pixmap(size, mode, state);
}

QIconEngine* StyleIconEngine::clone() const
{
    // The copy takes over the remembered path and scale with the icon, so it reloads only on a
    // later change.
    return new StyleIconEngine(*this);
}

} // namespace Pelor::Style
