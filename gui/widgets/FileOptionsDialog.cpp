/*
 * Implements a frameless dialog that paints its own rounded frame and title band, handles its own
 * moving and resizing, and casts a soft shadow from a separate window. The shadow widget is
 * created first and becomes the dialog's parent, which is how shadowWidget finds it;
 * followWithShadow then keeps it around the dialog at each move and resize. Hover and press events
 * go through testResizeZone, whose zone number steers resizeTo during a drag. The shadow's image
 * is blurred by a recursive Gaussian filter and cached until the shadow is resized or restyled.
 * RoundedShadowdedDialog adds a content widget below the title band.
 */
#include "gui/widgets/FileOptionsDialog.h"

#include "gui/platform/WindowCompositing.h"

#include "app/ProductInfo.h"
#include "gui/style/StylePalette.h"
#include "gui/style/StyleResources.h"
#include "gui/style/StyleScaling.h"
#include "gui/style/StyleSetup.h"
#include "gui/PelorMessageBox.h"

#include <QApplication>
#include <QBitmap>
#include <QCursor>
#include <QEvent>
#include <QFile>
#include <QHoverEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace Pelor::GUI {

namespace FileOptionsDialogDetail {
namespace {

constexpr int kTitleBandMargin = 27;

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3.
int roundHalfUp(double x)
{
    return x >= 0 ? int(std::floor(x + 0.5)) : int(std::ceil(x - 0.5));
}

QPoint roundedPoint(const QPointF& p)
{
    return QPoint(roundHalfUp(p.x()), roundHalfUp(p.y()));
}

// Both corners belong to the rectangle: corners(0, 0, 9, 9) is 10 pixels wide.
QRect corners(int left, int top, int right, int bottom)
{
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

// Called while the dialog's base class is still being initialised, so there is no dialog to hand
// over yet; the constructor body attaches it.
ShadowDialogWidget* makeShadow(QWidget* parent)
{
    return new ShadowDialogWidget(parent, nullptr, 4, 3);
}

// One pass of the recursive filter over n samples with stride `step`.
struct GaussianCoefficients {
    // g weighs the new sample, b1 to b3 the three results before it.
    float g = 0, b1 = 0, b2 = 0, b3 = 0;
};

// Sigma must be greater than zero, as it is divided by; recursiveGaussianBlur checks this. The
// fitted q values give a conjugate pair of poles of radius 1/a and angle theta and a real pole
// 1/b, and b1 to b3 are the feedback weights of their expanded product.
GaussianCoefficients gaussianCoefficients(double sigma)
{
    const double s2 = sigma * sigma;
    const double s3 = s2 * sigma;
    const double s4 = s2 * s2;
    const float q1 = float((1.1442707 * s3 + 0.0130625 * s2 - 0.750091 * sigma + 0.254673) / s4);
    const float q2 = float((1.364287 * s3 + 0.0088755 * s2 - 0.325534 * sigma + 0.301621) / s4);
    const float q3 = float((1.2397166 * s3 - 0.0001644 * s2 - 0.636358 * sigma - 0.0536068) / s4);
    const double a = std::exp(double(q1));
    const double theta = double(q2);
    const double b = std::exp(double(q3));
    const double b3 = 1.0 / (b * a * a);
    const double b1 = (2 * a * std::cos(theta) * b + a * a) * b3;
    const double b2 = -(2 * a * std::cos(theta) + b) * b3;
    GaussianCoefficients c;
    c.b1 = float(b1);
    c.b2 = float(b2);
    c.b3 = float(b3);
    // The four weights add up to 1, so a long even stretch keeps its value: an alpha of 96 settles
    // at 96 instead of growing or fading.
    c.g = float(1.0 - b1 - b2 - b3);
    return c;
}

// Runs forward from x into y, then backward from y into z. The backward run cancels the shift of
// the forward one, so the blur stays centred. Samples beyond either end count as zero, which makes
// the line fade there. y and z must be at least as long as x.
void filterLine(const std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                const GaussianCoefficients& c)
{
    const int n = int(x.size());
    for (int i = 0; i < n; ++i) {
        const float y1 = i >= 1 ? y[i - 1] : 0.f;
        const float y2 = i >= 2 ? y[i - 2] : 0.f;
        const float y3 = i >= 3 ? y[i - 3] : 0.f;
        y[i] = c.g * x[i] + c.b1 * y1 + c.b2 * y2 + c.b3 * y3;
    }
    for (int i = n - 1; i >= 0; --i) {
        const float z1 = i + 1 < n ? z[i + 1] : 0.f;
        const float z2 = i + 2 < n ? z[i + 2] : 0.f;
        const float z3 = i + 3 < n ? z[i + 3] : 0.f;
        z[i] = c.g * y[i] + c.b1 * z1 + c.b2 * z2 + c.b3 * z3;
    }
}

// Filters `count` lines of `length` samples; a line whose input equals the
// previous line's input reuses that line's result.
void filterLines(QImage& image, bool rows, const GaussianCoefficients& c)
{
    const int length = rows ? image.width() : image.height();
    const int count = rows ? image.height() : image.width();
    // The line is copied out before it is written back, so the image can be filtered in place.
    std::vector<uchar> previousInput(length);
    std::vector<uchar> input(length);
    std::vector<uchar> output(length);
    std::vector<float> x(length), y(length), z(length);
    for (int line = 0; line < count; ++line) {
        for (int i = 0; i < length; ++i)
            input[i] = rows ? image.scanLine(line)[i] : image.scanLine(i)[line];
        // A shape with straight sides has long runs of equal lines, and each run is then filtered
        // once.
        if (line == 0 || input != previousInput) {
            for (int i = 0; i < length; ++i)
                x[i] = float(input[i]);
            filterLine(x, y, z, c);
            // The fraction is cut off, so 95.9 becomes 95; the clamp keeps a slight undershoot or
            // overshoot from wrapping around in the byte.
            for (int i = 0; i < length; ++i)
                output[i] = uchar(std::clamp(int(z[i]), 0, 255));
        }
        // This must be the unfiltered input: the next line is compared before it is filtered
        // itself.
        previousInput = input;
        for (int i = 0; i < length; ++i) {
            if (rows)
                image.scanLine(line)[i] = output[i];
            else
                image.scanLine(i)[line] = output[i];
        }
    }
}

} // namespace
} // namespace FileOptionsDialogDetail

using namespace FileOptionsDialogDetail;

// A null image, another format or a sigma that is not positive leaves the image untouched; written
// as !(sigma > 0), the test catches NaN too. A Gaussian is separable, so blurring the rows and
// then the columns of that result gives the blur in two dimensions.
void recursiveGaussianBlur(QImage& alpha, double sigma)
{
    if (alpha.isNull() || alpha.format() != QImage::Format_Alpha8 || !(sigma > 0))
        return;
    const GaussianCoefficients c = gaussianCoefficients(sigma);
    filterLines(alpha, true, c);
    filterLines(alpha, false, c);
}

void drawSoftShadow(QPainter*, const QRect&, int, int, double) {}

// ShadowDialogWidget

ShadowDialogWidget::ShadowDialogWidget(QWidget* parent, QWidget* dialog, int size, int offset)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::NoDropShadowWindowHint)
    , m_dialog(dialog)
    , m_size(size)
    , m_offset(offset)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // FileOptionsDialog::showEvent compares this name, so that a dialog is not centred on a
    // shadow.
    setObjectName(QStringLiteral("JustShadow"));
    // The room for the blur, larger on the sides the shadow falls to: size 4 and offset 3 give 4
    // pixels left and top, 10 right and bottom. followWithShadow sizes the window by these
    // margins.
    setContentsMargins(size - offset + 3, size - offset + 3, size + offset + 3, size + offset + 3);
}

