#pragma once

#include "core/String.h"
#include "framework/SpecializedAudioProcessorStereoWrapper.h"
#include "models/common/CorvexModule.h"
#include "models/common/ModelCatalogue.h"
#include "programs/ParameterRange.h"
#include "ui/controls/CorvexLookAndFeel.h"

#include <memory>
#include <vector>

/** What a model's module changes on its two processors once they are built,
    in this order: values, ranges and defaults on processor 1 and then on
    processor 2; the finishing step on both; last the locks, on processor 1
    only (a locked parameter is refused and kept out of program files). */
struct CorvexModuleAdjustments
{
    struct IndexedValue
    {
        int index;
        float value;
    };

    struct IndexedRange
    {
        int index;
        Ferrox::ParameterRange range;
    };

    enum class Finish
    {
        nothing,
        /** The current values become the defaults. */
        restoreReferenceProgram,
        /** The current values and ranges become the defaults. */
        storeCurrentProgram
    };

    std::vector<IndexedValue> values;
    std::vector<IndexedRange> ranges;
    std::vector<IndexedValue> defaults;
    Finish finish = Finish::nothing;
    std::vector<int> locked;

    void applyTo (CorvexModule::Processor& processor1, CorvexModule::Processor& processor2) const;
};

/** The adjustments of a model (none for a model without). */
const CorvexModuleAdjustments& getModuleAdjustments (Corvex::Model::Value model);

/** The rate every module processor is built at; the chain prepares it with
    its graph's rate when it places it. */
constexpr float moduleConstructionSampleRate = 44100.0f;

/** How a module builds a processor of type P: new P (name, rate). A model
    whose constructor differs specialises this. */
template <typename P> struct CorvexModuleProcessorTraits
{
    static std::unique_ptr<P> create (const Ferrox::String& name, float sampleRate)
    {
        return std::unique_ptr<P> (new P (name, sampleRate));
    }
};

/** A stereo processor made of one mono processor P per channel, under one
    component (the stereo effect slots of a mono model). */
template <typename P> class CorvexStereoPair : public Ferrox::SpecializedAudioProcessorStereoWrapper<double>
{
public:
    CorvexStereoPair (const Ferrox::String& name, float sampleRate)
        : Ferrox::SpecializedAudioProcessorStereoWrapper<double> (
            CorvexModuleProcessorTraits<P>::create (name, sampleRate).release(),
            CorvexModuleProcessorTraits<P>::create (name, sampleRate).release(), false)
    {
    }
};

/** Builds the panel of type Panel, the first one with the product's look
    installed (the first use of the windowing system). */
template <typename Panel> CorvexModule::Instance::BuiltPanel buildModulePanel()
{
    CorvexLookAndFeel::installAsDefault();
    return CorvexModule::Instance::buildPanel<Panel>();
}

/** The factory of model M: processor 1 of type P1 and processor 2 of type
    P2, the model's adjustments, and the instance over the two, which builds
    its panel of type Panel (without an application editor) when it is first
    shown. */
template <Corvex::Model::Value M, typename Panel, typename P1, typename P2 = P1>
CorvexModule::Instance* makeModuleInstance (const Ferrox::String& name)
{
    auto processor1 = CorvexModuleProcessorTraits<P1>::create (name, moduleConstructionSampleRate);
    auto processor2 = CorvexModuleProcessorTraits<P2>::create (name, moduleConstructionSampleRate);
    getModuleAdjustments (M).applyTo (*processor1, *processor2);
    return std::make_unique<CorvexModule::Instance> (
        M, &buildModulePanel<Panel>, std::move (processor1), std::move (processor2))
        .release();
}
