#pragma once

#include "programs/Program.h"

/** What the sharing service needs of the product. */
class SharelanePluginInterface
{
public:
    /** What the service needs of a program. */
    class ProgramInterface
    {
    public:
        virtual ~ProgramInterface() = default;
    };

    /** What the service needs of the processor. */
    class PluginProcessorInterface
    {
    public:
        virtual ~PluginProcessorInterface() = default;
        /** The current program as the service sees it; may be null. */
        virtual const ProgramInterface* getSharedProgram() const = 0;
        /** The processor's details for the service; may be null. */
        virtual const void* getSharedProcessorDetails() const = 0;
        /** The service's state changed. */
        virtual void sharingStateChanged() = 0;
    };

    virtual ~SharelanePluginInterface() = default;

    /** Loads a program downloaded from the service into the processor. */
    virtual void loadProgram (const Ferrox::Program& program) = 0;
};
