#pragma once

#include "framework/AudioProcessor.h"

namespace Ferrox
{

/** The on/off law of every model's "Status": on at 0.5 or more; anything
    else, not-a-number included, is off. */
inline bool isSwitchedOn (float value) noexcept
{
    return value >= 0.5f;
}

/** The processing state that "Status" selects on a model without a tail. */
inline ProcessingState::Value statusProcessingState (float value) noexcept
{
    return isSwitchedOn (value) ? ProcessingState::Active : ProcessingState::Bypassed;
}

} // namespace Ferrox
