/*
 * Instantiates the float and double versions that the header declares extern.
 */
#include "framework/ProgrammableSpecializedAudioProcessor.h"

namespace Ferrox
{

template class ProgrammableSpecializedAudioProcessor<float>;
template class ProgrammableSpecializedAudioProcessor<double>;

} // namespace Ferrox
