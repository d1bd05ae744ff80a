/*
 * Looks up a cursor image by name in the compiled-in resources, trying two folders in turn, and
 * falls back to the arrow shape, with a log entry, when neither loads.
 */
#include "datastorage/channels/Cursor.h"

#include <QPixmap>
#include <QString>
#include <QtGlobal>

QCursor loadCursor(const char* name, int hotX, int hotY)
{
    const QString file = QString::fromUtf8(name ? name : "");
    QPixmap pixmap(QStringLiteral(":/cursors/") + file);
    if (pixmap.isNull())
        pixmap = QPixmap(QStringLiteral(":/cursors/Resources/") + file);
    if (pixmap.isNull()) {
        qCritical("Resource '%s' not found (searched: :/cursors and :/cursors/Resources)\n", name ? name : "");
        return QCursor(Qt::ArrowCursor);
    }
    return QCursor(pixmap, hotX, hotY);
}
