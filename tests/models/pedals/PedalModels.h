/*
 * Gives the tests one table of models to loop over, so that a new pedal is covered by adding a
 * row. A row carries a factory taking the sample rate, and nothing is built until a test calls it;
 * the table itself is made anew on each call.
 */
#pragma once

#include "models/pedals/booster/AirisEffectsLiverkick.h"
#include "models/pedals/delay/FilteredPingPongDelayEffect.h"
#include "models/pedals/ge7/BossGE7.h"
#include "models/pedals/geq10/OskelVardenGEQ10.h"
#include "models/pedals/overdrive/MaxonApex.h"
#include "models/pedals/reverb/PlateReverb.h"
#include "tests/models/pedals/PedalRigs.h"

namespace FerroxTest
{

// Returns the common base type, so that every instantiation has the same signature and fits the
// same table column. The model needs a constructor taking a name and a rate.
template <typename Model> std::unique_ptr<Ferrox::ProgrammableSpecializedAudioProcessor<double>> make (float rate)
{
    return std::make_unique<Model> (Ferrox::String ("Model"), rate);
}

/** Every pedal and effect model with its switches. */
inline std::vector<PedalModel> pedalModels()
{
    // The delay takes more constructor arguments, hence its own lambda. Its two extra moves first
    // set parameter 3 to 1; the tempo move then maps 0, 0.5 and 1 to 60, 150 and 240 BPM.
    return {
        { "Overdrive", false, true, make<Ferrox::MaxonApex>, { 0 } },
        { "SevenBand", false, false, make<Ferrox::BossGE7>, { 0 } },
        { "Booster", false, false, make<Ferrox::AirisEffectsLiverkick>, { 0 } },
        { "TenBand", false, false, make<Ferrox::OskelVardenGEQ10>, { 0 } },
        // The delay's length also follows the note value and the host's
        // tempo while it is synced; its echoes repeat (feedback 0.5).
        { "Delay", true, false,
            [] (float rate) -> std::unique_ptr<Ferrox::ProgrammableSpecializedAudioProcessor<double>>
            {
                return std::make_unique<Ferrox::FilteredPingPongDelayEffect<double, Ferrox::CompactElasticDelayLine>> (
                    Ferrox::String ("Delay"), 1.0, 2000.0, rate);
            },
            { 0, 3, 7, 10, 13 },
            { { "\"Delay Tempo\", synced", [] (PedalRig& rig) { rig.setParameter (3, 1.0f); },
                  [] (PedalRig& rig, float value) { rig.setParameter (2, value); } },
                { "the tempo from 60 to 240 BPM, synced", [] (PedalRig& rig) { rig.setParameter (3, 1.0f); },
                    [] (PedalRig& rig, float value) { rig.top->setTempo (60.0f + 180.0f * value); } } } },
        { "Reverb", true, false, make<Ferrox::PlateReverb>, { 0, 14 } },
    };
}

} // namespace FerroxTest