QImage ShadowDialogWidget::renderShadow() const
{
    if (!m_dialog)
        return {};
    const QSize dialogSize = m_dialog->size();
    QRegion shape;
    if (!dialogSize.isEmpty()) {
        // The rounded outline is drawn into a one-bit bitmap because a QRegion can be built from
        // that. The rectangle reaches half a pixel beyond the dialog on each side.
        QBitmap bitmap(dialogSize);
        bitmap.clear();
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        const double radius = 9 * Style::uiScale();
        path.addRoundedRect(QRectF(-0.5, -0.5, dialogSize.width() + 1, dialogSize.height() + 1), radius, radius);
        painter.fillPath(path, Qt::color1);
        painter.end();
        shape = QRegion(bitmap);
    }
    // For a dialog without size, or an outline that set no bit, what is visible of the dialog and
    // its children stands in.
    if (shape.isEmpty())
        shape = m_dialog->visibleRegion().united(m_dialog->childrenRegion());

    // Rounded up to a multiple of four, the alignment of QImage scan lines: 101 becomes 104. The
    // minimum of 1 below keeps the image from being null while the widget is empty.
    const int width = (this->width() + 3) / 4 * 4;
    QImage image(std::max(width, 1), std::max(height(), 1), QImage::Format_Alpha8);
    image.fill(0);
    const QMargins margins = contentsMargins();
    {
        QPainter painter(&image);
        // With margins of 4 and an offset of 3 the shape starts at 7, while the dialog itself lies
        // at 4 in this window; the shadow so shows 3 pixels further to the right and bottom.
        const QPoint shift(margins.left() + m_offset, margins.top() + m_offset);
        for (const QRect& r : shape)
            painter.fillRect(r.translated(shift), QColor(0, 0, 0, 96));
    }
    // The painter's block has to be closed before this, since the filter writes to the same image.
    // The shadow's size serves as sigma.
    recursiveGaussianBlur(image, m_size);
    return image;
}

