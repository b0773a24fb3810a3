/*
 * Both constructors give the label an empty text and keep the header's other defaults.
 */
#include "programs/ParameterDescriptor.h"

namespace Ferrox
{

ParameterDescriptor::ParameterDescriptor() : label ("") { }

ParameterDescriptor::ParameterDescriptor (const ParameterRange& rangeToUse) : range (rangeToUse), label ("") { }

} // namespace Ferrox
