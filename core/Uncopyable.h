#pragma once

namespace Ferrox
{

/** Base of types that are neither copied nor assigned. */
class Uncopyable
{
protected:
    Uncopyable() = default;
    ~Uncopyable() = default;

public:
    Uncopyable (const Uncopyable&) = delete;
    Uncopyable& operator= (const Uncopyable&) = delete;
};

} // namespace Ferrox
