#pragma once

#include <cstdint>

namespace Ferrox
{

/** Ordering of two elements, used to sort arrays. Concrete comparators are
    singletons. */
template <typename T> class AbstractComparator
{
public:
    virtual ~AbstractComparator() = default;

    /** Negative when a orders before b, zero when they tie, positive after. */
    virtual std::int32_t compare (const T& a, const T& b) const = 0;

    virtual bool equals (const T& a, const T& b) const = 0;
};

} // namespace Ferrox
