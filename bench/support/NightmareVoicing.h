#pragma once

// The second amplifier in one of its voicings, as the benchmarks and the
// render tool play it.

#include "core/String.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"

#include <memory>
#include <optional>

namespace FerroxBench
{

/** Channel (0 clean, 1 lead), lead mode and boost switch. */
struct NightmareVoicing
{
    float channel, leadMode, boost;
};

/** Built at 44.1 kHz, run at the rate, in the voicing (and with the boost's
    gain when given), then reset. */
inline std::unique_ptr<Ferrox::DriftwoodPurpleNightmare> makeNightmare (
    const NightmareVoicing& v, float rate, std::optional<float> boostGain = std::nullopt)
{
    auto amp
        = std::make_unique<Ferrox::DriftwoodPurpleNightmare> (Ferrox::String ("Driftwood Purple Nightmare"), 44100.0f);
    amp->setSampleRate (rate);
    amp->setParameterValue (1, v.channel);
    amp->setParameterValue (12, v.leadMode);
    amp->setParameterValue (2, v.boost);
    if (boostGain)
        amp->setParameterValue (3, *boostGain);
    amp->reset();
    return amp;
}

} // namespace FerroxBench
