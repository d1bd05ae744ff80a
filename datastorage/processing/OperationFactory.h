#pragma once

// The type switch behind the operation factories. An operation family is a
// class template over element type codes (destination first, then the
// inputs in driver order); a factory takes the codes chosen at run time and
// creates the matching instance. Every code may be -1, -2 or -3; any other
// code gives no object.
//
// Include this header only in the .cpp file that defines a family: each call
// instantiates 3^n classes.

#include "datastorage/core/ElementTypes.h"
#include "datastorage/processing/BaseDataProcessing.h"

#include <initializer_list>

namespace Pelor::DataStorage {

namespace Detail {

template <template <int...> class Family, int... Chosen, class Init>
BaseDataProcessing* instantiateFamily(const Init& init)
{
    auto* op = new Family<Chosen...>();
    init(*op);
    return op;
}

template <template <int...> class Family, int... Chosen, class Init, class... Rest>
BaseDataProcessing* instantiateFamily(const Init& init, int code, Rest... rest)
{
    switch (code) {
    case ElementType::Float:
        return instantiateFamily<Family, Chosen..., ElementType::Float>(init, rest...);
    case ElementType::UInt16:
        return instantiateFamily<Family, Chosen..., ElementType::UInt16>(init, rest...);
    case ElementType::UInt8:
        return instantiateFamily<Family, Chosen..., ElementType::UInt8>(init, rest...);
    default:
        return nullptr;
    }
}

struct NoInit {
    template <class T>
    void operator()(T&) const
    {
    }
};

} // namespace Detail

// Logs "( c0, c1[, c2 ...] ) unsupported parameters type\n" at critical level
// in "lib.ds" (when that level is enabled there).
void reportUnsupportedTypes(std::initializer_list<int> codes);

// A new object of Family<codes...>, passed to init (a callable taking the
// concrete object) and held by the returned pointer; or null, after
// reportUnsupportedTypes, when a code is not one of -1, -2, -3.
template <template <int...> class Family, class Init, class... Codes>
BaseDataProcessing::ptr_t createDataProcessingWith(const Init& init, Codes... codes)
{
    BaseDataProcessing* op = Detail::instantiateFamily<Family>(init, int(codes)...);
    if (!op)
        reportUnsupportedTypes({int(codes)...});
    return BaseDataProcessing::ptr_t(op);
}

template <template <int...> class Family, class... Codes>
BaseDataProcessing::ptr_t createDataProcessing(Codes... codes)
{
    return createDataProcessingWith<Family>(Detail::NoInit(), codes...);
}

} // namespace Pelor::DataStorage

// Explicit instantiation of every instance of a family over two, three or
// four codes, for the .cpp file that defines it, so that callers may also
// name an instance directly. A family of four codes may be instantiated by
// result type (PELOR_INSTANTIATE_4XX, 27 instances) in several files.
#define PELOR_INSTANTIATE_2(Family, T0) \
    template class Family<T0, ElementType::UInt8>;      \
    template class Family<T0, ElementType::UInt16>;      \
    template class Family<T0, ElementType::Float>;
#define PELOR_INSTANTIATE_FAMILY_2(Family) \
    PELOR_INSTANTIATE_2(Family, -1)        \
    PELOR_INSTANTIATE_2(Family, -2)        \
    PELOR_INSTANTIATE_2(Family, -3)
#define PELOR_INSTANTIATE_3(Family, T0, T1) \
    template class Family<T0, T1, ElementType::UInt8>;      \
    template class Family<T0, T1, ElementType::UInt16>;      \
    template class Family<T0, T1, ElementType::Float>;
#define PELOR_INSTANTIATE_3X(Family, T0) \
    PELOR_INSTANTIATE_3(Family, T0, -1)  \
    PELOR_INSTANTIATE_3(Family, T0, -2)  \
    PELOR_INSTANTIATE_3(Family, T0, -3)
#define PELOR_INSTANTIATE_FAMILY_3(Family) \
    PELOR_INSTANTIATE_3X(Family, -1)       \
    PELOR_INSTANTIATE_3X(Family, -2)       \
    PELOR_INSTANTIATE_3X(Family, -3)
#define PELOR_INSTANTIATE_4(Family, T0, T1, T2) \
    template class Family<T0, T1, T2, ElementType::UInt8>;      \
    template class Family<T0, T1, T2, ElementType::UInt16>;      \
    template class Family<T0, T1, T2, ElementType::Float>;
#define PELOR_INSTANTIATE_4X(Family, T0, T1) \
    PELOR_INSTANTIATE_4(Family, T0, T1, -1)  \
    PELOR_INSTANTIATE_4(Family, T0, T1, -2)  \
    PELOR_INSTANTIATE_4(Family, T0, T1, -3)
#define PELOR_INSTANTIATE_4XX(Family, T0) \
    PELOR_INSTANTIATE_4X(Family, T0, -1)  \
    PELOR_INSTANTIATE_4X(Family, T0, -2)  \
    PELOR_INSTANTIATE_4X(Family, T0, -3)
#define PELOR_INSTANTIATE_FAMILY_4(Family) \
    PELOR_INSTANTIATE_4XX(Family, -1)      \
    PELOR_INSTANTIATE_4XX(Family, -2)      \
    PELOR_INSTANTIATE_4XX(Family, -3)
