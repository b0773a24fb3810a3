/*
 * Binds each model to a factory made from its panel and processor types, and sorts models into
 * module kinds by their catalogue category. The table holds pointers to instantiations of
 * makeModuleInstance, so listing a model builds nothing until its factory is called. A model
 * normally uses one processor type for both of its processors; GraphicEq names a stereo pair as
 * its second.
 */
#include "app/CorvexModuleRegistry.h"

#include "app/CorvexModuleFactory.h"
#include "ui/editor/CorvexModuleEditor.h"

// One include per model.
#include "models/herbert/DiezelHerbert.h"
#include "models/jcm800/MarshallJCM800HotModV2.h"
#include "models/nightmare/DriftwoodPurpleNightmare.h"
#include "models/pedals/booster/AirisEffectsLiverkick.h"
#include "models/pedals/delay/FilteredPingPongDelayEffect.h"
#include "models/pedals/ge7/BossGE7.h"
#include "models/pedals/geq10/OskelVardenGEQ10.h"
#include "models/pedals/overdrive/MaxonApex.h"
#include "models/pedals/reverb/PlateReverb.h"
#include "ui/panels/AirisEffectsLiverkickComponent.h"
#include "ui/panels/BossGE7Component.h"
#include "ui/panels/DiezelHerbertComponent.h"
#include "ui/panels/DigitalDelayComponent.h"
#include "ui/panels/DigitalReverbComponent.h"
#include "ui/panels/DriftwoodPurpleNightmareComponent.h"
#include "ui/panels/MarshallJCM800HotModV2Component.h"
#include "ui/panels/MaxonApexComponent.h"
#include "ui/panels/OskelVardenGEQ10Component.h"

#include <vector>

using namespace Corvex::Model;

using DigitalDelayEffect = Ferrox::FilteredPingPongDelayEffect<double, Ferrox::CompactElasticDelayLine>;

// This constructor takes two more arguments than the general template passes. The specialisation
// must stand before the table below, whose use of makeModuleInstance would otherwise instantiate
// the general one first.
template <> struct CorvexModuleProcessorTraits<DigitalDelayEffect>
{
    static std::unique_ptr<DigitalDelayEffect> create (const Ferrox::String& name, float rate)
    {
        return std::make_unique<DigitalDelayEffect> (name, 1.0, 2000.0, rate);
    }
};

namespace
{
// One line per model, in registration order:
//   { Model, &makeModuleInstance<Model, Panel, Processor1[, Processor2]> },
const std::vector<CorvexModuleRegistration>& registrations()
{
    // Built on first use: static initialisers elsewhere may ask for it.
    static const std::vector<CorvexModuleRegistration> table = {
        { DadiDaR7, &makeModuleInstance<DadiDaR7, BossGE7Component, Ferrox::BossGE7> },
        { DizivoriDozuzeror,
            &makeModuleInstance<DizivoriDozuzeror, AirisEffectsLiverkickComponent, Ferrox::AirisEffectsLiverkick> },
        { ZivOroraVereva, &makeModuleInstance<ZivOroraVereva, MaxonApexComponent, Ferrox::MaxonApex> },
        { ZudodEdovez, &makeModuleInstance<ZudodEdovez, DiezelHerbertComponent, Ferrox::DiezelHerbert> },
        { DriftwoodPurpleNightmare,
            &makeModuleInstance<DriftwoodPurpleNightmare, DriftwoodPurpleNightmareComponent,
                Ferrox::DriftwoodPurpleNightmare> },
        { ZaraZoraver,
            &makeModuleInstance<ZaraZoraver, MarshallJCM800HotModV2Component, Ferrox::MarshallJCM800HotModV2> },
        { GraphicEq,
            &makeModuleInstance<GraphicEq, OskelVardenGEQ10Component, Ferrox::OskelVardenGEQ10,
                CorvexStereoPair<Ferrox::OskelVardenGEQ10>> },
        { DigitalDelay, &makeModuleInstance<DigitalDelay, DigitalDelayComponent, DigitalDelayEffect> },
        { DigitalReverb, &makeModuleInstance<DigitalReverb, DigitalReverbComponent, Ferrox::PlateReverb> },
    };
    return table;
}
} // namespace

std::span<const CorvexModuleRegistration> getModuleRegistrations()
{
    // The span only refers to the table, which is a function-local static and never changes after
    // it is built, so callers may keep the span while the program runs.
    const auto& table = registrations();
    return { table.data(), table.size() };
}

std::int32_t getModuleKind (Corvex::Model::Value model)
{
    const auto* descriptor = getDescriptor (model);
    // A model without a descriptor gets no category bits and so falls through to stompbox at the
    // end.
    const std::uint64_t category = descriptor != nullptr ? descriptor->category : 0;
    // The category is a set of bits, and the order of the tests decides when several are set:
    // amplifier wins over cabinet, and cabinet over effect.
    if ((category & Category::amplifier) != 0)
        return CorvexModule::amplifier;
    if ((category & Category::cabinet) != 0)
        return CorvexModule::cabinet;
    if ((category & Category::effect) != 0)
        return CorvexModule::effect;
    // Also the answer for a category with none of the three bits, so a new category would land
    // here unless it gets its own test.
    return CorvexModule::stompbox;
}
