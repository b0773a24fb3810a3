/*
 * Provides the single shared instantiation of the double stereo wrapper.
 */
#include "framework/SpecializedAudioProcessorStereoWrapper.h"

namespace Ferrox
{

template class SpecializedAudioProcessorStereoWrapper<double>;

} // namespace Ferrox
