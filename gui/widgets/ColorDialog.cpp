/*
 * Runs the colour dialog, in which pickers, sliders, a hex field, swatches and an eyedropper all
 * edit one value, m_workingColor. Each input handler writes that value and then refreshes the
 * other views with their signals blocked, so that an update does not come back as new input. The
 * mode decides what the four shared slider fields mean. done() publishes the result through
 * colorSelected, and the destructor saves the colour history and custom cells. installColorDialog
 * makes this dialog the one that colour widgets and buttons open.
 */
#include "gui/widgets/ColorDialog.h"

#include "cmm/manager/ManagerProfile.h"
#include "gui/style/StyleResources.h"
#include "gui/widgets/ColorButton.h"
#include "gui/widgets/PopupDialog.h"
#include "gui/widgets/SliderAndSpinBox.h"
#include "gui/widgets/WidgetSettings.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDrag>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <qdrawutil.h>

#include <algorithm>
#include <cmath>

namespace Pelor::GUI {

using Pelor::DataStorage::ColorExchange;

namespace ColorDialogFile {
namespace {

// Drops the fraction, so 0.5 at factor 255 gives 127 where rounded() gives 128. Infinite or NaN
// channels become 0, since converting them to int is undefined.
int truncated(float v, int factor)
{
    return std::isfinite(v) ? int(double(v) * factor) : 0;
}

int rounded(float v, int factor)
{
    return std::isfinite(v) ? int(std::lround(double(v) * factor)) : 0;
}

QString tr(const char* text)
{
    return QCoreApplication::translate("ColorDialog", text);
}

// A stored 32-bit RGB value as an opaque colour; white when missing or damaged.
ColorExchange storedColor(const Pelor::SettingsGroupRO& group, const QString& key)
{
    bool ok = false;
    // Read as 64 bits so that a number too large for 32 bits is noticed and replaced by white
    // rather than wrapped.
    const qulonglong v = group.value(key, 0xFFFFFFFFu).toULongLong(&ok);
    const QRgb rgb = ok && v <= 0xFFFFFFFFull ? QRgb(v) : 0xFFFFFFFFu;
    return ColorExchange::fromQColor(QColor::fromRgb(rgb));
}

// Keeps 8 bits per channel with the alpha byte set to 255: red is stored as 0xFFFF0000.
uint storedValue(const ColorExchange& color)
{
    return uint(color.toQColor().rgb());
}

} // namespace
} // namespace ColorDialogFile

// --- ColorPicker ---

ColorPicker::ColorPicker(QWidget* parent) : QFrame(parent)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_NoSystemBackground);
    setColor(150, 255);
}

QSize ColorPicker::sizeHint() const
{
    return QSize(220 + 2 * frameWidth(), 200 + 2 * frameWidth());
}

// Maps hue 0 to 360 from left to right and saturation 255 to 0 from top to bottom; pick() does the
// inverse.
QPoint ColorPicker::crossAt(int h, int s) const
{
    const QRect r = contentsRect();
    return QPoint(r.left() + (r.width() - 1) * h / 360, r.top() + (r.height() - 1) * (255 - s) / 255);
}

// Moves the cross without emitting; only pick() reports a choice. Clamping turns the hue -1 that
// Qt gives for greys into 0.
void ColorPicker::setColor(int h, int s)
{
    h = std::clamp(h, 0, 359);
    s = std::clamp(s, 0, 255);
    if (h == m_hue && s == m_saturation)
        return;
    const QPoint offset = contentsRect().topLeft() - QPoint(9, 9);
    QRect dirty(crossAt(m_hue, m_saturation) + offset, QSize(20, 20));
    m_hue = h;
    m_saturation = s;
    dirty |= QRect(crossAt(h, s) + offset, QSize(20, 20));
    update(dirty);
}

void ColorPicker::pick(const QPoint& pos)
{
    const QRect r = contentsRect();
    // In a contents rectangle 220 wide, the last column gives 219 * 360 / 219 = 360, which
    // setColor clamps to 359. Positions outside the widget during a drag are clamped the same way,
    // and a width of one pixel avoids the division by zero.
    const int h = r.width() > 1 ? (pos.x() - r.left()) * 360 / (r.width() - 1) : 0;
    const int s = r.height() > 1 ? 255 - (pos.y() - r.top()) * 255 / (r.height() - 1) : 0;
    setColor(h, s);
    // Emits the clamped members rather than the raw h and s.
    emit newCol(m_hue, m_saturation);
}

void ColorPicker::mousePressEvent(QMouseEvent* event)
{
    pick(event->pos());
}

void ColorPicker::mouseMoveEvent(QMouseEvent* event)
{
    pick(event->pos());
}

