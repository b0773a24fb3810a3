/*
 * Compiles the float and double smoothers here for the whole program.
 */
#include "framework/EnvelopeDetector.h"

namespace Ferrox
{

template class EnvelopeDetector<float>;
template class EnvelopeDetector<double>;

} // namespace Ferrox
