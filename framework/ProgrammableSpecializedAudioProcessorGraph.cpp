#include "framework/ProgrammableSpecializedAudioProcessorGraph.h"

namespace Ferrox
{

template class ProgrammableSpecializedAudioProcessorGraph<double>;

} // namespace Ferrox
