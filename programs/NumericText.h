#pragma once

#include <string>

namespace Ferrox
{

/** The whole text reads as one decimal number by stream extraction in the
    classic locale: leading white space allowed, nothing after the number. */
bool isNumericText (const std::string& text);

} // namespace Ferrox
