/*
 * Tells whether a text is one number by extracting a double and then requiring the end of input.
 */
#include "programs/NumericText.h"

#include <locale>
#include <sstream>

namespace Ferrox
{

bool isNumericText (const std::string& text)
{
    std::istringstream in (text);
    in.imbue (std::locale::classic());
    double value = 0.0;
    in >> value;
    if (in.fail())
        return false;
    return in.peek() == std::char_traits<char>::eof();
}

} // namespace Ferrox
