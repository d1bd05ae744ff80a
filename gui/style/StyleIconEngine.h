#pragma once

// An icon engine for a style-relative icon name: it remembers the application
// style's resource folder and interface scale at which it resolved its icon
// and, when either has changed, resolves the icon again before it paints or
// answers a size, so an icon follows style and scale changes without being
// made anew.

#include <QIcon>
#include <QIconEngine>
#include <QSize>
#include <QString>

namespace Pelor::Style {

class StyleIconEngine : public QIconEngine {
public:
    StyleIconEngine(const QString& name, const QSize& size);
    ~StyleIconEngine() override;

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override;
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override;
    QIconEngine* clone() const override;

    // The icon as last resolved; null when no folder holds the name.
    const QIcon& resolvedIcon() const { return m_icon; }

private:
    StyleIconEngine(const StyleIconEngine& other) = default;
    // Resolves the icon again when the application style's folder or scale
    // differs from the remembered one.
    void refresh();

    QString m_name;
    QSize m_size;
    QString m_resourcePath;
    double m_scale = 1.0;
    QIcon m_icon;
};

// The application style's "ResourcePath" (empty without an application).
QString applicationStyleResourcePath();

} // namespace Pelor::Style
