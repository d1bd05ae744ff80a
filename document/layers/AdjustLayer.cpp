/*
 * Hands the panel request to the adjustment, keeps the bounds empty and swaps an adjustment that
 * does not suit the document for a reset copy.
 */
#include "document/layers/AdjustLayer.h"

#include "document/DocumentData.h"
#include "document/layers/LayerVisitor.h"

namespace Pelor::Document {

AdjustLayer::AdjustLayer()
{
    setObjectName(QStringLiteral("AdjustLayer"));
}

AdjustLayer::~AdjustLayer() = default;

BaseAutomationUI* AdjustLayer::CreateUI(Scriptable*)
{
    return m_adjustment ? m_adjustment->CreateUI(this) : nullptr;
}

void AdjustLayer::UpdateBounds(const IRect*)
{
    SetBounds(IRect(), true);
}

void AdjustLayer::Accept(LayerVisitor& visitor)
{
    visitor.VisitAdjustLayer(*this);
}

void AdjustLayer::UpdateThumbnail(const DocumentData& document, int flags)
{
    Layer::UpdateThumbnail(document, flags);
    if ((flags & 0x1) || !m_adjustment)
        return;
    if (!m_adjustment->IsAvailable(Adjustment::ColorModelCode(document.Channels()))) {
        // Copies of the layer share the adjustment, so it must be detached before the reset or
        // they would change too.
        m_adjustment.Detach();
        m_adjustment->ResetToDefaults();
    }
}

} // namespace Pelor::Document
