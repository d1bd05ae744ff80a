/*
 * Keeps a swatch's colour in two forms: the value itself and the QColor painted for the widget's
 * screen. Setting a colour renews both, while clearing only zeroes the alpha of the painted one,
 * and that alpha is the sole record of whether a colour is shown. Drops and dialog results end in
 * two setters that store first and emit afterwards, so receivers already read the new value. The
 * two screen functions fall back to the unconverted colour or image when a profile is missing.
 */
#include "gui/widgets/ColorWidget.h"

#include "cmm/manager/ManagerProfile.h"
#include "cmm/pixel/ColorFormat.h"
#include "cmm/pixel/Processing.h"
#include "cmm/profile/ProfileMatch.h"
#include "gui/style/StyleElements.h"
#include "gui/widgets/ColorButton.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;
using Pelor::DataStorage::cManagerCMM_Profile;

namespace ColorWidgetFile {
namespace {

const ColorExchange& transparentBlack()
{
    static const ColorExchange value = ColorExchange::fromQColor(QColor(0, 0, 0, 0));
    return value;
}

} // namespace
} // namespace ColorWidgetFile

QColor screenColor(const ColorExchange& value, const QWidget* widget)
{
    const QColor plain = value.toQColor();
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    if (!manager)
        return plain;
    const CMM::cProfile::ptr_t profile = manager->GetProfile(cManagerCMM_Profile::ScreenProfileName(widget));
    if (!profile)
        return plain;
    // Wrapping the plain colour again makes the profile conversion start from RGB, whatever model
    // the value was in.
    return ColorExchange::fromQColor(plain).toQColor(profile);
}

void imageToScreen(QImage& image, const QWidget* widget, int intent)
{
    // 8-bit B, G, R, A in memory: QImage's ARGB32 on a little-endian machine.
    constexpr uint32_t kBgra8 = CMM::MakeColorFormat(CMM::Model_RGB, 1, 3, 1, true, true);
    cManagerCMM_Profile* manager = cManagerCMM_Profile::Instance();
    if (!manager || image.isNull())
        return;
    const CMM::cProfile::ptr_t source =
        manager->GetProfile(cManagerCMM_Profile::DefaultProfileName(DataStorage::ColorSpace_RGB));
    const CMM::cProfile::ptr_t screen = manager->GetProfile(cManagerCMM_Profile::ScreenProfileName(widget));
    if (!source || !screen || CMM::SameProfile(source.get(), screen.get()))
        return;
    DataStorage::sXFormOptions options;
    options.intent = intent;
    const CMM::cXForm::ptr_t xform = manager->XFormManager()->GetXForm(source, kBgra8, screen, kBgra8, options);
    if (!xform)
        return;
    CMM::cInternalProcessing processing(*xform);
    // Each row is read and written in the same buffer, which works because both sides use the
    // four-byte layout above. Going through scanLine also detaches a shared QImage, so other
    // copies keep their pixels.
    for (int y = 0; y < image.height(); ++y)
        processing.transform(image.scanLine(y), image.scanLine(y), image.width());
}

ColorExchange colorInKind(const ColorExchange& value, int kind)
{
    // One bit per channel: 0x2 is the single grey one, 0x1C sets bits 2 to 4 for RGB, 0x1E0 bits 5
    // to 8 for CMYK and 0xE00 bits 9 to 11 for Lab.
    uint32_t bits = 0;
    switch (kind) {
    case DataStorage::ColorSpace_Gray: bits = 0x2; break;
    case DataStorage::ColorSpace_RGB: bits = 0x1C; break;
    case DataStorage::ColorSpace_CMYK: bits = 0x1E0; break;
    case DataStorage::ColorSpace_LAB: bits = 0xE00; break;
    default: return value;
    }
    if (value.colorSpace == kind)
        return value;
    const DataStorage::PixelFormat format{DataStorage::ChannelSet(bits), DataStorage::ElementType::Float};
    ColorExchange target = ColorExchange::fromPixel(format, CMM::cProfile::ptr_t(), nullptr);
    if (target.colorSpace != kind)
        return value;
    value.convertToSpaceOf(target);
    return target;
}

void showDefaultColorDialog(const ColorExchange& initial, QObject* receiver, const QString& title)
{
    openDefaultColorDialog(initial, receiver, title);
}

ColorDialogHook ColorWidget::colorDialogHook = &showDefaultColorDialog;

ColorWidget::ColorWidget(QWidget* parent) : QWidget(parent), m_color(ColorExchange::fromQColor(Qt::transparent))
{
    // Registration lets ColorExchange arguments travel through queued signal connections.
    qRegisterMetaType<ColorExchange>();
    setMouseTracking(true);
    setAcceptDrops(true);
}

ColorWidget::~ColorWidget() = default;

