/*
 * Lets the user choose a colour from a swatch button. A click or double click, depending on the
 * dialog mode, calls the function in colorButtonDialogHook with the button as receiver, and the
 * dialog answers through the slot onColorSelected, found by its string signature. setColor then
 * stores the value, repaints and emits valueChanged. The default hook runs a modal QColorDialog,
 * and a timer advances the dash offset while the button is animated.
 */
#include "gui/widgets/ColorButton.h"

#include "gui/style/StyleElements.h"
#include "gui/style/StylePalette.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

DefaultColorDialog::DefaultColorDialog(const QColor& initial, QWidget* parent, const QString& title)
    : QColorDialog(initial, parent)
{
    qRegisterMetaType<ColorExchange>();
    setWindowTitle(title);
    // Connected by signature string, so the parent needs a slot with exactly this name and fully
    // qualified argument type.
    if (parent)
        connect(this, SIGNAL(colorSelected(Pelor::DataStorage::ColorExchange)), parent,
                SLOT(onColorSelected(Pelor::DataStorage::ColorExchange)));
}

void DefaultColorDialog::done(int result)
{
    if (result == QDialog::Accepted) {
        const QColor current = currentColor();
        // An invalid current colour is sent as transparent black, which
        // colorButton::onColorSelected ignores.
        emit colorSelected(ColorExchange::fromQColor(current.isValid() ? current : QColor(0, 0, 0, 0)));
    }
    QColorDialog::done(result);
}

void openDefaultColorDialog(const ColorExchange& initial, QObject* receiver, const QString& title)
{
    // The receiver is the dialog's parent, so it must be a widget to own one;
    // a plain object still receives the answer.
    QWidget* parent = qobject_cast<QWidget*>(receiver);
    DefaultColorDialog dialog(initial.toQColor(), parent, title);
    // A widget receiver was already connected in the constructor; connecting it again would
    // deliver the answer twice.
    if (!parent && receiver)
        QObject::connect(&dialog, SIGNAL(colorSelected(Pelor::DataStorage::ColorExchange)), receiver,
                         SLOT(onColorSelected(Pelor::DataStorage::ColorExchange)));
    dialog.exec();
}

ColorDialogHook colorButtonDialogHook = &openDefaultColorDialog;

colorButton::colorButton(QWidget* parent) : QToolButton(parent)
{
    qRegisterMetaType<ColorExchange>();
    m_color = Style::extendedColor(Style::ColorButton1, QColor(192, 220, 192, 255));
    m_displayColor = screenColor(ColorExchange::fromQColor(m_color), this);
    // Matches the initial m_dialogMode of 0; setDialogMode adds and removes this connection when
    // the mode enters or leaves 0.
    connect(this, &QToolButton::clicked, this, &colorButton::showDialog);
    m_timer.setInterval(100);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &colorButton::updateAnimate);
    m_dashPen.setDashPattern({3, 3});
}

colorButton::~colorButton() = default;

void colorButton::setDialogMode(int mode)
{
    if (mode == m_dialogMode)
        return;
    if (mode == 0)
        connect(this, &QToolButton::clicked, this, &colorButton::showDialog);
    else if (m_dialogMode == 0)
        disconnect(this, &QToolButton::clicked, this, &colorButton::showDialog);
    m_dialogMode = mode;
}

void colorButton::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    // A fully transparent colour leaves m_displayColor at the last visible one; paintEvent passes
    // the alpha separately.
    if (color.alpha() != 0)
        m_displayColor = screenColor(ColorExchange::fromQColor(color), this);
    update();
    // The value is the ARGB word as a signed int, so opaque red, 0xFFFF0000, is sent as -65536.
    if (!signalsBlocked())
        emit valueChanged(int(color.rgba()));
}

void colorButton::setColor(int rgba)
{
    const QRgb v = QRgb(rgba);
    // Without alpha support the top byte is ignored: 0x00FF0000 becomes opaque red.
    setColor(QColor(qRed(v), qGreen(v), qBlue(v), m_alphaEnabled ? qAlpha(v) : 255));
}

void colorButton::setAnimated(bool on)
{
    if (on == m_animated)
        return;
    m_animated = on;
    if (on)
        m_timer.start();
    else
        m_timer.stop();
    update();
}

void colorButton::updateAnimate()
{
    // The dash pattern of 3 on and 3 off repeats after 6 units, so wrapping at 6 is seamless.
    m_phase = (m_phase + 1) % 6;
    update();
}

void colorButton::mousePressEvent(QMouseEvent* event)
{
    if (m_alphaEnabled && (event->button() == Qt::RightButton
                           || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::AltModifier))))
        setColor(QColor(0, 0, 0, 0));
    QToolButton::mousePressEvent(event);
}

// The base handler is not called, since QWidget's default would treat the double click as another
// press.
void colorButton::mouseDoubleClickEvent(QMouseEvent*)
{
    if (!signalsBlocked())
        emit mouseDblClickEvent();
    if (m_dialogMode == 1)
        showDialog();
}

void colorButton::showDialog()
{
    if (!isEnabled() || !colorButtonDialogHook)
        return;
    colorButtonDialogHook(ColorExchange::fromQColor(m_color), this,
                          QCoreApplication::translate("ColorDialog", "Select Color"));
}

void colorButton::onColorSelected(ColorExchange color)
{
    static const ColorExchange transparent = ColorExchange::fromQColor(QColor(0, 0, 0, 0));
    if (!color.isEqual(transparent, false))
        setColor(color.toQColor());
}

void colorButton::paintEvent(QPaintEvent*)
{
    Style::StyleOptionColorButton option;
    initStyleOption(&option);
    option.swatchRect = contentsRect();
    option.dashed = m_timer.isActive();
    option.framed = true;
    option.color = m_displayColor;
    option.hasColor = m_displayColor.isValid();
    option.alpha = m_color.alpha();
    option.pen = m_dashPen;
    option.dashOffset = m_phase;
    QPainter painter(this);
    style()->drawControl(QStyle::ControlElement(Style::CE_PelorColorButton), &option, &painter, this);
}

} // namespace Pelor::GUI
