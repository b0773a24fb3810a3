#include "online/sharing/CorvexSharelaneImpl.h"

#include "core/JSON.h"
#include "core/Utf8.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/transport/AnswerJson.h"
#include "online/services/account/AccountManager.h"
#include "online/services/client/ServiceAddresses.h"
#include "online/sharing/LumivexProgram.h"
#include "programs/PluginProperties.h"
#include "programs/ProgramBankAggregator.h"
#include "ui/editor/BankFileStore.h"

using Ferrox::Program;
using Ferrox::ProgramBank;

const char* const CorvexSharelaneImpl::invalidEntityTypeMessage = "Invalid entity type";
const char* const CorvexSharelaneImpl::invalidPresetMessage = "Failed to parse Preset: invalid format";
const char* const CorvexSharelaneImpl::invalidBankNameMessage = "Invalid Bank name";

namespace
{
bool isProductEntity (const std::string& type)
{
    return type == CorvexSharelaneImpl::entityType;
}

const nlohmann::json& documentOf (const SharelanePluginInterface::ProgramInterface& program)
{
    // Every record of this product is one.
    return static_cast<const LumivexProgram&> (program).data;
}

/** The document as compact UTF-8 text; none when it holds invalid UTF-8. */
std::optional<std::string> compactText (const SharelanePluginInterface::ProgramInterface& program)
{
    try
    {
        return documentOf (program).dump (-1, ' ', false, nlohmann::json::error_handler_t::strict);
    }
    catch (const nlohmann::json::exception&)
    {
        return std::nullopt;
    }
}

juce::String duplicateNameMessage (const std::string& presetName)
{
    return "A Preset named '" + Ferrox::Utf8::toJuceStringRepaired (presetName)
        + "' already exists in the destination Bank.\nPlease select another Bank and try again.";
}
} // namespace

CorvexSharelaneImpl::CorvexSharelaneImpl (CorvexSharingProcessor& processorToServe) : processor (&processorToServe) { }

SharelaneClient::Settings CorvexSharelaneImpl::getClientSettings()
{
    return makeProductClientSettings (PluginProperties::getInstance().getVersionText (false).toJuceString());
}

AccountManager* CorvexSharelaneImpl::getAccountManager()
{
    return &getProcessAccountManager();
}

std::string CorvexSharelaneImpl::getEntityType (const ProgramInterface&)
{
    return entityType;
}

std::string CorvexSharelaneImpl::getProgramName (const ProgramInterface& program)
{
    const auto& document = documentOf (program);
    const auto name = document.find ("name");
    if (name == document.end() || !name->is_string())
        return "Untitled";
    return name->get<std::string>();
}

juce::DynamicObject* CorvexSharelaneImpl::createEntityMetadata (const ProgramInterface&)
{
    return new juce::DynamicObject();
}

std::optional<juce::MemoryBlock> CorvexSharelaneImpl::serializeProgram (const ProgramInterface& program)
{
    const auto text = compactText (program);
    if (!text.has_value())
        return std::nullopt;
    return juce::MemoryBlock (text->data(), text->size());
}

juce::String CorvexSharelaneImpl::validateProgramForUpload (const ProgramInterface&, const std::string&)
{
    return {};
}

std::optional<std::string> CorvexSharelaneImpl::getUploadWarning (const ProgramInterface&)
{
    return std::nullopt;
}

std::shared_ptr<SharelanePluginInterface::ProgramInterface> CorvexSharelaneImpl::prepareProgramForUpload (
    std::shared_ptr<ProgramInterface> program)
{
    return program;
}

std::shared_ptr<SharelanePluginInterface::ProgramInterface> CorvexSharelaneImpl::createProgram (
    const juce::MemoryBlock& data, std::string type)
{
    if (!isProductEntity (type))
        return nullptr;
    try
    {
        // The record is copied and written out by recursion: no deeper than
        // any answer.
        const std::string text (static_cast<const char*> (data.getData()), data.getSize());
        if (!AnswerJson::isWithinDepth (text))
            return nullptr;
        return std::make_shared<LumivexProgram> (nlohmann::json::parse (text, nullptr, true, false));
    }
    catch (const nlohmann::json::exception&)
    {
        return nullptr;
    }
}

bool CorvexSharelaneImpl::isSupportedEntityType (std::string type)
{
    return isProductEntity (type);
}

bool CorvexSharelaneImpl::isUsableBankName (const juce::String& name)
{
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\"))
        return false;
    for (auto p = name.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 0x20 || *p == 0x7f)
            return false;
    return true;
}

juce::String CorvexSharelaneImpl::getSaveFailureMessage (const juce::String& reason) const
{
    const Ferrox::File folder (processor->getSharingApplication().getDescriptor().getBanksFolder());
    juce::String message = "Error saving the Preset.\nPlease check your user permissions for the Bank folder:\n\n"
        + folder.getFullPathName().toJuceString();
    if (reason.isNotEmpty())
        message << "\n\nReason: " << reason;
    return message;
}

