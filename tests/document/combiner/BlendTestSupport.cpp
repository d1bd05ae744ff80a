#include "tests/document/combiner/BlendTestSupport.h"

namespace Pelor::Document::Test {

OperationLog& operationLog()
{
    // Constructed on first use and shared by all callers; C++ makes that construction thread-safe.
    static OperationLog log;
    return log;
}

namespace {

BlendOperations::ptr_t createFamily(BlendFamily family, int t0, int t1, int t2, int t3, int t4)
{
    const int types[5] = {t0, t1, t2, t3, t4};
    for (int t : types) {
        // One unsupported sample type is enough to refuse the whole operation with null.
        if (t != -1 && t != -2 && t != -3)
            return nullptr;
    }
    return BlendOperations::ptr_t(new StandInOperation(family, types, 5));
}

void setInverted(DataStorage::BaseDataProcessing& op, bool inverted)
{
    // The cast is valid just for operations created by this table.
    static_cast<StandInOperation&>(op).inverted = inverted;
}

BlendOperations::ptr_t createComposite(int t0, int t1, int t2, int t3, int t4, int t5)
{
    const int types[6] = {t0, t1, t2, t3, t4, t5};
    for (int t : types) {
        if (t != -1 && t != -2 && t != -3)
            return nullptr;
    }
    // The sixth type belongs to the precomputed blend input, and family None marks the record as
    // the composite.
    return BlendOperations::ptr_t(new StandInOperation(BlendFamily::None, types, 6));
}

} // namespace

const BlendOperations& standInOperations()
{
    static const BlendOperations table{&createFamily, &setInverted, &createComposite};
    return table;
}

} // namespace Pelor::Document::Test
