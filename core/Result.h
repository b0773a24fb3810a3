#pragma once

#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** The outcome of an operation that can refuse: a success flag, a code
    (0 throughout the system) and a message ("OK" on success). Copies share
    the message text. */
class Result
{
public:
    /** Success, "OK". */
    Result();
    Result (bool ok, const String& message, std::int32_t code = 0);

    static Result success();
    static Result failure (const String& message, std::int32_t code = 0);

    /** The calling thread's last system error (errno): success "OK" for
        none, otherwise failure, code 0, with the system's own text. */
    static Result fromLastSystemError();

    bool wasOk() const noexcept { return ok; }
    bool failed() const noexcept { return !ok; }
    std::int32_t getCode() const noexcept { return code; }
    const String& getMessage() const noexcept { return message; }

private:
    bool ok;
    std::int32_t code;
    String message;
};

} // namespace Ferrox
