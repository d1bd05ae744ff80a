#include "document/combiner/BlendOperations.h"

#include "document/core/Log.h"

namespace Pelor::Document {

namespace {

// The families of pixel storage are bound here, one factory per family.
// Until a family is bound its mode composes nothing: the blend function
// leaves the destination as it was, after this message.
BlendOperations::ptr_t createFamily(BlendFamily family, int, int, int, int, int)
{
    qCCritical(logCategory, "blend family %d has no operation", int(family));
    return nullptr;
}

void setInverted(DataStorage::BaseDataProcessing&, bool inverted)
{
    if (inverted)
        qCCritical(logCategory, "the inverted flag of the blend families is not bound");
}

BlendOperations::ptr_t createComposite(int, int, int, int, int, int)
{
    qCCritical(logCategory, "the non-separable composite has no operation");
    return nullptr;
}

} // namespace

const BlendOperations& blendOperations()
{
    static const BlendOperations table{&createFamily, &setInverted, &createComposite};
    return table;
}

} // namespace Pelor::Document
