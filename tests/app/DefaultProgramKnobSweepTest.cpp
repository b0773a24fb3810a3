// The default program's overdrive switched on and its knobs swept through the
// whole application, its amplifier behind it and the staged cabinets after:
// 64-sample blocks at both common host rates, a pickup's level and half
// scale, stepping at the tone's crests and at its zero crossings. The left
// output is measured. Runs in the staged-data program.
#include "app/CorvexHostParameters.h"
#include "app/CorvexModuleRegistry.h"
#include "models/pedals/overdrive/MaxonApex.h"
#include "tests/app/AppTestSupport.h"
#include "tests/models/common/AmpKnobSweep.h"

#include <string>

using namespace FerroxTest;

TEST (DefaultProgramKnobSweep, TheOverdriveDoesNotClickInFrontOfTheAmplifier)
{
    constexpr int blockSize = 64;
    const int firstParameter = CorvexHostParameters::moduleBlocks[Corvex::Slot::Stompbox3].first;
    for (double rate : { 44100.0, 48000.0 })
        for (int knob : { Ferrox::MaxonApex::overdrive, Ferrox::MaxonApex::tone, Ferrox::MaxonApex::balance })
            for (double periods : { 5.5, 10.5 })
                for (double peak : sweepPeaks)
                    for (auto phase : knobStepPhases)
                    {
                        auto app = makeApplication (rate, blockSize, getModuleRegistrations());
                        const auto* overdrive = app->getController().getModule (Corvex::Slot::Stompbox3);
                        ASSERT_NE (overdrive, nullptr);
                        ASSERT_EQ (overdrive->getModel(), Corvex::Model::ZivOroraVereva);
                        auto& parameters = app->getParameters();
                        parameters[firstParameter + Ferrox::MaxonApex::status]->setValueNotifyingHost (1.0f);
                        const int hold = knobSweepHold (rate, periods);
                        juce::AudioBuffer<float> buffer (2, blockSize);
                        juce::MidiBuffer midi;
                        const auto jumps = sweepKnob ([&] (float value)
                            { parameters[firstParameter + knob]->setValueNotifyingHost (value); },
                            [&] (double* samples, int n)
                            {
                                buffer.setSize (2, n, false, false, true);
                                for (int i = 0; i < n; ++i)
                                    for (int channel = 0; channel < 2; ++channel)
                                        buffer.setSample (channel, i, static_cast<float> (samples[i]));
                                app->processBlock (buffer, midi);
                                for (int i = 0; i < n; ++i)
                                    samples[i] = buffer.getSample (0, i);
                            },
                            knobSweepTone (rate, knobSweepLength (hold, 3), peak, phase, hold), hold, blockSize, 3);
                        EXPECT_LT (jumps.ratio, 4.0)
                            << "\"" << parameters[firstParameter + knob]->getName (100) << "\" at " << rate
                            << " Hz, peak " << peak << ", holds of " << hold << " samples, stepping at "
                            << knobStepPhaseName (phase) << ": " << jumps;
                    }
}
