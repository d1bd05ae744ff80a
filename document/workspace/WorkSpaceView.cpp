// The current filter and tool of a workspace, its working channels and the
// guides stored in the document's metadata.

#include "document/workspace/WorkSpace.h"

#include "document/core/Log.h"
#include "document/layers/SmartObjectLayer.h"
#include "document/workspace/SmartFilterCache.h"

#include <QDebug>
#include <QStringList>

namespace Pelor::Document {

namespace WorkSpaceViewDetail {
namespace {

// The colour model of a channel word: 2 RGB, 4 Lab, 3 CMYK, 1 grey, 5
// indexed, 0 anything else.
int kindOf(uint32_t word)
{
    // Mask and other bits are cut off first, so 0x201c is judged as 0x1c.
    const uint32_t c = word & 0x1ffeu;
    if (c == 0)
        return 0;
    // A subset is enough: 0x4 alone still counts as RGB. Bits from two models, such as 0x24, fail
    // every test and give 0.
    if ((c & ~0x1cu) == 0)
        return 2;
    if ((c & ~0xe00u) == 0)
        return 4;
    if ((c & ~0x1e0u) == 0)
        return 3;
    if (c == 0x2u)
        return 1;
    if (c == 0x1000u)
        return 5;
    return 0;
}

const char* const kGuidelines = "Guidelines";

} // namespace
} // namespace WorkSpaceViewDetail

using namespace WorkSpaceViewDetail;

void WorkSpace::SetFilter(WorkSpaceFilter* filter)
{
    if (logCategory().isDebugEnabled())
        qCDebug(logCategory()) << "SetFilter( old:" << m_filter.get() << ", new:" << filter;
    if (filter == m_filter.get())
        return;
    m_filterResult.store(0);
    // The flag is saved and restored rather than cleared, so that a nested switch does not end the
    // outer one. The SetTool(nullptr) call below sees it set and leaves out its own refresh.
    const bool wasSwitching = m_filterSwitch;
    m_filterSwitch = true;
    if (m_filter && m_filter->AttachedWorkSpace())
        m_filter->Detach();
    if (m_tool)
        SetTool(nullptr);
    // Holds a reference until the function returns, so that replacing m_filter does not destroy
    // the old filter in the middle of the switch.
    const SharedPtr<WorkSpaceFilter> old = m_filter;
    m_filter = filter;
    if (filter && filter->AttachedWorkSpace() != this) {
        // A filter belongs to one workspace at a time, so the former one has to let go of it
        // before this one attaches.
        if (WorkSpace* other = filter->AttachedWorkSpace())
            other->SetFilter(nullptr);
        if (!wasSwitching && m_document) {
            const uint32_t id = m_active.layers.SingleId();
            const Layer::ptr_t& found = m_document->FindLayer(id);
            // A filter class opts out of running on a smart object by declaring the Qt class info
            // "NoSmartFilter".
            if (found && found->Kind() == Layer::SmartObjectKind &&
                filter->metaObject()->indexOfClassInfo("NoSmartFilter") < 0) {
                // The mark goes on this workspace's own copy: the undo history
                // keeps the layer as it was.
                m_document.Detach();
                Layer::ptr_t& slot = m_document->FindLayerRW(id);
                auto* so = qobject_cast<SmartObjectLayer*>(slot.Detach());
                so->SetAsRaster(true);
                filter->setProperty("SO2RasterId", uint(id));
                // The last sub-index counts from 1 while Render is given one less: a sub-index of
                // 3 renders 2.
                if (m_sofsCache && !m_active.layers.subIndices.empty() && filter->property("SOF_EditId").isValid())
                    m_sofsCache->Render(m_active.layers.subIndices.back() - 1);
            }
            RefreshEditDecoration(true);
        }
        // Comes after the raster mark and the "SO2RasterId" property, so a filter that reads the
        // layer in Attach finds both in place.
        filter->Attach(this);
    }
    m_filterSwitch = wasSwitching;
}

void WorkSpace::SetTool(WorkSpaceTool* tool)
{
    if (logCategory().isDebugEnabled())
        qCDebug(logCategory()) << "SetTool( old:" << m_tool.get() << ", new:" << tool;
    if (tool == m_tool.get())
        return;
    // Shares the flag with SetFilter, which is how a tool change inside a filter change is
    // recognised below.
    const bool wasSwitching = m_filterSwitch;
    m_filterSwitch = true;
    if (m_tool && m_tool->AttachedWorkSpace())
        m_tool->Detach();
    const SharedPtr<WorkSpaceTool> old = m_tool;
    m_tool = tool;
    if (tool && tool->AttachedWorkSpace() != this) {
        if (WorkSpace* other = tool->AttachedWorkSpace())
            other->SetTool(nullptr);
        tool->Attach(this);
    }
    if (!wasSwitching)
        RefreshEditDecoration(true);
    m_filterSwitch = wasSwitching;
}

void WorkSpace::UpdateWorkingChannels(bool force)
{
    if (!m_document || m_sceneGraph->DisplayMode() == 1)
        return;
    const uint32_t b = m_sceneGraph->WorkingChannels().bits();
    const uint32_t c = b & 0x1ffeu;
    const uint32_t view = m_viewChannels.bits();
    uint32_t d = view & 0x1ffeu;
    if (c != 0) {
        // A choice of single channels within the same model survives: with working bits 0x201c and
        // a view of 0x2004 the view stays 0x2004, unless force is set, which makes it 0x201c.
        if (force || view == 0 || kindOf(b) != kindOf(d)) {
            m_viewChannels = (b & 0x3c000u) | c | 0x2000u;
            return;
        }
    } else if (kindOf(d) != kindOf(m_document->Channels().bits())) {
        // No colour channel is being worked on, for example during mask editing. A view left over
        // from another model is dropped: with working bits 0x4000, a Lab view and an RGB document
        // of 0x1c, the result is 0x601c.
        d = 0;
    }
    m_viewChannels = (b & 0x3c000u) | (d ? d : (m_document->Channels().bits() & 0x1ffeu)) | 0x2000u;
}

void WorkSpace::RefreshEditDecoration(bool)
{
    // The edit decoration is drawn in an image window's viewport; without a
    // linked window there is nothing to refresh.
}

bool WorkSpace::HasGuides() const
{
    if (!m_document)
        return false;
    const MetaDataSection::ptr& section = m_document->GetMetaSection("/PELOR");
    return section && section->HasValue(kGuidelines);
}

// Appends to the list without clearing it. HasGuides has already made sure that the document, the
// section and the value exist.
void WorkSpace::ReadGuides(std::vector<DataView::Guideline>& out) const
{
    if (!HasGuides())
        return;
    const QString text = m_document->GetMetaSection("/PELOR")->GetValue(kGuidelines).toString();
    const std::vector<DataView::Guideline> read = DataView::GuidelinesFromText(text);
    out.insert(out.end(), read.begin(), read.end());
}

void WorkSpace::SetGuidelines(const std::vector<DataView::Guideline>& list)
{
    requireTransaction();
    const QString text = DataView::GuidelinesToText(list);
    const DocumentData* before = m_document.get();
    if (!m_document)
        return;
    m_document.Detach();
    // Detach() gives a new object only if the document was shared; the scene graph must then
    // follow to the copy.
    if (m_document.get() != before)
        m_sceneGraph->SetDocument(m_document);
    MetaDataSection::ptr& section = m_document->GetMetaSectionRW("/PELOR");
    if (!section)
        return;
    if (!text.isEmpty()) {
        section->SetValue(kGuidelines, text);
        return;
    }
    // An empty list removes the value instead of storing empty text, so HasGuides turns false, and
    // the section goes too once nothing else is in it.
    section->RemoveValue(kGuidelines);
    if (section->Values().empty() && section->Subsections().empty())
        m_document->RemoveMetaSection("/PELOR");
}

} // namespace Pelor::Document