// The hue and saturation field does not depend on the selection, so it is rendered once per size
// and paintEvent only copies it. Its brightness is fixed at 200.
void ColorPicker::resizeEvent(QResizeEvent* event)
{
    QFrame::resizeEvent(event);
    const QRect r = contentsRect();
    QImage image(std::max(r.width(), 0), std::max(r.height(), 0), QImage::Format_ARGB32);
    QColor c;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int h = image.width() > 1 ? x * 360 / (image.width() - 1) : 0;
            const int s = image.height() > 1 ? 255 - y * 255 / (image.height() - 1) : 0;
            c.setHsv(std::min(h, 359), s, 200);
            row[x] = c.rgba();
        }
    }
    imageToScreen(image, this);
    m_pixmap = QPixmap::fromImage(image.convertToFormat(QImage::Format_RGB32));
}

void ColorPicker::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    drawFrame(&painter);
    const QRect r = contentsRect();
    painter.drawPixmap(r.topLeft(), m_pixmap);
    const QPoint p = crossAt(m_hue, m_saturation);
    painter.fillRect(QRect(QPoint(p.x() - 9, p.y()), QPoint(p.x() + 10, p.y() + 1)), Qt::black);
    painter.fillRect(QRect(QPoint(p.x(), p.y() - 9), QPoint(p.x() + 1, p.y() + 10)), Qt::black);
}

// --- ColorLuminancePicker ---

ColorLuminancePicker::ColorLuminancePicker(QWidget* parent) : QWidget(parent) {}

ColorLuminancePicker::~ColorLuminancePicker() = default;

// Inverse of the arrow position in paintEvent. At a height of 228 the span is 219: y = 4 gives 255
// and y = 223 gives 0, with positions beyond these clamped. A widget too low to have a span keeps
// its value.
void ColorLuminancePicker::pick(int y)
{
    const int span = height() - 9;
    const int v = span > 0 ? std::clamp(255 - (y - 4) * 255 / span, 0, 255) : m_value;
    if (v == m_value)
        return;
    m_value = v;
    m_pixmap.reset();
    update();
    emit newHsv(m_hue, m_saturation, m_value);
}

void ColorLuminancePicker::mousePressEvent(QMouseEvent* event)
{
    pick(event->pos().y());
}

void ColorLuminancePicker::mouseMoveEvent(QMouseEvent* event)
{
    pick(event->pos().y());
}

// Takes hue and saturation from the picker, keeps the value and always emits, which passes the
// complete colour on to the dialog.
void ColorLuminancePicker::setColor(int h, int s)
{
    m_hue = h;
    m_saturation = s;
    m_pixmap.reset();
    update();
    emit newHsv(m_hue, m_saturation, m_value);
}

// Sets all three components silently; the dialog uses it to show a colour it already holds.
void ColorLuminancePicker::setColor(int h, int s, int v)
{
    m_hue = h;
    m_saturation = s;
    m_value = v;
    m_pixmap.reset();
    update();
}

void ColorLuminancePicker::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    const QRect panel(0, 3, w - 5, h - 6);
    const QSize size(std::max(w - 7, 0), std::max(h - 8, 0));
    // The gradient is cached until its size changes or a colour setter resets it.
    if (!m_pixmap || m_pixmap->size() != size) {
        QImage image(size, QImage::Format_ARGB32);
        QColor c;
        for (int r = 0; r < size.height(); ++r) {
            // Hue -1 is let through because QColor takes it as "no hue" for greys.
            c.setHsv(std::clamp(m_hue, -1, 359), std::clamp(m_saturation, 0, 255),
                     std::clamp(h > 9 ? 255 - r * 255 / (h - 9) : 255, 0, 255));
            auto* row = reinterpret_cast<QRgb*>(image.scanLine(r));
            std::fill(row, row + size.width(), c.rgba());
        }
        imageToScreen(image, this);
        m_pixmap = std::make_unique<QPixmap>(QPixmap::fromImage(image));
    }
    QPainter painter(this);
    painter.drawPixmap(1, 4, *m_pixmap);
    qDrawShadePanel(&painter, panel, palette(), true, 1);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setBrush(palette().color(QPalette::WindowText));
    // Puts the arrow tip on the row for the value: at height 228, value 255 gives y = 4 and value
    // 0 gives y = 223.
    const int y = h > 9 ? 4 + (255 - m_value) * (h - 9) / 255 : 4;
    painter.drawPolygon(QPolygon({QPoint(w - 5, y), QPoint(w, y + 5), QPoint(w, y - 5)}));
}

// --- ColorLabel ---

ColorLabel::ColorLabel(QWidget* parent) : QFrame(parent), color(ColorExchange::fromQColor(Qt::black)) {}

void ColorLabel::paintEvent(QPaintEvent* event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.fillRect(contentsRect() & event->rect(), screenColor(color, this));
}

void ColorLabel::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        m_dragArmed = true;
        m_pressPos = event->pos();
        event->accept();
    }
}

void ColorLabel::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragArmed && (event->pos() - m_pressPos).manhattanLength() > QApplication::startDragDistance()) {
        // Cleared first, so that moves arriving later cannot start another drag.
        m_dragArmed = false;
        startColorDrag(this, color);
    }
}

