#pragma once

// The layout of an image window. It holds no layout items: it creates the
// window's scroll bars, zoom box and corner square and, on every geometry
// change, places them, the rulers of the window's RulersAndGuides, the GPU
// widget with its active viewport and the floating progress band by fixed
// rules, in a classic and a modern geometry. Qt's item machinery sees an
// empty layout that reports sizes and receives geometry.

#include <QLayout>
#include <QPointer>

class QDoubleSpinBox;
class QHBoxLayout;
class QPaintEvent;
class QScrollBar;

namespace Pelor::DataView {

class MultiViewport;
class RulersAndGuides;
class ScrollBarsJoint;

class ImageWindowLayout : public QLayout {
    Q_OBJECT

public:
    // The smallest height of the progress band.
    static constexpr int kMinProgressHeight = 24;
    // The width and height the view keeps beside the bars at the least.
    static constexpr int kMinViewExtent = 131;

    ImageWindowLayout(QWidget* window, MultiViewport* multiViewport);
    ~ImageWindowLayout() override;

    QScrollBar* VertScroll() const { return vertScroll_; }
    QScrollBar* HorzScroll() const { return horzScroll_; }
    QDoubleSpinBox* ZoomBox() const { return zoomBox_; }
    ScrollBarsJoint* Corner() const { return corner_; }
    QHBoxLayout* InfoBar() const { return infoBar_; }
    void SetRulersAndGuides(RulersAndGuides* rulersAndGuides) { rulersAndGuides_ = rulersAndGuides; }

    // Takes a widget to float as a band over the top of the view, or lets
    // the held one go (null). A widget placed in another widget's layout is
    // refused.
    void SetProgressWidget(QWidget* widget);
    QWidget* ProgressWidget() const { return progressWidget_; }
    void ShowProgressWidget();
    void RefreshProgressGeometry();

    // Paints the window's background for its paint events.
    void PaintWindow(QPaintEvent* event);

    void invalidate() override;
    void addItem(QLayoutItem* item) override;
    Qt::Orientations expandingDirections() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    bool isEmpty() const override;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    int minimumHeightForWidth(int width) const override;

private:
    bool RulersShown() const;

    MultiViewport* multiViewport_;
    QScrollBar* vertScroll_ = nullptr;
    QScrollBar* horzScroll_ = nullptr;
    QHBoxLayout* infoBar_ = nullptr;
    ScrollBarsJoint* corner_ = nullptr;
    QDoubleSpinBox* zoomBox_ = nullptr;
    RulersAndGuides* rulersAndGuides_ = nullptr;
    QPointer<QWidget> progressWidget_;
};

} // namespace Pelor::DataView
