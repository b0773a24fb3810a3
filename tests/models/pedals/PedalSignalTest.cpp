/*
 * Plays test signals through rigs and judges the output in two ways. SinesAndPluckAtEveryRate
 * sends each signal through run, which feeds a rig block by block, and bounds the peak and RMS
 * level of what comes back. PedalKnobSweep takes one model and host rate per case, gathers the
 * knobs and further controls into one list, and has sweepKnob step each of them while a tone
 * plays. Rigs are built anew for each signal or sweep, so no state or setting carries over from
 * the one before.
 */
#include "tests/dsp/utilities/TestSignals.h"
#include "tests/models/common/AmpKnobSweep.h"
#include "tests/models/pedals/PedalModels.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

using namespace FerroxTest;

namespace
{
constexpr int blockSize = 64;

struct Signal
{
    const char* name;
    std::vector<double> samples;
};

std::vector<double> sineAt (double hz, float rate, int n)
{
    std::vector<double> x (static_cast<std::size_t> (n));
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t> (i)] = 0.5 * std::sin (2.0 * std::numbers::pi * hz / rate * i);
    return x;
}

std::vector<double> pluckAt (double hz, float rate, int n)
{
    return pluckedString (hz, rate, n);
}

// Copies the input to both channels and processes them in place, the last block taking what is
// left: 44100 samples end in a block of 4. For a stereo rig each returned sample has the larger
// magnitude of the two channels with the sign of the left one, so left 0.2 and right -0.5 give
// 0.5. That serves peak and energy, but it is no longer the waveform of either channel.
std::vector<double> run (PedalRig& rig, const std::vector<double>& input)
{
    std::vector<double> left (input), right (input);
    for (std::size_t start = 0; start < input.size(); start += blockSize)
    {
        const int n = static_cast<int> (std::min<std::size_t> (blockSize, input.size() - start));
        rig.process (left.data() + start, right.data() + start, n);
    }
    if (rig.stereo)
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = std::max (std::abs (left[i]), std::abs (right[i])) * (left[i] < 0.0 ? -1.0 : 1.0);
    return left;
}
} // namespace

TEST (PedalSignals, SinesAndPluckAtEveryRate)
{
    for (const auto& model : pedalModels())
        for (float rate : { 44100.0f, 48000.0f, 96000.0f })
        {
            const int n = static_cast<int> (rate);
            const Signal signals[] = { { "1 kHz", sineAt (1000.0, rate, n) }, { "110 Hz", sineAt (110.0, rate, n) },
                { "pluck", pluckAt (110.0, rate, n) } };
            for (const auto& signal : signals)
            {
                auto rig = makeRig (model, rate, blockSize);
                const auto y = run (rig, signal.samples);
                double peak = 0.0, energy = 0.0;
                bool finite = true;
                for (double v : y)
                {
                    // std::max keeps its first argument when the second is NaN, so peak would not
                    // show a NaN in y; this flag does, and stays false once cleared.
                    finite = finite && std::isfinite (v);
                    peak = std::max (peak, std::abs (v));
                    energy += v * v;
                }
                const double rms = std::sqrt (energy / static_cast<double> (y.size()));
                SCOPED_TRACE (testing::Message() << model.name << " at " << rate << " with " << signal.name);
                EXPECT_TRUE (finite);
                // The limits are a peak below 10 and an RMS above 0.001. Silence gives minus
                // infinity in both lines, so it passes here and fails the next.
                EXPECT_LT (20.0 * std::log10 (peak), 20.0);
                EXPECT_GT (20.0 * std::log10 (rms), -60.0);
            }
        }
}

//==============================================================================
// Every knob of every model swept at both common host rates, with a pickup's
// level and half scale, stepping at the tone's crests and at its zero
// crossings; the left output is measured. An oversampled model is
// swept at the rate it runs, outside the oversampler (which would only smooth
// a click).
class PedalKnobSweep : public testing::TestWithParam<std::tuple<int, float>>
{
};

TEST_P (PedalKnobSweep, DoesNotClick)
{
    const auto& [modelIndex, hostRate] = GetParam();
    const auto model = pedalModels()[static_cast<std::size_t> (modelIndex)];
    const float rate = model.oversampled ? 4.0f * hostRate : hostRate;
    const int block = model.oversampled ? ampSlotBlockSize : blockSize;
    // makeRig chooses the oversampling wrapper by this flag. Cleared on a copy, it yields one bare
    // instance running at `rate`, 176400 Hz for a 44100 Hz host.
    auto plainModel = model;
    plainModel.oversampled = false;
    // Every knob, then the further controls.
    std::vector<std::pair<std::string, PedalControl>> controls;
    const int count = makeRig (plainModel, rate, block).numParameters();
    // Each knob becomes a PedalControl with an empty setUp, so the loop below treats it like the
    // model's own controls. The lambda captures knob by value because it outlives the loop
    // variable. The null name is not read, as the messages use the string of the pair.
    for (int knob = 0; knob < count; ++knob)
        if (std::find (model.switches.begin(), model.switches.end(), knob) == model.switches.end())
            controls.push_back ({ "knob " + std::to_string (knob),
                { nullptr, [] (PedalRig&) {},
                    [knob] (PedalRig& rig, float value) { rig.setParameter (knob, value); } } });
    for (const auto& control : model.controls)
        controls.push_back ({ control.name, control });
    for (const auto& named : controls)
    {
        const auto& name = named.first;
        const auto& control = named.second;
        // Holds of 25 and 48 ms: what a step leaves depends on the phase of
        // the states it meets, and a plate needs time to fill at a setting.
        for (double periods : { 5.5, 10.5 })
            for (double peak : sweepPeaks)
                for (auto phase : knobStepPhases)
                {
                    const int hold = knobSweepHold (rate, periods);
                    auto rig = makeRig (plainModel, rate, block);
                    control.setUp (rig);
                    std::vector<double> right (static_cast<std::size_t> (block));
                    const auto jumps = sweepKnob ([&] (float value) { control.set (rig, value); },
                        [&] (double* samples, int n)
                        {
                            // The right input has to be taken from the tone before process
                            // overwrites it in place. The buffer holds one block, so n must not
                            // exceed `block`.
                            std::copy (samples, samples + n, right.begin());
                            rig.process (samples, right.data(), n);
                        },
                        knobSweepTone (rate, knobSweepLength (hold, 3), peak, phase, hold), hold, block, 3);
                    EXPECT_LT (jumps.ratio, 4.0)
                        << model.name << " " << name << " at " << rate << " Hz, peak " << peak << ", holds of " << hold
                        << " samples, stepping at " << knobStepPhaseName (phase) << ": " << jumps;
                }
    }
}

// Models are passed by index, so pedalModels() has to give the same order on each call: the test
// and the name generator both look the model up again.
INSTANTIATE_TEST_SUITE_P (Models, PedalKnobSweep,
    testing::Combine (
        testing::Range (0, static_cast<int> (pedalModels().size())), testing::Values (44100.0f, 48000.0f)),
    [] (const testing::TestParamInfo<std::tuple<int, float>>& info)
    {
        // std::to_string of the float would write 44100.000000, and GoogleTest allows no dot in a
        // test name; the cast gives "_at_44100". Model names must keep to letters, digits and
        // underscores for the same reason.
        return std::string (pedalModels()[static_cast<std::size_t> (std::get<0> (info.param))].name) + "_at_"
            + std::to_string (static_cast<int> (std::get<1> (info.param)));
    });