void ShadowDialogWidget::paintEvent(QPaintEvent*)
{
    if (!m_dialog)
        return;
    // Rendered at the first paint and reused after that, so moving the dialog costs no new blur.
    if (m_cache.isNull())
        m_cache = QPixmap::fromImage(renderShadow());
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_cache);
}

void ShadowDialogWidget::resizeEvent(QResizeEvent* event)
{
    // The shadow is resized along with the dialog, so a new size means a new outline.
    m_cache = QPixmap();
    QWidget::resizeEvent(event);
}

void ShadowDialogWidget::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::StyleChange)
        m_cache = QPixmap();
    QWidget::changeEvent(event);
}

// FileOptionsDialog

FileOptionsDialog::FileOptionsDialog(QWidget* parent, int titleFlags, Qt::WindowFlags windowFlags)
    : QDialog(makeShadow(parent), windowFlags | Qt::Dialog | Qt::FramelessWindowHint)
    , m_titleFlags(titleFlags)
{
    // The base class has taken the shadow as parent by now, so shadowWidget finds it. The widget
    // passed in is the shadow's parent, not the dialog's own.
    if (ShadowDialogWidget* shadow = shadowWidget())
        shadow->attachDialog(this);
    if (parent) {
        parent->setAutoFillBackground(false);
        parent->update();
    }
    // Asks Qt for hover events, from which event() sets the resize cursors while no button is
    // held.
    setAttribute(Qt::WA_Hover);
    // Lets the corners outside the rounded frame of paintEvent show what lies behind the dialog.
    setAttribute(Qt::WA_TranslucentBackground);
    setContentsMargins(1, 1, 1, 1);

    auto makeButton = [this](const char* icon) {
        auto* button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        Style::setButtonIcon(button, icon, "None", QSize(16, 16));
        return button;
    };
    // A button exists only if its flag is set; otherwise its pointer stays null, which the other
    // methods test.
    if (titleFlags & CloseButton) {
        m_closeButton = makeButton("skin/top-icon-closew");
        m_closeButton->setObjectName(QStringLiteral("closeButton"));
        connect(m_closeButton, &QToolButton::clicked, this, &FileOptionsDialog::closeWindow);
    }
    if (titleFlags & MenuButton) {
        m_menuButton = makeButton("skin/menuFO");
        m_menuButton->setObjectName(QStringLiteral("menuButton"));
        m_menuButton->setAutoRaise(true);
        m_menuButton->setVisible(true);
        connect(m_menuButton, &QToolButton::clicked, this, &FileOptionsDialog::buttonMenuClick);
    }
    if (titleFlags & MaximizeButton) {
        m_maximizeButton = makeButton("skin/top-icon-maxw");
        m_maximizeButton->setObjectName(QStringLiteral("maximizeButton"));
        connect(m_maximizeButton, &QToolButton::clicked, this, &FileOptionsDialog::maximizeWindow);
    }
    if (titleFlags & AppIcon) {
        // arg fills both marks with the same number, so 16 gives "_16x16.png". Blanks are removed
        // after that because the product name may hold some.
        const QString pattern = QStringLiteral(":/appicon/Resources/") + productName() + QStringLiteral("_%1x%1.png");
        for (int size : {16, 24, 32, 48, 64, 96, 128, 256}) {
            QString file = pattern.arg(size);
            file.remove(QLatin1Char(' '));
            // The first missing size ends the search; larger ones are not tried.
            if (!QFile::exists(file))
                break;
            m_appIcon.addFile(file, QSize(size, size));
        }
    }
}

