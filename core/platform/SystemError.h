#pragma once

#include "core/Result.h"

#include <string>

namespace Ferrox::Platform
{

/** The system's own text for an errno value, in the user's language. */
std::string getErrorText (int errorNumber);

/** Success "OK" for 0; otherwise failure, code 0, with the system's text. */
Result resultFromErrno (int errorNumber);

/** resultFromErrno of the calling thread's errno. */
Result resultFromLastError();

} // namespace Ferrox::Platform
