#pragma once

#include "online/services/client/SharelanePluginInterface.h"

#include <juce_core/juce_core.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Ferrox
{
class Program;
namespace juce_ext
{
class AudioApplication;
}
} // namespace Ferrox

/** The processor a CorvexSharelaneImpl serves, as the sharing side sees it;
    the product's processor is one. */
class CorvexSharingProcessor
{
public:
    virtual ~CorvexSharingProcessor() = default;

    /** The processor's framework base: its banks, compatibility handler,
        descriptor and sample rate. */
    virtual Ferrox::juce_ext::AudioApplication& getSharingApplication() noexcept = 0;

    /** Message thread: the program's values become the current program's,
        which is then applied. */
    virtual void loadProgram (const Ferrox::Program& program) = 0;

    /** Any thread, without a lock or an allocation: the model in the
        amplifier slot, -1 when it is empty. */
    virtual int getAmplifierModel() const noexcept = 0;
};

/** The product's side of the sharing interface, bound to one processor. */
class CorvexSharelaneImpl : public SharelanePluginInterface
{
public:
    static constexpr const char* entityType = "full_signal_chain";

    /** The texts of the bank operations. */
    static const char* const invalidEntityTypeMessage;
    static const char* const invalidPresetMessage;
    static const char* const invalidBankNameMessage;

    explicit CorvexSharelaneImpl (CorvexSharingProcessor& processor);

    CorvexSharingProcessor& getProcessor() const noexcept { return *processor; }

    bool isAvailable() override { return true; }
    SharelaneClient::Settings getClientSettings() override;
    AccountManager* getAccountManager() override;
    std::string getEntityType (const ProgramInterface& program) override;
    std::string getProgramName (const ProgramInterface& program) override;
    juce::DynamicObject* createEntityMetadata (const ProgramInterface& program) override;
    std::optional<juce::MemoryBlock> serializeProgram (const ProgramInterface& program) override;
    juce::String validateProgramForUpload (const ProgramInterface& program, const std::string& userId) override;
    std::optional<std::string> getUploadWarning (const ProgramInterface& program) override;
    std::shared_ptr<ProgramInterface> prepareProgramForUpload (std::shared_ptr<ProgramInterface> program) override;
    std::shared_ptr<ProgramInterface> createProgram (const juce::MemoryBlock& data, std::string entityType) override;
    juce::Result importPresetIntoBank (
        const ProgramInterface& preset, std::string bankName, std::string presetName, std::string entityType) override;
    juce::Result checkPresetNameInBank (std::string bankName, std::string presetName, std::string entityType) override;
    juce::StringArray getWritableBankNames (std::string entityType) override;
    std::string getEntityText (int, std::string) override { return {}; }
    std::vector<std::string> getTextList() override { return {}; }
    std::vector<std::string> getFirstTextList() override { return {}; }
    std::vector<std::string> getSecondTextList() override { return {}; }
    bool isSupportedEntityType (std::string entityType) override;
    juce::Result loadPreset (const ProgramInterface& preset) override;
    std::string getPresetText (const SharelanePreset&) override { return {}; }
    void* getNullHandle() override { return nullptr; }
    bool isOptionOneEnabled() override { return true; }
    bool isOptionTwoEnabled() override { return true; }

    /** The record as a program; a failure when its document is no JSON
        program text. */
    juce::Result parsePresetIntoProgram (const ProgramInterface& preset, Ferrox::Program& program);

    /** A name that may become a bank file's: not empty, no path separator,
        no control character, not a step to a parent folder. */
    static bool isUsableBankName (const juce::String& name);

private:
    /** A bank file that could not be written, with the reason when there is one. */
    juce::String getSaveFailureMessage (const juce::String& reason) const;

    CorvexSharingProcessor* processor;
};