void ColorLabel::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_dragArmed = false;
}

void ColorLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit takeMyColor(color);
}

// --- ColorDialog ---

ColorDialog::ColorDialog(QWidget* parent)
    : FileOptionsDialog(parent, 0x9d), m_resultColor(DataStorage::ColorSpace_RGB),
      m_workingColor(ColorExchange::fromQColor(Qt::white)),
      m_hueStops({QColor(255, 0, 0), QColor(255, 127, 0), QColor(255, 255, 0), QColor(127, 255, 0), QColor(0, 255, 0),
                  QColor(0, 255, 127), QColor(0, 255, 255), QColor(0, 127, 255), QColor(0, 0, 255),
                  QColor(127, 0, 255), QColor(255, 0, 255)})
{
    qRegisterMetaType<ColorExchange>("Pelor::DataStorage::ColorExchange");
    m_resultColor.values[0] = m_resultColor.values[1] = m_resultColor.values[2] = 0;
    m_resultColor.values[3] = 1;
    buildForm();
    // Watches the whole application, because the release that ends the eyedropper may be delivered
    // to another widget.
    qApp->installEventFilter(this);

    m_eyedropButton->setIcon(Style::iconByPrefix(QStringLiteral("tools/eyedropper"), QSize(16, 16)));
    Style::setButtonShape(m_eyedropButton, "ToolType");
    m_eyedropButton->setCheckable(true);
    connect(m_eyedropButton, &QPushButton::clicked, this, &ColorDialog::setEyedropper);

    Pelor::SettingsGroupRW group(nullptr, QString());
    if (widgetSettingsGroup(QStringLiteral("ColorDialog"), group)) {
        m_last->color = ColorDialogFile::storedColor(group, QStringLiteral("LastColor"));
        m_prelast->color = ColorDialogFile::storedColor(group, QStringLiteral("PrelastColor"));
        // The index is part of the settings key, so the order in which buildForm creates the cells
        // decides where each stored colour appears.
        for (int k = 0; k < 16; ++k)
            m_customCells[size_t(k)]->color =
                ColorDialogFile::storedColor(group, QStringLiteral("CustomColors/%1").arg(k));
    } else {
        const ColorExchange white = ColorExchange::fromQColor(Qt::white);
        m_last->color = m_prelast->color = white;
        for (ColorCell* cell : m_customCells)
            cell->color = white;
    }
    m_eyedropperCursor = Style::styleCursor("EyeDrop_32x32.png", 2, 15);

    // Needs the two-argument overload: it emits newHsv, which carries a choice in the picker on to
    // setNewHsv. The three-argument one is silent and would end the chain there.
    connect(m_picker, &ColorPicker::newCol, m_luminance, qOverload<int, int>(&ColorLuminancePicker::setColor));
    connect(m_luminance, &ColorLuminancePicker::newHsv, this, &ColorDialog::setNewHsv);
    connect(m_hexEdit, &QLineEdit::textChanged, this, &ColorDialog::onTextChanged);
    connect(m_last, &ColorLabel::takeMyColor, this, &ColorDialog::onColorLabelDoubleClick);
    connect(m_prelast, &ColorLabel::takeMyColor, this, &ColorDialog::onColorLabelDoubleClick);

    adjustSize();
    // Marks the nearest enclosing PopupDialog for as long as this dialog exists; the destructor
    // clears the property on the same ancestor.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<PopupDialog*>(w)) {
            w->setProperty("IgnoreAll", true);
            break;
        }

    auto* group2 = new QActionGroup(this);
    group2->setExclusive(true);
    const char* const names[5] = {"RGB", "Lab", "HSL", "Grayscale", "CMYK"};
    void (ColorDialog::*const handlers[5])() = {&ColorDialog::doRGB, &ColorDialog::doLab, &ColorDialog::doHSL,
                                             &ColorDialog::doGray, &ColorDialog::doCMYK};
    for (int i = 0; i < 5; ++i) {
        m_modeActions[size_t(i)] = new QAction(QCoreApplication::translate("ColorDialogMenu", names[i]), this);
        m_modeActions[size_t(i)]->setCheckable(true);
        group2->addAction(m_modeActions[size_t(i)]);
        m_modeMenu.addAction(m_modeActions[size_t(i)]);
        connect(m_modeActions[size_t(i)], &QAction::triggered, this, handlers[i]);
    }
    // Checking an action in code does not emit triggered, so the mode is set explicitly in the
    // next step.
    m_modeActions[0]->setChecked(true);
    setColorModeRGB(true);
    setMenu(&m_modeMenu);
}

