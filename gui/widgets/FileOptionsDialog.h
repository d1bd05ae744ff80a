#pragma once

// The program's own dialog frame: a frameless, translucent dialog that paints
// its rounded window with a title band, title text, application icon and
// title-bar buttons, moves and resizes itself by mouse, and is accompanied by
// a separate translucent window behind it that draws a soft drop shadow.

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QPoint>
#include <QPointer>
#include <QRect>

class QLayout;
class QMenu;
class QPainter;
class QToolButton;
class QVBoxLayout;

namespace Pelor::GUI {

class FileOptionsDialog;

// The shadow window behind a frameless dialog.
class ShadowDialogWidget : public QWidget {
    Q_OBJECT
public:
    ShadowDialogWidget(QWidget* parent, QWidget* dialog, int size, int offset);

    void attachDialog(QWidget* dialog) { m_dialog = dialog; }
    void detachDialog() { m_dialog = nullptr; }
    QWidget* dialog() const { return m_dialog; }
    int shadowSize() const { return m_size; }
    int shadowOffset() const { return m_offset; }
    bool hasCachedShadow() const { return !m_cache.isNull(); }
    // Renders the shadow for the dialog's current shape (the cache).
    QImage renderShadow() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* m_dialog = nullptr;
    int m_size = 4;
    int m_offset = 3;
    QPixmap m_cache;
};

// Blurs an alpha image in place with a third-order recursive Gaussian of the
// given sigma, rows first, then columns.
void recursiveGaussianBlur(QImage& alpha, double sigma);

// The shadow hook the styles call while drawing some controls: nothing is
// drawn here.
void drawSoftShadow(QPainter* painter, const QRect& rect, int size, int offset, double opacity);

class FileOptionsDialog : public QDialog {
    Q_OBJECT
public:
    enum TitleFlag {
        Movable = 0x01,
        Resizable = 0x02,
        AppIcon = 0x04,
        Title = 0x08,
        CloseButton = 0x10,
        TitleSpace = 0x20,
        MaximizeButton = 0x40,
        MenuButton = 0x80,
    };

    explicit FileOptionsDialog(QWidget* parent = nullptr, int titleFlags = 0x1d, Qt::WindowFlags windowFlags = {});
    ~FileOptionsDialog() override;

    // Adds the title band's 27 pixels to the layout's top margin when the
    // flags ask for a title band.
    static void addTitleBarMargin(QLayout* layout, int flags);
    // The widget the dialog centres over: walking the visible widgets in
    // order with a running maximum width and height, the last one wider or
    // taller than all before it; null when none is visible.
    static QWidget* largestTopLevelWidget(const QList<QWidget*>& widgets);
    void setMenu(QMenu* menu);

    int titleFlags() const { return m_titleFlags; }
    QToolButton* closeButton() const { return m_closeButton; }
    QToolButton* maximizeButton() const { return m_maximizeButton; }
    QToolButton* menuButton() const { return m_menuButton; }
    ShadowDialogWidget* shadowWidget() const;
    bool isMaximized() const { return m_maximized; }
    int resizeZone() const { return m_resizeZone; }
    bool isResizing() const { return m_resizing; }
    // The zone test: sets the zone and the cursor for a local point.
    bool testResizeZone(const QPoint& localPos);

protected slots:
    void maximizeWindow();
    void closeWindow();
    void buttonMenuClick();

protected:
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void followWithShadow();
    void resizeTo(const QPoint& globalPos);

    QPoint m_pressOffset;
    QToolButton* m_maximizeButton = nullptr;
    QToolButton* m_closeButton = nullptr;
    QToolButton* m_menuButton = nullptr;
    QIcon m_appIcon;
    bool m_maximized = false;
    QRect m_savedSize{0, 0, -1, -1};
    QPoint m_savedPos;
    int m_resizeZone = 0;
    bool m_resizing = false;
    QPoint m_lastCursor;
    int m_titleFlags = 0;
};

// A frameless dialog with a content area under the title band, assembled from
// a layout at run time.
class RoundedShadowdedDialog : public FileOptionsDialog {
    Q_OBJECT
public:
    explicit RoundedShadowdedDialog(QWidget* parent = nullptr);
    void setContentLayout(QLayout* layout);
    QWidget* contentWidget() const { return m_content; }

private:
    QVBoxLayout* m_layout = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace Pelor::GUI