void ColorWidget::setFrame(const SwatchFrame& frame)
{
    m_frame = frame;
    if (m_frame.color.alpha() == 0)
        m_frame.width = 0;
    update();
}

void ColorWidget::clearColor()
{
    if (!isColorShown())
        return;
    m_displayColor.setAlpha(0);
    emit colorDropped();
    update();
    if (id >= 0)
        emit changed(id);
}

bool ColorWidget::exchangeColor(int, int, ColorExchange& color)
{
    // There is one colour for the whole area, so the position is ignored; a cleared swatch still
    // hands out its kept value.
    color = m_color;
    return true;
}

void ColorWidget::store(const ColorExchange& color)
{
    m_color = color;
    m_displayColor = screenColor(color, this);
}

void ColorWidget::setColor(ColorExchange color)
{
    // The second test lets the same colour come back after a clear, when m_color still equals it
    // but nothing is painted.
    if (!color.isEqual(m_color, true) || !isColorShown()) {
        store(color);
        emit colorChanged(color);
        if (id >= 0)
            emit changed(id);
    }
    update();
}

void ColorWidget::onColorSelected(ColorExchange color)
{
    // Transparent black counts as no choice and leaves the swatch untouched.
    if (color.isEqual(ColorWidgetFile::transparentBlack(), false))
        return;
    store(color);
    update();
    emit colorSelected(color);
    emit colorChanged(color);
    if (id >= 0)
        emit changed(id);
}

void ColorWidget::callColorDlg()
{
    // A null hook switches the dialog off. The chosen colour comes back through the
    // onColorSelected slot of this widget.
    if (colorDialogHook)
        colorDialogHook(m_color, this, QCoreApplication::translate("ColorDialog", "Select Color"));
}

void ColorWidget::openDialogLater()
{
    // The zero timer fires once the event loop is back in control, so a modal dialog does not open
    // inside the mouse handler. If the widget is destroyed first, the call is dropped.
    QTimer::singleShot(0, this, SLOT(callColorDlg()));
}

bool ColorWidget::event(QEvent* event)
{
    // A right click clears the swatch, so its context-menu event stops here instead of going on to
    // the parent.
    if (event->type() == QEvent::ContextMenu && isEnabled() && clearable) {
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void ColorWidget::mousePressEvent(QMouseEvent* event)
{
    if (isEnabled() && event->button() == Qt::LeftButton && clickMode != 0 && isColorShown())
        emit colorSelected(m_color);
    QWidget::mousePressEvent(event);
}

void ColorWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (isEnabled()) {
        if (event->button() == Qt::RightButton && rect().contains(event->pos()) && clearable && isColorShown()) {
            m_displayColor.setAlpha(0);
            emit colorDropped();
            update();
            if (id >= 0)
                emit changed(id);
        } else if (event->button() == Qt::LeftButton && clickMode == 0) {
            openDialogLater();
        }
    }
    QWidget::mouseReleaseEvent(event);
}

void ColorWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    // QWidget's own handler forwards to mousePressEvent, so with a colour shown the second press
    // emits colorSelected as well, before the timer opens the dialog.
    if (isEnabled() && event->button() == Qt::LeftButton && clickMode == 1)
        openDialogLater();
    QWidget::mouseDoubleClickEvent(event);
}

void ColorWidget::enterEvent(QEvent* event)
{
    if (isEnabled())
        emit colorHoverEnter(m_color);
    QWidget::enterEvent(event);
}

void ColorWidget::leaveEvent(QEvent* event)
{
    if (isEnabled())
        emit colorHoverLeave();
    QWidget::leaveEvent(event);
}

void ColorWidget::paintEvent(QPaintEvent*)
{
    Style::StyleOptionColorSwatch option;
    option.initFrom(this);
    option.color = m_displayColor;
    option.enabled = isEnabled();
    option.frameColor = m_frame.color;
    option.frameWidth = m_frame.width;
    option.cornerRadius = m_frame.radius;
    option.raised = m_frame.shaded;
    option.innerFrame = m_frame.innerBorder;
    QPainter painter(this);
    style()->drawControl(QStyle::ControlElement(Style::CE_PelorColorSwatch), &option, &painter, this);
}

void ColorWidget::dragEnterEvent(QDragEnterEvent* event)
{
    if (isEnabled() && event->mimeData()->hasFormat(QString::fromLatin1(DataStorage::ColorMimeType)))
        event->acceptProposedAction();
}

void ColorWidget::dropEvent(QDropEvent* event)
{
    if (!isEnabled())
        return;
    if (const ColorExchange* value = DataStorage::colorExchangeFromMimeData(event->mimeData())) {
        // A drop goes through setColor, so it emits colorChanged but not colorSelected, and
        // dropping the colour already shown emits nothing.
        setColor(*value);
        event->acceptProposedAction();
    }
}

} // namespace Pelor::GUI
