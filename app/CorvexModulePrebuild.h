#pragma once

#include "app/CorvexModuleRegistry.h"
#include "core/String.h"
#include "models/common/CorvexModule.h"

#include <span>
#include <thread>
#include <vector>

namespace Ferrox
{
class Program;
}

/** Module instances built ahead, on a thread of their own, for an
    application about to be built: one of each model that a program's slots
    name, without their panels (which only the message thread builds). A
    first instance's modules so build while the rest of it does. What nobody
    takes goes with the prebuild. */
class CorvexModulePrebuild
{
public:
    /** Starts the thread, which first reads the program (which must stay).
        Without a thread (or memory for one) it builds nothing, and taking
        finds nothing. */
    CorvexModulePrebuild (std::span<const CorvexModuleRegistration> registrations, const Ferrox::Program& (*program)());
    /** Waits for the thread; deletes the instances nobody took. */
    ~CorvexModulePrebuild();

    CorvexModulePrebuild (const CorvexModulePrebuild&) = delete;
    CorvexModulePrebuild& operator= (const CorvexModulePrebuild&) = delete;

    /** An instance of the model built ahead (once the thread is done); null
        when there is none left. The caller owns it. */
    CorvexModule::Instance* take (Corvex::Model::Value model);

private:
    struct Entry
    {
        Corvex::Model::Value model;
        Ferrox::String name;
        CorvexModule::Factory factory;
        CorvexModule::Instance* built = nullptr;
    };

    void build (const Ferrox::Program& program) noexcept;

    const std::span<const CorvexModuleRegistration> registrations;
    /** The thread's own until it has been joined. */
    std::vector<Entry> entries;
    std::thread builder;
};
