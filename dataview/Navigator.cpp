#include "dataview/Navigator.h"

#include "dataview/gpu/FastViewport.h"
#include "dataview/gpu/GPUWidget.h"

#include <QVBoxLayout>

namespace Pelor::DataView {

Navigator::Navigator(QWidget* parent) : QFrame(parent)
{
    gpuWidget_ = new GPU::GPUWidget(this);
    gpuWidget_->setObjectName(QStringLiteral("NavigatorGPU"));
    viewport_ = new GPU::FastViewport;
    viewport_->setObjectName(QLatin1String(GPU::FastViewport::kNavigatorName));
    viewport_->SetGPUWidget(gpuWidget_);
    viewport_->setVisible(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(gpuWidget_);
    connect(gpuWidget_, &GPU::GPUWidget::ResizeGPU, this, &Navigator::OnResizeGPU);
    connect(gpuWidget_, &QObject::destroyed, this, &Navigator::OnDestroyedGPU);
}

Navigator::~Navigator()
{
    viewport_->DisconnectAll();
    viewport_->SetGPUWidget(nullptr);
    delete viewport_;
}

void Navigator::SetMultiViewport(MultiViewport* multiViewport)
{
    multiViewport_ = multiViewport;
}

void Navigator::OnResizeGPU(int w, int h)
{
    viewport_->SetGeometry(IRect(0, 0, w, h));
}

void Navigator::OnDestroyedGPU()
{
    viewport_->SetGPUWidget(nullptr);
    gpuWidget_ = nullptr;
}

} // namespace Pelor::DataView
