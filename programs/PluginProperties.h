#pragma once

#include "core/ApplicationDescriptor.h"
#include "core/File.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Uncopyable.h"

/** The product's identity and folder layout; one instance per process. */
class PluginProperties : public Ferrox::AudioApplicationDescriptor,
                         public Ferrox::Singleton<const PluginProperties>,
                         private Ferrox::Uncopyable
{
public:
    PluginProperties();
    ~PluginProperties() override;

    static const PluginProperties& getInstance() { return Ferrox::Singleton<const PluginProperties>::getInstance(); }

    /** <documents>/Varro/Mirelle/Oskel Varden/Banks (a path; File takes it as is). */
    Ferrox::String getBanksFolder() const override;
    Ferrox::File getUserManualFile() const;
    /** The manual installed with the data, below the shared application data. */
    Ferrox::File getInstalledUserManualFile() const;
    Ferrox::File getGlobalMidiBindingsFile() const;
    Ferrox::File getResourcesFolder() const;
    Ferrox::File getCabinetFolder() const;

    Ferrox::String getCabinetFileExtension() const { return Ferrox::String ("zvk"); }
    Ferrox::String getCabinetCompanionFileExtension() const { return Ferrox::String ("zvl"); }
    Ferrox::String getResourceFileExtension() const { return Ferrox::String ("rsc"); }
    Ferrox::String getMidiBindingsFileExtension() const { return Ferrox::String ("zvmb"); }
};