ColorDialog::~ColorDialog()
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<PopupDialog*>(w)) {
            // An invalid QVariant removes the dynamic property altogether.
            w->setProperty("IgnoreAll", QVariant());
            break;
        }
    Pelor::SettingsGroupRW group(nullptr, QString());
    if (widgetSettingsGroup(QStringLiteral("ColorDialog"), group)) {
        // Only an accepted dialog moves the history on: the current colour becomes the last one
        // and the last one becomes the one before. The custom cells are saved after a cancel too.
        if (result() == QDialog::Accepted) {
            group.setValue(QStringLiteral("LastColor"), ColorDialogFile::storedValue(m_current->color));
            group.setValue(QStringLiteral("PrelastColor"), ColorDialogFile::storedValue(m_last->color));
        }
        for (int k = 0; k < 16; ++k)
            group.setValue(QStringLiteral("CustomColors/%1").arg(k),
                           ColorDialogFile::storedValue(m_customCells[size_t(k)]->color));
    }
    // Override cursors form a stack, so a cursor still pushed by the eyedropper has to be popped
    // here or it would outlive the dialog.
    if (m_overrideCursor)
        QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

void ColorDialog::buildForm()
{
    setObjectName(QStringLiteral("ColorDialog"));
    resize(448, 261);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowTitle(ColorDialogFile::tr("ColorDialog"));
    auto* main = new QHBoxLayout(this);
    main->setObjectName(QStringLiteral("horizontalLayout"));
    main->setSpacing(4);
    main->setContentsMargins(7, 5, 7, 6);

    auto* left = new QVBoxLayout;
    left->setSpacing(0);
    left->setContentsMargins(0, 3, 0, 3);
    m_picker = new ColorPicker(this);
    m_picker->setObjectName(QStringLiteral("colorPicker"));
    // The contents are 220 x 220 pixels inside the one-pixel frame.
    m_picker->setFixedSize(222, 222);
    m_picker->setFrameStyle(int(QFrame::Panel) | int(QFrame::Sunken));
    left->addWidget(m_picker, 0, Qt::AlignTop);
    auto* web = new QHBoxLayout;
    web->setSpacing(6);
    auto* webLabel = new QLabel(ColorDialogFile::tr("Web Colors #"), this);
    webLabel->setObjectName(QStringLiteral("label_18"));
    m_hexEdit = new QLineEdit(this);
    m_hexEdit->setObjectName(QStringLiteral("lineEditHex"));
    QFont plain = m_hexEdit->font();
    plain.setStyleStrategy(QFont::NoAntialias);
    webLabel->setFont(plain);
    m_hexEdit->setFont(plain);
    m_hexEdit->setMouseTracking(true);
    m_hexEdit->setAcceptDrops(false);
    // The mask converts to upper case and allows up to six hex digits, none of them required, so
    // onTextChanged also sees shorter and empty texts.
    m_hexEdit->setInputMask(QStringLiteral(">HHHHHH"));
    m_hexEdit->setCursorMoveStyle(Qt::VisualMoveStyle);
    web->addWidget(webLabel, 8);
    web->addWidget(m_hexEdit, 11);
    left->addLayout(web);
    main->addLayout(left);

    m_luminance = new ColorLuminancePicker(this);
    m_luminance->setObjectName(QStringLiteral("colorLuminancePicker"));
    m_luminance->setFixedSize(20, 228);
    main->addWidget(m_luminance, 0, Qt::AlignTop);

    auto* right = new QVBoxLayout;
    right->setSpacing(0);
    right->setContentsMargins(2, 3, 0, 0);
    auto* swatches = new QHBoxLayout;
    swatches->setSpacing(6);
    swatches->setContentsMargins(0, 0, 0, 2);
    const char* const swatchNames[3] = {"colorLabel", "colorLabelLast", "colorLabelPrelast"};
    const char* const tips[3] = {"Current color", "Previous color", "Before the previous color"};
    // Pointers to the members, so that one loop creates the three swatches and fills the fields.
    ColorLabel** labels[3] = {&m_current, &m_last, &m_prelast};
    for (int i = 0; i < 3; ++i) {
        *labels[i] = new ColorLabel(this);
        (*labels[i])->setObjectName(QString::fromLatin1(swatchNames[i]));
        (*labels[i])->setFixedSize(55, 55);
        (*labels[i])->setFrameStyle(int(QFrame::Panel) | int(QFrame::Sunken));
        (*labels[i])->setToolTip(ColorDialogFile::tr(tips[i]));
        swatches->addWidget(*labels[i]);
    }
    right->addLayout(swatches);
    auto* sliders = new QWidget(this);
    sliders->setObjectName(QStringLiteral("colorWidgets"));
    m_slidersLayout = new QVBoxLayout(sliders);
    m_slidersLayout->setSpacing(6);
    m_slidersLayout->setContentsMargins(0, 6, 0, 0);
    // The four fields are shared by all modes; setMode relabels them and shows those it needs.
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i] = new SliderAndSpinBox(sliders);
        m_slidersLayout->addWidget(m_fields[i]);
        connect(m_fields[i], &SliderAndSpinBox::valueChanged, this, &ColorDialog::onColorValueChanged);
    }
    right->addWidget(sliders);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_eyedropButton = new QPushButton(this);
    m_eyedropButton->setObjectName(QStringLiteral("btnSampleEyedrop"));
    m_eyedropButton->setMaximumSize(30, 30);
    m_addButton = new QPushButton(ColorDialogFile::tr("Add to Custom Colors"), this);
    m_addButton->setObjectName(QStringLiteral("btAddToCustomColors"));
    m_addButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    m_addButton->setFocusPolicy(Qt::NoFocus);
    buttons->addWidget(m_eyedropButton);
    buttons->addWidget(m_addButton);
    right->addLayout(buttons);
    auto* customLabel = new QLabel(ColorDialogFile::tr("Custom colors"), this);
    customLabel->setObjectName(QStringLiteral("label_17"));
    right->addWidget(customLabel);
    auto* grid = new QGridLayout;
    grid->setObjectName(QStringLiteral("gridLayout"));
    grid->setHorizontalSpacing(3);
    grid->setVerticalSpacing(6);
    grid->setContentsMargins(0, 3, 0, 7);
    // Cells are numbered down the columns: 0 is top left, 1 lies below it and 2 starts the second
    // column. m_nextCustomCell and the settings keys use these numbers.
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 2; ++r) {
            auto* cell = new ColorCell(this);
            grid->addWidget(cell, r, c);
            m_customCells.push_back(cell);
            connect(cell, &ColorCell::colorSelected, this, &ColorDialog::onColorSelected);
            connect(cell, &ColorCell::activeCell, this, &ColorDialog::onActiveCell);
        }
    right->addLayout(grid);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName(QStringLiteral("buttonBox"));
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    right->addWidget(box);
    main->addLayout(right);
    addTitleBarMargin(main, 0x20);
    // Connects on_btAddToCustomColors_clicked through the button's object name, so it must run
    // after the button exists. Renaming either one breaks the connection, and an explicit connect
    // would add the colour twice.
    QMetaObject::connectSlotsByName(this);
}

