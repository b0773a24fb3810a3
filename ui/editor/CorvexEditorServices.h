#pragma once

#include "core/String.h"
#include "models/common/CorvexModule.h"
#include "models/common/ModelCatalogue.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <memory>

namespace Ferrox
{
class GuitarTuner;
}

/** What the editor's views use of the product's processor beyond the
    framework application: the module slots of its controller, its tuner and
    its levels. The product's processor implements it; a view finds it on the
    processor it was built for (getEditorServices) and, on a processor without
    it, shows empty slots, no tuner and no levels. Message thread, except the
    level getters, which read values the audio thread publishes. */
class CorvexEditorServices
{
public:
    virtual ~CorvexEditorServices() = default;

    /** The instance in the slot (0 to 9), or null for an empty slot. */
    virtual CorvexModule::Instance* getModuleInstance (int slot) const = 0;
    /** The controller lists the model (its resources exist). */
    virtual bool containsModel (Corvex::Model::Value model) const = 0;
    /** Null, and nothing changed, when the model is refused. */
    virtual CorvexModule::Instance* setModule (Corvex::Model::Value model, int slot) = 0;
    virtual void removeModule (int slot) = 0;
    virtual void moveModule (int from, int to) = 0;
    /** "Module/Parameter" for the module parameters, else the host name. */
    virtual Ferrox::String getHostParameterName (int hostIndex) const = 0;

    virtual Ferrox::GuitarTuner& getTuner() noexcept = 0;

    /** 0 input left, 1 input right, 2 output left, 3 output right; 1 is full
        scale. Inputs are measured after the input gain. */
    virtual float getMeterLevel (int index) const noexcept = 0;
    /** The largest absolute sample of the first input before the input gain
        since the last reset. */
    virtual float getRawInputPeak() const noexcept = 0;
    virtual void resetRawInputPeak() noexcept = 0;

    /** The account of the online services, for the editor's account entry:
        the e-mail of the signed-in account; empty when none is. */
    virtual juce::String getSignedInAccount() const { return {}; }
    /** A new window that signs the account in, for the editor to show and
        own; null when the product has no account. */
    virtual std::unique_ptr<juce::Component> createAccountWindow() { return nullptr; }
};

/** The processor's services, or null when it has none. */
inline CorvexEditorServices* getEditorServices (juce::AudioProcessor& processor)
{
    return dynamic_cast<CorvexEditorServices*> (&processor);
}
