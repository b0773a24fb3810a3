#pragma once

namespace FerroxResources
{

/** The default program as JSON text, followed by a NUL. */
const char* getDefaultProgramText() noexcept;
/** Its size in bytes, without the NUL. */
int getDefaultProgramTextSize() noexcept;

} // namespace FerroxResources
