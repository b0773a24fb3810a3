/*
 * Instantiates the float meter that the header declares as extern.
 */
#include "framework/PeakDetector.h"

namespace Ferrox
{

template class PeakDetector<float>;

} // namespace Ferrox