// The dialog is a child of the shadow, so deleting the shadow here would destroy the dialog a
// second time. It is detached, hidden and cut from its own parent, and deleted later from the
// event loop, when the dialog has left its list of children.
FileOptionsDialog::~FileOptionsDialog()
{
    if (ShadowDialogWidget* shadow = shadowWidget()) {
        shadow->detachDialog();
        shadow->hide();
        shadow->setParent(nullptr);
        shadow->deleteLater();
    }
}

ShadowDialogWidget* FileOptionsDialog::shadowWidget() const
{
    // Null if the dialog has been given another kind of parent, so callers test the result.
    return qobject_cast<ShadowDialogWidget*>(parentWidget());
}

void FileOptionsDialog::addTitleBarMargin(QLayout* layout, int flags)
{
    // MenuButton alone reserves no band.
    if (!layout || !(flags & (AppIcon | Title | CloseButton | TitleSpace | MaximizeButton)))
        return;
    QMargins m = layout->contentsMargins();
    // Added to the margin already there, so a second call on the same layout adds the band again:
    // 0, 27, 54.
    m.setTop(m.top() + kTitleBandMargin);
    layout->setContentsMargins(m);
}

QWidget* FileOptionsDialog::largestTopLevelWidget(const QList<QWidget*>& widgets)
{
    QWidget* largest = nullptr;
    int maxWidth = 0;
    int maxHeight = 0;
    for (QWidget* w : widgets) {
        if (!w || !w->isVisible())
            continue;
        // Being wider or taller than the maxima so far is enough, and the two maxima are kept
        // apart. So the order matters: after an 800x100 widget, a 100x200 one is taken. Of equal
        // widgets the first stays, and with none visible the result is null.
        if (w->width() > maxWidth || w->height() > maxHeight)
            largest = w;
        maxWidth = std::max(maxWidth, w->width());
        maxHeight = std::max(maxHeight, w->height());
    }
    return largest;
}

void FileOptionsDialog::setMenu(QMenu* menu)
{
    // Without the MenuButton flag the menu is ignored.
    if (m_menuButton)
        m_menuButton->setMenu(menu);
}

void FileOptionsDialog::closeWindow()
{
    close();
}

void FileOptionsDialog::buttonMenuClick()
{
    if (!m_menuButton || !m_menuButton->menu())
        return;
    QMenu* menu = m_menuButton->menu();
    const QPoint at = m_menuButton->mapToGlobal(QPoint(0, m_menuButton->height()));
    menu->setGeometry(QRect(at, menu->sizeHint()));
    menu->popup(at);
}

// Works as a toggle: the first call saves size and position and enlarges the dialog, the next one
// restores them. The saved rectangle carries only the size; the position is kept in m_savedPos.
void FileOptionsDialog::maximizeWindow()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!m_maximized) {
        m_savedSize = QRect(QPoint(0, 0), size());
        m_savedPos = pos();
        m_maximized = true;
        if (screen) {
            const QRect a = screen->availableGeometry();
            setGeometry(corners(a.left() + 3, a.top() + 3, a.right() + 20, a.bottom() + 20));
        }
        if (m_maximizeButton)
            Style::setButtonIcon(m_maximizeButton, "skin/top-icon-restoresize", "None", QSize(16, 16));
        return;
    }
    m_maximized = false;
    if (m_savedSize.isValid()) {
        setGeometry(QRect(m_savedPos, m_savedSize.size()));
        if (m_maximizeButton)
            Style::setButtonIcon(m_maximizeButton, "skin/top-icon-maxw", "None", QSize(16, 16));
    }
}

