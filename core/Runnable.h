#pragma once

namespace Ferrox
{

/** A task with one operation. */
class Runnable
{
public:
    virtual ~Runnable() = default;
    virtual void run() = 0;
};

} // namespace Ferrox
