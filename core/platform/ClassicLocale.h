#pragma once

#include <locale.h>

namespace Ferrox::Platform
{

/** The classic "C" locale, made once per process, for formatting and parsing
    numbers whatever the process locale. */
inline locale_t classicLocale() noexcept
{
    static const locale_t locale = newlocale (LC_ALL_MASK, "C", static_cast<locale_t> (nullptr));
    return locale;
}

} // namespace Ferrox::Platform