// Besides the answer, this sets the cursor and leaves the zone in m_resizeZone, 0 for none.
// Without the Resizable flag the zone is 0 everywhere, so no resize can begin.
bool FileOptionsDialog::testResizeZone(const QPoint& p)
{
    const QRect box = contentsRect();
    if (!box.contains(p) || !(m_titleFlags & Resizable)) {
        setCursor(Qt::ArrowCursor);
        m_resizeZone = 0;
        return false;
    }
    const int m = roundHalfUp(8 * Style::uiScale());
    const int L = box.left();
    const int T = box.top();
    const int W = box.width();
    const int H = box.height();
    // The order is a contract with resizeTo, which knows the zones by index plus one: 1 left, 2
    // top, 3 right, 4 bottom, 5 top left, 6 top right, 7 bottom left, 8 bottom right. Rectangles
    // may reach beyond the box, as the point has already been tested against it.
    const struct {
        QRect rect;
        Qt::CursorShape cursor;
    } zones[] = {
        {corners(L, T + m, L + 9, T + H - m - 1), Qt::SizeHorCursor},
        {corners(L + m, T, L + W - m - 1, T + 9), Qt::SizeVerCursor},
        {corners(W - 10, T + m, 2 * W - 11, T + H - m - 1), Qt::SizeHorCursor},
        {corners(L + m, H - 10, L + W - m - 1, 2 * H - 11), Qt::SizeVerCursor},
        {corners(L, T, 2 * L + m - 1, 2 * T + m - 1), Qt::SizeFDiagCursor},
        {corners(W - m, T, 2 * W - m - 1, 2 * T + m - 1), Qt::SizeBDiagCursor},
        {corners(L, H - m, 2 * L + m - 1, 2 * H - m - 1), Qt::SizeBDiagCursor},
        {corners(W - m, H - m, 2 * W - m - 1, 2 * H - m - 1), Qt::SizeFDiagCursor},
    };
    for (int i = 0; i < 8; ++i) {
        if (zones[i].rect.contains(p)) {
            setCursor(zones[i].cursor);
            m_resizeZone = i + 1;
            return true;
        }
    }
    setCursor(Qt::ArrowCursor);
    m_resizeZone = 0;
    return false;
}

bool FileOptionsDialog::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        // The zone must not change during a drag: a pointer that slips off the edge would
        // otherwise turn it into another zone or none.
        if (m_resizing)
            return true;
        return testResizeZone(roundedPoint(static_cast<QHoverEvent*>(event)->posF()));
    default:
        return QDialog::event(event);
    }
}

void FileOptionsDialog::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // Tested again at the press itself, so the drag starts with the zone under the pointer. The
    // cursor is remembered in screen coordinates because the dialog's own origin moves when its
    // left or top edge is dragged.
    if (testResizeZone(roundedPoint(event->localPos()))) {
        m_resizing = true;
        m_lastCursor = roundedPoint(event->screenPos());
    } else if (!m_resizing && (m_titleFlags & Movable)) {
        m_pressOffset = roundedPoint(event->localPos());
        setCursor(Qt::ArrowCursor);
    }
}

void FileOptionsDialog::mouseMoveEvent(QMouseEvent* event)
{
    if ((m_titleFlags & Resizable) && m_resizing) {
        resizeTo(roundedPoint(event->screenPos()));
    } else if (m_titleFlags & Movable) {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        // Puts the grabbed point back under the pointer: pressed at (50, 10) and now at (55, 12),
        // the dialog moves by (5, 2).
        setGeometry(QRect(pos() + roundedPoint(event->localPos()) - m_pressOffset, size()));
    }
}

void FileOptionsDialog::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_resizing = false;
    setCursor(Qt::ArrowCursor);
}

// Works by the step since the last call, not since the press. The edge opposite the dragged one
// stays in place, and cx and cy hold how far the pointer ran past a size limit.
void FileOptionsDialog::resizeTo(const QPoint& g)
{
    const int dx = g.x() - m_lastCursor.x();
    const int dy = g.y() - m_lastCursor.y();
    int x = pos().x();
    int y = pos().y();
    const int w = width();
    const int h = height();
    int newW = w;
    int newH = h;
    int cx = 0;
    int cy = 0;
    const int z = m_resizeZone;
    if (z == 1 || z == 5 || z == 7) {
        // With width 300, minimum 280 and dx 30, the width becomes 280, x grows by 20 so that the
        // right edge stays, and cx is -10.
        newW = std::clamp(w - dx, minimumWidth(), maximumWidth());
        x += w - newW;
        cx = w - newW - dx;
    } else if (z == 3 || z == 6 || z == 8) {
        newW = std::clamp(w + dx, minimumWidth(), maximumWidth());
        cx = newW - (w + dx);
    }
    if (z == 2 || z == 5 || z == 6) {
        newH = std::clamp(h - dy, minimumHeight(), maximumHeight());
        y += h - newH;
        cy = h - newH - dy;
    } else if (z == 4 || z == 7 || z == 8) {
        newH = std::clamp(h + dy, minimumHeight(), maximumHeight());
        cy = newH - (h + dy);
    }
    if (cx != 0 || cy != 0) {
        // At a limit the pointer is set back to where the edge stopped, here 10 pixels to the
        // left. m_lastCursor takes the corrected place, so the next step is measured from there
        // and pointer and edge stay together.
        m_lastCursor = g + QPoint(cx, cy);
        QCursor::setPos(m_lastCursor);
    } else {
        m_lastCursor = g;
    }
    setGeometry(x, y, newW, newH);
}