juce::Result CorvexSharelaneImpl::parsePresetIntoProgram (const ProgramInterface& preset, Program& program)
{
    const auto text = compactText (preset);
    if (!text.has_value())
        return juce::Result::fail (invalidPresetMessage);
    Ferrox::Variant json (Ferrox::Variant::Type::Object);
    if (Ferrox::JSON::parse (Ferrox::String (*text), json).failed())
        return juce::Result::fail (invalidPresetMessage);
    program = Program::fromVariant (json);
    return juce::Result::ok();
}

juce::Result CorvexSharelaneImpl::importPresetIntoBank (
    const ProgramInterface& preset, std::string bankName, std::string presetName, std::string type)
{
    if (!isProductEntity (type))
        return juce::Result::fail (invalidEntityTypeMessage);
    if (!Ferrox::Utf8::isValid (bankName))
        return juce::Result::fail (invalidBankNameMessage);

    auto& application = processor->getSharingApplication();
    auto& compatibility = application.getBackwardCompatibilityHandler();
    auto& banks = application.getProgramBankAggregator();

    Program program (Ferrox::String(), 0);
    if (const auto parsed = parsePresetIntoProgram (preset, program); parsed.failed())
        return parsed;
    compatibility.upgradeProgram (program);

    BankFileStore store (Ferrox::File (application.getDescriptor().getBanksFolder()), compatibility);
    const Ferrox::String name (bankName);

    if (banks.containsBank (name))
    {
        auto& live = banks.getBank (banks.getBankIndex (name));
        bool duplicate = false;
        const auto outcome = store.store (live,
            [&] (ProgramBank& stored)
            {
                if (stored.containsProgram (program.getName()))
                {
                    duplicate = true;
                    return BankFileStore::Change::abandon;
                }
                stored.addProgram (program, false);
                return BankFileStore::Change::write;
            });
        if (duplicate)
            return juce::Result::fail (duplicateNameMessage (presetName));
        if (outcome == BankFileStore::Outcome::unreadable)
            return juce::Result::fail (
                "Error saving the Preset.\n" + store.describeUnreadableFile (live.getName()).toJuceString());
        if (outcome != BankFileStore::Outcome::written)
            return juce::Result::fail (getSaveFailureMessage (store.getFailureReason().toJuceString()));
        live.addProgram (program, true);
        return juce::Result::ok();
    }

    if (!isUsableBankName (Ferrox::Utf8::toJuceStringRepaired (bankName)))
        return juce::Result::fail (invalidBankNameMessage);
    auto& current = banks.getCurrentBank();
    // A file that did not load as a bank keeps the name.
    if (const auto refused = store.refuseNameOfFile (name, current); !refused.isNullOrEmpty())
        return juce::Result::fail (refused.toJuceString());

    const ProgramBank newBank (name, program, current.getApplicationDescriptor());
    if (const auto written = store.write (store.getBankFile (name), newBank); written.failed())
        return juce::Result::fail (getSaveFailureMessage (written.getMessage().toJuceString()));

    // An unsaved current preset goes, as when a bank is made in the editor;
    // a bank keeps at least one preset.
    if (current.getNumPrograms() > 1 && current.getCurrentProgram().isUnsaved())
        current.removeCurrentProgram();
    banks.addBank (newBank, false);
    return juce::Result::ok();
}

juce::Result CorvexSharelaneImpl::checkPresetNameInBank (std::string bankName, std::string presetName, std::string type)
{
    if (!isProductEntity (type))
        return juce::Result::fail (invalidEntityTypeMessage);
    auto& banks = processor->getSharingApplication().getProgramBankAggregator();
    const Ferrox::String name (bankName);
    if (banks.containsBank (name)
        && banks.getBank (banks.getBankIndex (name)).containsProgram (Ferrox::String (presetName)))
        return juce::Result::fail (duplicateNameMessage (presetName));
    return juce::Result::ok();
}

juce::StringArray CorvexSharelaneImpl::getWritableBankNames (std::string)
{
    auto& banks = processor->getSharingApplication().getProgramBankAggregator();
    juce::StringArray names;
    for (int i = 0; i < banks.getNumBanks(); ++i)
        if (!banks.getBank (i).isReadOnly())
            names.add (banks.getBank (i).getName().toJuceString());
    return names;
}

juce::Result CorvexSharelaneImpl::loadPreset (const ProgramInterface& preset)
{
    auto& application = processor->getSharingApplication();
    auto& banks = application.getProgramBankAggregator();
    Program program (banks.getCurrentBank().getTemplateProgram());
    Program parsed (Ferrox::String(), 0);
    if (const auto result = parsePresetIntoProgram (preset, parsed); result.failed())
        return result;
    program = parsed;
    application.getBackwardCompatibilityHandler().upgradeProgram (program);
    processor->loadProgram (program);
    return juce::Result::ok();
}
