/*
 * Implements a small colour swatch that can be clicked, dragged from and dropped on. A left press
 * arms a drag and announces the cell; moving far enough starts the drag, while releasing before
 * that reports the colour as selected. A right press resets the cell to white. A reset or a drop
 * changes the colour without emitting a signal, so the owner reads the colour member when it needs
 * it.
 */
#include "gui/widgets/ColorCell.h"

#include "gui/widgets/ColorWidget.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

void startColorDrag(QWidget* source, const ColorExchange& color)
{
    // Allocated on the heap because Qt disposes of the drag object after exec(); the drag in turn
    // owns its MIME data.
    auto* drag = new QDrag(source);
    drag->setMimeData(new DataStorage::DragAndDropColorExchange(color));
    QPixmap pixmap(16, 16);
    pixmap.fill(screenColor(color, source));
    {
        // The inner scope ends the painter before the pixmap is handed to the drag. A 15 x 15
        // drawRect outlines all 16 pixels, as the pen adds one.
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, 15, 15);
    }
    drag->setPixmap(pixmap);
    drag->setHotSpot(QPoint(7, 7));
    drag->exec(Qt::CopyAction);
}

ColorCell::ColorCell(QWidget* parent) : QFrame(parent), color(ColorExchange::fromQColor(Qt::white))
{
    qRegisterMetaType<ColorExchange>();
    setFixedSize(18, 18);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFrameShape(QFrame::StyledPanel);
    setFrameShadow(QFrame::Plain);
    setAcceptDrops(true);
}

ColorCell::~ColorCell() = default;

void ColorCell::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(contentsRect(), screenColor(color, this));
}

void ColorCell::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        color = ColorExchange::fromQColor(Qt::white);
        update();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_dragArmed = true;
        m_pressPos = event->pos();
        event->accept();
        emit activeCell();
        return;
    }
    QFrame::mousePressEvent(event);
}

void ColorCell::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_dragArmed) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    if ((event->pos() - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        // Disarmed before the drag runs, so that neither further moves start a second one nor a
        // release counts as a click.
        m_dragArmed = false;
        startColorDrag(this, color);
    }
}

void ColorCell::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragArmed && event->button() == Qt::LeftButton) {
        m_dragArmed = false;
        emit colorSelected(color);
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void ColorCell::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasFormat(QString::fromLatin1(DataStorage::ColorMimeType)))
        event->acceptProposedAction();
}

void ColorCell::dropEvent(QDropEvent* event)
{
    // A null result means that no colour could be read, and the drop is then left unaccepted.
    if (const ColorExchange* value = DataStorage::colorExchangeFromMimeData(event->mimeData())) {
        color = *value;
        event->acceptProposedAction();
        update();
    }
}

} // namespace Pelor::GUI