void FileOptionsDialog::paintEvent(QPaintEvent* event)
{
    const double s = Style::uiScale();
    const int r = roundHalfUp(8 * s);
    const int t = int(27 * s);
    const int w = width();
    // At least 1, because the gradient's edge is divided by it.
    const int h = std::max(1, height());

    QColor band = Style::extendedColor(Style::WindowBase);
    QColor body = band;
    const QColor border = Style::extendedColor(Style::FloatingDockFrameColor);
    // Compares the run-time class name, so this code needs no header of that class. A subclass
    // with its own Q_OBJECT has another name and does not match.
    const bool preferences = QLatin1String(metaObject()->className()) == QLatin1String("Pelor::Preferences");
    if (Style::isModernDarkShadow()) {
        band = Style::extendedColor(Style::TabBackgroundColor);
        body = preferences ? band : Style::extendedColor(Style::TabRealBackgroundColor);
    }
    QLinearGradient gradient(0, 0, 0, h);
    if (preferences) {
        gradient.setColorAt(0, band);
        gradient.setColorAt(1, body);
    } else {
        // Two stops close together make a sharp step below the title band: with t 27 and h 270
        // they lie at 0.099 and 0.101. The clamp holds them within 0 to 1 when the dialog is lower
        // than the band.
        const double edge = double(t) / h;
        gradient.setColorAt(0, band);
        gradient.setColorAt(std::clamp(edge - 0.001, 0.0, 1.0), band);
        gradient.setColorAt(std::clamp(edge + 0.001, 0.0, 1.0), body);
        gradient.setColorAt(1, body);
    }

    QPainter painter(this);
    const bool antialiased = painter.testRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    // The half pixel puts the one-pixel outline on pixel centres, so its straight sides stay
    // crisp.
    path.addRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), r, r);
    painter.fillPath(path, gradient);
    painter.setPen(border);
    painter.drawPath(path);
    painter.setRenderHint(QPainter::Antialiasing, antialiased);

    int iconRight = int(8 * s);
    int iconWidth = int(8 * s);
    if (m_titleFlags & AppIcon) {
        const int a = int(21 * s);
        const int x = int(8 * s);
        m_appIcon.paint(&painter, QRect(x, (t - a) / 2, a, a), Qt::AlignCenter, QIcon::Normal, QIcon::Off);
        iconRight = x + a;
        iconWidth = iconRight;
    }
    if (m_titleFlags & Title) {
        QFont font = QApplication::font();
        font.setWeight(75);
        painter.setFont(font);
        painter.setPen(Style::extendedColor(Style::WindowTitle, palette().color(QPalette::WindowText)));
        const QFontMetrics metrics(font);
        // The icon's space is kept free on both sides, plus a gap. At scale 1 and width 400 the
        // icon ends at 29, which leaves 400 - 58 - 8 = 334 pixels; a longer title is cut with an
        // ellipsis.
        const QString text = metrics.elidedText(windowTitle(), Qt::ElideRight, w - 2 * iconWidth - int(8 * s));
        const int baseline = metrics.ascent() + (t - metrics.height()) / 2 + 1;
        painter.drawText(iconRight + int(4 * s), baseline, text);
        font.setWeight(50);
        painter.setFont(font);
    }
    if (m_titleFlags & (AppIcon | Title | CloseButton | MaximizeButton)) {
        painter.setPen(Style::extendedColor(Style::TabBorder, palette().color(QPalette::Mid)));
        painter.drawLine(0, t - 1, w - 1, t - 1);
    }
    event->accept();
}

// With margins of 4, 4, 10 and 10, a 300x200 dialog at (100, 100) gets a 314x214 shadow at (96,
// 96).
void FileOptionsDialog::followWithShadow()
{
    if (ShadowDialogWidget* shadow = shadowWidget()) {
        const QMargins m = shadow->contentsMargins();
        shadow->setGeometry(geometry().adjusted(-m.left(), -m.top(), m.right(), m.bottom()));
    }
}