// The fully saturated colour of a hue, for the end of the saturation slider. In each 60 degree
// sector one channel ramps while the others stay at 0 or 255: 30 gives (255, 127, 0). Other angles
// wrap first, so -30 becomes 330 and gives (255, 0, 127).
QColor ColorDialog::pureHue(int h)
{
    h %= 360;
    if (h < 0)
        h += 360;
    const double d = h;
    if (h <= 60)
        return QColor(255, int(d / 60 * 255), 0);
    if (h <= 120)
        return QColor(int((1 - (d - 60) / 60) * 255), 255, 0);
    if (h <= 180)
        return QColor(0, 255, int((d - 120) / 60 * 255));
    if (h <= 240)
        return QColor(0, int((1 - (d - 180) / 60) * 255), 255);
    if (h <= 300)
        return QColor(int((d - 240) / 60 * 255), 0, 255);
    return QColor(255, 0, int((1 - (d - 300) / 60) * 255));
}

// Rebuilds the fields for a mode from the working colour, which itself stays unchanged. Signals
// are blocked throughout, because onColorValueChanged would otherwise read half-configured fields
// and overwrite that colour.
void ColorDialog::setMode(int mode)
{
    m_mode = mode;
    std::array<bool, 4> was{};
    for (size_t i = 0; i < 4; ++i)
        was[i] = m_fields[i]->blockSignals(true);
    struct Look {
        const char* label;
        QColor from, to;
        int minimum, maximum;
    };
    // Sets up one field for the mode; the range comes before any value, since the ranges differ
    // between modes.
    auto set = [this](int i, const Look& look) {
        m_fields[size_t(i)]->setText(QString::fromLatin1(look.label));
        m_fields[size_t(i)]->setColors(look.from, look.to);
        m_fields[size_t(i)]->setRange(look.minimum, look.maximum);
        m_fields[size_t(i)]->show();
    };
    // All fields are hidden first, so a mode with fewer channels leaves none of the previous
    // mode's fields visible.
    for (SliderAndSpinBox* f : m_fields)
        f->hide();
    switch (mode) {
    case ModeRGB: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_RGB);
        set(0, {"R", Qt::black, Qt::red, 0, 255});
        set(1, {"G", Qt::black, Qt::green, 0, 255});
        set(2, {"B", Qt::black, Qt::blue, 0, 255});
        for (int i = 0; i < 3; ++i)
            m_fields[size_t(i)]->setValue(ColorDialogFile::truncated(c.values[i], 255));
        break;
    }
    case ModeLab: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_LAB);
        set(0, {"L", Qt::black, Qt::white, 0, 100});
        set(1, {"A", Qt::green, Qt::magenta, -128, 127});
        set(2, {"B", Qt::blue, Qt::yellow, -128, 127});
        m_fields[0]->setValue(ColorDialogFile::rounded(c.values[0], 100));
        // The a and b channels are stored as 0 to 1 and shown as -128 to 127: 128 / 255 is shown
        // as 0. onColorValueChanged applies the inverse.
        m_fields[1]->setValue(ColorDialogFile::rounded(c.values[1], 255) - 128);
        m_fields[2]->setValue(ColorDialogFile::rounded(c.values[2], 255) - 128);
        break;
    }
    case ModeHSL: {
        int h = 0, s = 0, l = 0;
        m_workingColor.toQColor().getHsl(&h, &s, &l);
        // The hue field is set up by hand because it takes a list of colour stops instead of the
        // two colours that the helper passes.
        m_fields[0]->setText(QStringLiteral("H"));
        m_fields[0]->setColors(m_hueStops);
        m_fields[0]->setRange(0, 359);
        m_fields[0]->show();
        set(1, {"S", Qt::darkGray, pureHue(std::max(h, 0)), 0, 100});
        set(2, {"L", Qt::black, Qt::white, 0, 100});
        // Greys report hue -1, which is shown as 0.
        m_fields[0]->setValue(std::clamp(h, 0, 359));
        // QColor gives saturation and lightness as 0 to 255 while the fields show percent: 128
        // becomes 50.
        m_fields[1]->setValue(s * 100 / 255);
        m_fields[2]->setValue(l * 100 / 255);
        break;
    }
    case ModeGray: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_Gray);
        set(2, {"L", Qt::black, Qt::white, 0, 100});
        m_fields[2]->setValue(ColorDialogFile::truncated(c.values[0], 100));
        break;
    }
    case ModeCMYK: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_CMYK);
        set(0, {"C", Qt::white, Qt::cyan, 0, 100});
        set(1, {"M", Qt::white, Qt::magenta, 0, 100});
        set(2, {"Y", Qt::white, Qt::yellow, 0, 100});
        set(3, {"K", Qt::white, Qt::black, 0, 100});
        for (int i = 0; i < 4; ++i)
            m_fields[size_t(i)]->setValue(ColorDialogFile::truncated(c.values[i], 100));
        break;
    }
    default: break;
    }
    // Restores the earlier blocking state instead of simply unblocking, so a caller's own block
    // survives.
    for (size_t i = 0; i < 4; ++i)
        m_fields[i]->blockSignals(was[i]);
}

