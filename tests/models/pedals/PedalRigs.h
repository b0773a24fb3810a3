#pragma once

#include "core/Array.h"
#include "dsp/utilities/PolyphaseIIROversamplerWrapper.h"
#include "framework/ProgrammableSpecializedAudioProcessor.h"

#include <functional>
#include <memory>
#include <vector>

namespace FerroxTest
{

/** One model as the chain runs it: stompboxes mono (the oversampled ones at
    four times the rate), effects stereo. Parameters go to every instance. */
struct PedalRig
{
    std::unique_ptr<Ferrox::SpecializedAudioProcessor<double>> top;
    std::vector<Ferrox::ProgrammableComponent*> components;
    bool stereo = false;

    void setParameter (int index, float value)
    {
        for (auto* c : components)
            c->setParameterValue (index, value);
    }

    int numParameters() const { return components.front()->getNumParameters(); }

    /** Processes n samples (at most the block size) of both channels; the
        mono rig reads and writes the left one only. */
    void process (double* left, double* right, int n)
    {
        if (stereo)
            top->dispatchMode3Double (left, right, left, right, n);
        else
            top->dispatchMode0Double (left, left, n);
    }
};

/** A control that is not one parameter: set up once on a new rig, then set
    to values 0..1. */
struct PedalControl
{
    const char* name;
    std::function<void (PedalRig&)> setUp;
    std::function<void (PedalRig&, float)> set;
};

struct PedalModel
{
    const char* name;
    bool stereo;
    bool oversampled;
    std::function<std::unique_ptr<Ferrox::ProgrammableSpecializedAudioProcessor<double>> (float rate)> make;
    /** Parameters that are switches or choices, not knobs. */
    std::vector<int> switches;
    /** Further controls that sweep as knobs do. */
    std::vector<PedalControl> controls = {};
};

inline Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> oversamplerPrototypes()
{
    Ferrox::Array<Ferrox::PolyphaseIIRPrototype<double>> prototypes;
    prototypes.add ({ 0.01, 0.0, 8 });
    prototypes.add ({ 0.025, 0.0, 4 });
    prototypes.add ({ 0.05, 0.0, 2 });
    return prototypes;
}

inline PedalRig makeRig (const PedalModel& model, float rate, int blockSize)
{
    PedalRig rig;
    rig.stereo = model.stereo;
    if (model.oversampled)
    {
        auto wrapper
            = std::make_unique<Ferrox::PolyphaseIIROversamplerWrapper<double, 1>> (oversamplerPrototypes(), rate);
        for (int channel = 0; channel < 2; ++channel)
        {
            auto inner = model.make (rate * 4.0f);
            rig.components.push_back (inner.get());
            wrapper->processors.add (inner.release());
        }
        wrapper->setOversamplingFactor (4);
        rig.top = std::move (wrapper);
    }
    else
    {
        auto p = model.make (44100.0f);
        p->setSampleRate (rate);
        rig.components.push_back (p.get());
        rig.top = std::move (p);
    }
    rig.top->setBlockSize (blockSize);
    rig.top->setChannelMode (model.stereo ? Ferrox::ChannelMode::Stereo : Ferrox::ChannelMode::Mono);
    return rig;
}

} // namespace FerroxTest
