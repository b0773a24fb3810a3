/*
 * Provides the single shared instantiation of the two-branch float mixer.
 */
#include "framework/SpecializedAudioProcessorSplitterMerger.h"

namespace Ferrox
{

template class SpecializedAudioProcessorSplitterMerger<float, 2>;

} // namespace Ferrox