void ColorDialog::setColorModeRGB(bool checked)
{
    if (checked)
        setMode(ModeRGB);
}
void ColorDialog::setColorModeLAB(bool checked)
{
    if (checked)
        setMode(ModeLab);
}
void ColorDialog::setColorModeHSL(bool checked)
{
    if (checked)
        setMode(ModeHSL);
}
void ColorDialog::setColorModeGRAY(bool checked)
{
    if (checked)
        setMode(ModeGray);
}
void ColorDialog::setColorModeCMYK(bool checked)
{
    if (checked)
        setMode(ModeCMYK);
}
void ColorDialog::doRGB()
{
    setColorModeRGB(true);
}
void ColorDialog::doLab()
{
    setColorModeLAB(true);
}
void ColorDialog::doHSL()
{
    setColorModeHSL(true);
}
void ColorDialog::doGray()
{
    setColorModeGRAY(true);
}
void ColorDialog::doCMYK()
{
    setColorModeCMYK(true);
}

// Updates only the values; labels, gradients and ranges stay as setMode left them. The signals are
// blocked so that a rounded field value is not read back into the working colour.
void ColorDialog::refreshFields()
{
    std::array<bool, 4> was{};
    for (size_t i = 0; i < 4; ++i)
        was[i] = m_fields[i]->blockSignals(true);
    switch (m_mode) {
    case ModeRGB: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_RGB);
        for (int i = 0; i < 3; ++i)
            m_fields[size_t(i)]->setValue(ColorDialogFile::rounded(c.values[i], 255));
        break;
    }
    case ModeLab: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_LAB);
        m_fields[0]->setValue(ColorDialogFile::rounded(c.values[0], 100));
        m_fields[1]->setValue(ColorDialogFile::rounded(c.values[1], 255) - 128);
        m_fields[2]->setValue(ColorDialogFile::rounded(c.values[2], 255) - 128);
        break;
    }
    case ModeHSL: {
        int h = 0, s = 0, l = 0;
        m_workingColor.toQColor().getHsl(&h, &s, &l);
        m_fields[0]->setValue(std::clamp(h, 0, 359));
        m_fields[1]->setValue(s * 100 / 255);
        m_fields[2]->setValue(l * 100 / 255);
        break;
    }
    case ModeGray:
        m_fields[2]->setValue(
            ColorDialogFile::truncated(colorInKind(m_workingColor, DataStorage::ColorSpace_Gray).values[0], 100));
        break;
    case ModeCMYK: {
        const ColorExchange c = colorInKind(m_workingColor, DataStorage::ColorSpace_CMYK);
        for (int i = 0; i < 4; ++i)
            m_fields[size_t(i)]->setValue(ColorDialogFile::truncated(c.values[i], 100));
        break;
    }
    default: break;
    }
    for (size_t i = 0; i < 4; ++i)
        m_fields[i]->blockSignals(was[i]);
}

