#include "core/Result.h"

#include "core/platform/SystemError.h"

namespace Ferrox
{

namespace
{
const String& okText()
{
    static const String text ("OK");
    return text;
}
} // namespace

Result::Result() : ok (true), code (0), message (okText()) { }

Result::Result (bool isOk, const String& text, std::int32_t errorCode) : ok (isOk), code (errorCode), message (text) { }

Result Result::success()
{
    return Result();
}

Result Result::failure (const String& text, std::int32_t errorCode)
{
    return Result (false, text, errorCode);
}

Result Result::fromLastSystemError()
{
    return Platform::resultFromLastError();
}

} // namespace Ferrox
