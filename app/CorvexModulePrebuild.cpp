/*
 * Builds module instances on a background thread and hands them out one at a time. The thread
 * first collects an entry for each program slot whose model is known, available and registered,
 * then runs the factories. The entries have no lock: take and the destructor join the thread
 * before they touch them.
 */
#include "app/CorvexModulePrebuild.h"

#include "core/ThreadStart.h"
#include "core/Variant.h"
#include "models/common/ModelCatalogue.h"
#include "programs/Program.h"

#include <exception>

CorvexModulePrebuild::CorvexModulePrebuild (
    std::span<const CorvexModuleRegistration> registrationsToUse, const Ferrox::Program& (*program)())
    : registrations (registrationsToUse)
{
    // Without the thread the application builds its modules itself.
    Ferrox::startThread (builder, "the module prebuild", "the instance builds its modules itself",
        [this, program]
        {
            // Nothing here loads a library: no thread could start
            // meanwhile, the instance's included.
            build (program());
        });
}

CorvexModulePrebuild::~CorvexModulePrebuild()
{
    if (builder.joinable())
        builder.join();
    // Entries that were taken or whose factory failed hold null here, which delete ignores.
    for (auto& entry : entries)
        delete entry.built;
}

void CorvexModulePrebuild::build (const Ferrox::Program& program) noexcept
{
    try
    {
        for (int slot = 0; slot < Corvex::Slot::numSlots; ++slot)
        {
            const Ferrox::String key (Corvex::Slot::getName (slot));
            if (!program.hasMetadata (key))
                continue;
            const Ferrox::Variant& modelName
                = Ferrox::getMember (program.getMetadataValue (key), Ferrox::String ("Model"));
            if (!modelName.isString())
                continue;
            const int model = Corvex::Model::findByName (modelName.getStringPayload().toJuceString());
            const auto* descriptor = Corvex::Model::getDescriptor (model);
            if (descriptor == nullptr || !descriptor->isAvailable())
                continue;
            for (const auto& registration : registrations)
                if (registration.model == model && registration.factory != nullptr)
                {
                    // Named as the controller names the modules it registers.
                    entries.push_back (
                        { registration.model, Ferrox::String (descriptor->name.toRawUTF8()), registration.factory });
                    // One entry per slot at most; two slots naming the same model still give two
                    // entries, hence two instances.
                    break;
                }
        }
    }
    catch (const std::exception&)
    {
        // No factory has run yet, so clearing the entries loses no instance.
        entries.clear();
        return;
    }
    for (auto& entry : entries)
    {
        // Caught per entry, so one failing factory leaves its entry null and the others still get
        // built.
        try
        {
            entry.built = entry.factory (entry.name);
        }
        catch (const std::exception&)
        {
            // Whoever asks builds it (and says so when it fails again).
        }
    }
}

CorvexModule::Instance* CorvexModulePrebuild::take (Corvex::Model::Value model)
{
    if (builder.joinable())
        builder.join();
    for (auto& entry : entries)
        if (entry.model == model && entry.built != nullptr)
        {
            auto* instance = entry.built;
            // Passes ownership to the caller: the destructor will not delete the instance, and a
            // later call for the same model moves on to the next entry.
            entry.built = nullptr;
            return instance;
        }
    return nullptr;
}