// Blocked because setText also emits textChanged, and onTextChanged would then replace the working
// colour by its 8-bit RGB form.
void ColorDialog::refreshWebField()
{
    const bool was = m_hexEdit->blockSignals(true);
    const uint rgb = m_workingColor.toQColor().rgb() & 0xFFFFFFu;
    // Padded to six digits: blue, 0x0000FF, is shown as "0000FF".
    m_hexEdit->setText(QStringLiteral("%1").arg(rgb, 6, 16, QLatin1Char('0')).toUpper());
    m_hexEdit->blockSignals(was);
}

// Shows the working colour in both pickers. Their signals are blocked because setNewHsv would
// rebuild the colour from 8-bit HSV and lose its colour space and profile.
void ColorDialog::refreshPickers()
{
    int h = 0, s = 0, v = 0;
    m_workingColor.toQColor().getHsv(&h, &s, &v);
    const bool a = m_picker->blockSignals(true);
    const bool b = m_luminance->blockSignals(true);
    m_picker->setColor(h, s);
    m_luminance->setColor(h, s, v);
    m_picker->blockSignals(a);
    m_luminance->blockSignals(b);
}

void ColorDialog::takeIntoSwatch()
{
    m_current->color = m_workingColor;
    m_current->update();
}

// The common entry for a colour from outside the input controls: the caller, a custom cell, a
// history swatch or the eyedropper. It refreshes every view and emits nothing.
void ColorDialog::setCurrentColor(const ColorExchange& color)
{
    m_workingColor = color;
    refreshFields();
    refreshWebField();
    refreshPickers();
    takeIntoSwatch();
}

// Builds the working colour from the fields, in the colour space of the current mode. The fields
// themselves are not refreshed, as integer scaling would shift them under the user's hand: an HSL
// saturation of 50 becomes 127, which would be shown as 49.
void ColorDialog::onColorValueChanged()
{
    ColorExchange next = m_workingColor;
    switch (m_mode) {
    case ModeRGB:
        next = ColorExchange::fromQColor(QColor(m_fields[0]->value(), m_fields[1]->value(), m_fields[2]->value()));
        break;
    case ModeLab:
        next = ColorExchange(DataStorage::ColorSpace_LAB);
        // The new value takes over the profile of the old one; the Grey and CMYK cases do the
        // same.
        next.profile = m_workingColor.profile;
        next.values[0] = float(m_fields[0]->value()) / 100.0f;
        // Undoes the offset of the display: a field value of 0 is stored as 128 / 255.
        next.values[1] = float(m_fields[1]->value() + 128) / 255.0f;
        next.values[2] = float(m_fields[2]->value() + 128) / 255.0f;
        next.values[3] = 1;
        break;
    case ModeHSL: {
        const int h = m_fields[0]->value();
        const int s = m_fields[1]->value() * 255 / 100;
        const int l = m_fields[2]->value() * 255 / 100;
        // The saturation slider runs up to the chosen hue, so its gradient has to follow the hue
        // field.
        m_fields[1]->setColors(QColor(Qt::darkGray), pureHue(h));
        QColor c;
        c.setHsl(h, s, l);
        int h2 = 0, s2 = 0, l2 = 0;
        c.getHsl(&h2, &s2, &l2);
        if (h2 != h || s2 != s || l2 != l)
            qDebug("onColorValueChanged/HSL: (%d,%d,%d) -> RGB -> (%d,%d,%d)\n", h, s, l, h2, s2, l2);
        next = ColorExchange::fromQColor(c);
        break;
    }
    case ModeGray:
        next = ColorExchange(DataStorage::ColorSpace_Gray);
        next.profile = m_workingColor.profile;
        next.values[0] = float(m_fields[2]->value()) / 100.0f;
        next.values[1] = 1;
        break;
    case ModeCMYK:
        next = ColorExchange(DataStorage::ColorSpace_CMYK);
        next.profile = m_workingColor.profile;
        for (int i = 0; i < 4; ++i)
            next.values[i] = float(m_fields[size_t(i)]->value()) / 100.0f;
        next.values[4] = 1;
        break;
    default: return;
    }
    // A combination that yields no valid colour leaves the working colour and the other views as
    // they were.
    if (!next.toQColor().isValid())
        return;
    m_workingColor = next;
    refreshWebField();
    refreshPickers();
    takeIntoSwatch();
}

// Receives each choice made in the two pickers. They are not refreshed from the result: at value 0
// the colour is black, which has no hue, and the cross would jump to hue 0 and saturation 0.
void ColorDialog::setNewHsv(int h, int s, int v)
{
    QColor c;
    c.setHsv(std::clamp(h, -1, 359), std::clamp(s, 0, 255), std::clamp(v, 0, 255));
    m_workingColor = ColorExchange::fromQColor(c);
    refreshFields();
    refreshWebField();
    takeIntoSwatch();
}

