#pragma once

#include "online/services/client/SharelaneClient.h"

#include <string>
#include <vector>

class AccountManager;

namespace Ferrox
{
class Program;
}

/** What the sharing service and the online services need of the product. */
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

    /** A fresh copy of the product's client settings. */
    virtual SharelaneClient::Settings getClientSettings() = 0;

    /** The process-wide account, never null. */
    virtual AccountManager* getAccountManager() = 0;

    /** The configuration namespaces that are synchronised with the service. */
    virtual std::vector<std::string> getFirstTextList() = 0;

    /** The configuration namespaces kept on this machine only. */
    virtual std::vector<std::string> getSecondTextList() = 0;

    /** Loads a program downloaded from the service into the processor. */
    virtual void loadProgram (const Ferrox::Program& program) = 0;
};