void FileOptionsDialog::moveEvent(QMoveEvent* event)
{
    followWithShadow();
    QDialog::moveEvent(event);
}

void FileOptionsDialog::resizeEvent(QResizeEvent* event)
{
    followWithShadow();
    QDialog::resizeEvent(event);
    const double s = Style::uiScale();
    const int w = width();
    const int y = int(6 * s);
    const int side = int(16 * s);
    // Counts the buttons already placed from the right, so the menu button takes the next free
    // slot: at scale 1 it starts 24, 48 or 72 pixels from the right edge.
    int step = 0;
    if (m_closeButton) {
        m_closeButton->setGeometry(w - int(24 * s), y, side, side);
        ++step;
    }
    if (m_maximizeButton) {
        m_maximizeButton->setGeometry(w - (m_closeButton ? int(48 * s) : int(24 * s)), y, side, side);
        ++step;
    }
    if (m_menuButton) {
        const int offsets[] = {int(24 * s), int(48 * s), int(72 * s)};
        m_menuButton->setGeometry(w - offsets[step], y, side, side);
    }
}

void FileOptionsDialog::showEvent(QShowEvent* event)
{
    // Without a compositing manager the shadow's translucent window would
    // show as a black box about the dialog: the dialog goes without it.
    ShadowDialogWidget* shadow = translucentWindowsShown() ? shadowWidget() : nullptr;
    QWidget* largest = largestTopLevelWidget(QApplication::topLevelWidgets());
    if (shadow) {
        // A modal dialog has its shadow shown only once the event loop runs, unless the widget
        // found is a message box.
        if (qobject_cast<PelorMessageBox*>(largest) || !isModal()) {
            followWithShadow();
            shadow->show();
        } else {
            // The dialog may be gone before the timer fires. Its destructor detaches the shadow,
            // so the dialog is touched only if the shadow still exists and still names it.
            QPointer<ShadowDialogWidget> guarded(shadow);
            QTimer::singleShot(0, shadow, [this, guarded] {
                if (guarded && guarded->dialog() == this) {
                    followWithShadow();
                    guarded->show();
                    // Shown after the dialog, the shadow must not cover it
                    // where no window manager stacks the two.
                    raise();
                }
            });
        }
    }
    // Centres the dialog on the widget found, or on the primary screen if there is none or it is a
    // shadow. The move reaches moveEvent, which takes the shadow along.
    if (largest && largest->objectName() != QLatin1String("JustShadow")) {
        const QPoint topLeft = largest->mapToGlobal(QPoint(0, 0));
        move(topLeft + QPoint(roundHalfUp((largest->width() - width()) * 0.5),
                              roundHalfUp((largest->height() - height()) * 0.5)));
    } else if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect a = screen->availableGeometry();
        move(a.left() + (a.width() - width()) / 2, a.top() + (a.height() - height()) / 2);
    }
    QDialog::showEvent(event);
}

void FileOptionsDialog::hideEvent(QHideEvent* event)
{
    // The shadow is a window of its own and the dialog's parent, so it would stay on screen if it
    // were not hidden here.
    if (ShadowDialogWidget* shadow = shadowWidget()) {
        shadow->hide();
        return;
    }
    QDialog::hideEvent(event);
}

// RoundedShadowdedDialog

RoundedShadowdedDialog::RoundedShadowdedDialog(QWidget* parent) : FileOptionsDialog(parent, 0x1d)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The layout's margins are zero before this, so the content starts right below the 27 pixels
    // of the band.
    addTitleBarMargin(m_layout, TitleSpace);
    m_content = new QWidget(this);
    m_content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_layout->addWidget(m_content);
    // Uses the size the dialog has before any content is set; showEvent places it anew when it is
    // shown.
    if (parent) {
        const QRect p = parent->frameGeometry();
        const QRect own = frameGeometry();
        move((p.left() + p.right()) / 2 - (own.right() - own.left()) / 2,
             (p.top() + p.bottom()) / 2 - (own.bottom() - own.top()) / 2);
    }
}

void RoundedShadowdedDialog::setContentLayout(QLayout* layout)
{
    // The content widget takes ownership of the layout. Qt refuses a second layout while one is
    // installed, so this works once per dialog.
    m_content->setLayout(layout);
}

} // namespace Pelor::GUI
