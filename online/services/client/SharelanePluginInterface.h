#pragma once

#include "online/services/client/SharelaneClient.h"
#include "online/services/client/SharelanePreset.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class AccountManager;

/** What the sharing code and the online services need of the product: its
    client settings and account, how a preset is named, described and
    serialised for the service, and how a shared preset becomes a program.
    Texts at this interface are UTF-8 std::string. */
class SharelanePluginInterface
{
public:
    /** A preset record exchanged with the service. */
    class ProgramInterface
    {
    public:
        virtual ~ProgramInterface() = default;
        /** The id of the service user who owns the preset. */
        virtual std::string getUserId() const = 0;
        virtual void setUserId (const std::string& userId, bool impersonated) = 0;
        virtual std::string getUserName() const = 0;
        virtual void setUserName (const std::string& userName) = 0;
        /** The preset's id on the service. */
        virtual std::string getIdFromSL() const = 0;
        virtual void setIdFromSL (const std::string& id) = 0;
    };

    /** A base of the processor. */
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

    virtual bool isAvailable() = 0;

    /** A fresh copy of the product's client settings. */
    virtual SharelaneClient::Settings getClientSettings() = 0;

    /** The process-wide account, never null. */
    virtual AccountManager* getAccountManager() = 0;

    virtual std::string getEntityType (const ProgramInterface& program) = 0;
    /** The preset's display name; "Untitled" when it has none to give. */
    virtual std::string getProgramName (const ProgramInterface& program) = 0;
    /** A new object owned by the caller. */
    virtual juce::DynamicObject* createEntityMetadata (const ProgramInterface& program) = 0;
    /** The bytes of the preset file; none when the record cannot be written. */
    virtual std::optional<juce::MemoryBlock> serializeProgram (const ProgramInterface& program) = 0;
    /** Empty when the program may be uploaded by that user. */
    virtual juce::String validateProgramForUpload (const ProgramInterface& program, const std::string& userId) = 0;
    /** A text the user must confirm before the upload. */
    virtual std::optional<std::string> getUploadWarning (const ProgramInterface& program) = 0;
    /** The record to upload; null stops the upload. */
    virtual std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> program) = 0;

    /** A record of a preset file's bytes; null for another entity type or
        bytes that are no preset. */
    virtual std::shared_ptr<ProgramInterface> createProgram (const juce::MemoryBlock& data, std::string entityType) = 0;
    virtual juce::Result importPresetIntoBank (
        const ProgramInterface& preset, std::string bankName, std::string presetName, std::string entityType)
        = 0;
    virtual juce::Result checkPresetNameInBank (std::string bankName, std::string presetName, std::string entityType)
        = 0;
    virtual juce::StringArray getWritableBankNames (std::string entityType) = 0;
    virtual std::string getEntityText (int which, std::string entityType) = 0;
    virtual std::vector<std::string> getTextList() = 0;

    /** The configuration namespaces that are synchronised with the service. */
    virtual std::vector<std::string> getFirstTextList() = 0;

    /** The configuration namespaces kept on this machine only. */
    virtual std::vector<std::string> getSecondTextList() = 0;

    virtual bool isSupportedEntityType (std::string entityType) = 0;
    /** Makes the preset the current program without storing it. */
    virtual juce::Result loadPreset (const ProgramInterface& preset) = 0;
    virtual std::string getPresetText (const SharelanePreset& preset) = 0;
    virtual void* getNullHandle() = 0;
    virtual bool isOptionOneEnabled() = 0;
    virtual bool isOptionTwoEnabled() = 0;
};