// Text that is no number, such as an empty field, keeps the working colour. The hex field is not
// rewritten while the user types, since a single "F" would at once turn into "00000F".
void ColorDialog::onTextChanged(QString text)
{
    bool ok = false;
    const uint v = text.toUInt(&ok, 16);
    if (ok)
        m_workingColor = ColorExchange::fromQColor(QColor::fromRgb(QRgb(v) | 0xFF000000u));
    refreshFields();
    refreshPickers();
    takeIntoSwatch();
}

void ColorDialog::onColorSelected(ColorExchange color)
{
    setCurrentColor(color);
}

void ColorDialog::onColorLabelDoubleClick(ColorExchange color)
{
    setCurrentColor(color);
}

// Makes the pressed cell the next target of "Add to Custom Colors". It relies on sender(), so it
// only works when called by a cell's signal.
void ColorDialog::onActiveCell()
{
    const auto it = std::find(m_customCells.begin(), m_customCells.end(), sender());
    if (it != m_customCells.end())
        m_nextCustomCell = int(it - m_customCells.begin());
}

void ColorDialog::on_btAddToCustomColors_clicked(bool)
{
    ColorCell* cell = m_customCells[size_t(std::clamp(m_nextCustomCell, 0, 15))];
    cell->color = m_workingColor;
    cell->update();
    // Successive additions fill the cells in order, and after cell 15 start again at cell 0.
    m_nextCustomCell = (m_nextCustomCell + 1) % 16;
}

void ColorDialog::setEyedropper(bool on)
{
    m_eyedropperActive = on;
    if (on) {
        // Pushes the override cursor only once, to match the single restore in finishEyedropper.
        if (!m_overrideCursor) {
            QApplication::setOverrideCursor(m_eyedropperCursor);
            m_overrideCursor = true;
        }
        // With the mouse grabbed, the dialog receives the mouse events in place of the widgets
        // under the pointer.
        grabMouse();
    } else {
        finishEyedropper();
    }
}

// Ends sampling from either path, a picked colour or the button being switched off. setChecked
// does not emit clicked, so setEyedropper is not entered again.
void ColorDialog::finishEyedropper()
{
    m_eyedropperActive = false;
    if (m_overrideCursor) {
        QApplication::restoreOverrideCursor();
        m_overrideCursor = false;
    }
    m_eyedropButton->setChecked(false);
    m_eyedropButton->clearFocus();
    releaseMouse();
}

bool ColorDialog::eventFilter(QObject* watched, QEvent* event)
{
    // The release that switches the eyedropper on does not count as a pick: the filter sees it
    // before the button emits clicked, while the flag is still false.
    if (m_eyedropperActive && event->type() == QEvent::MouseButtonRelease) {
        QColor picked;
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QPoint at = QCursor::pos();
            // Grabs a single screen pixel at the cursor, so colours outside the application's own
            // windows can be taken too.
            const QImage pixel = screen->grabWindow(0, at.x(), at.y(), 1, 1).toImage();
            if (!pixel.isNull())
                picked = pixel.pixelColor(0, 0);
        }
        setCurrentColor(ColorExchange::fromQColor(picked));
        // Clears the flag, so the same release passing through the filter again for another
        // receiver is not picked twice.
        finishEyedropper();
    }
    return FileOptionsDialog::eventFilter(watched, event);
}

void ColorDialog::done(int result)
{
    // The base class closes the dialog first, so receivers of colorSelected run when it is already
    // hidden and result() is set. The destructor depends on that result too.
    FileOptionsDialog::done(result);
    if (result == QDialog::Accepted) {
        m_resultColor = m_workingColor;
        emit colorSelected(m_resultColor);
    } else {
        // A cancelled dialog keeps a transparent result and does not emit colorSelected.
        m_resultColor = ColorExchange::fromQColor(Qt::transparent);
    }
    if (QWidget* p = parentWidget())
        if (auto* popup = qobject_cast<PopupDialog*>(p->window()))
            QTimer::singleShot(0, popup, SLOT(Activate()));
}

// Has the signature of the dialog hooks. The dialog is modal and local, so its destructor saves
// the settings before this returns. A receiver that is not a widget leaves the dialog without a
// parent but still gets the answer.
void showColorDialog(const ColorExchange& initial, QObject* receiver, const QString& title)
{
    ColorDialog dialog(qobject_cast<QWidget*>(receiver));
    if (!title.isEmpty())
        dialog.setWindowTitle(title);
    dialog.setCurrentColor(initial);
    if (receiver)
        QObject::connect(&dialog, SIGNAL(colorSelected(Pelor::DataStorage::ColorExchange)), receiver,
                         SLOT(onColorSelected(Pelor::DataStorage::ColorExchange)));
    dialog.exec();
}

// Until this is called, colour buttons open the plain dialog that their hook is initialised with.
void installColorDialog()
{
    ColorWidget::colorDialogHook = &showColorDialog;
    colorButtonDialogHook = &showColorDialog;
}

} // namespace Pelor::GUI
