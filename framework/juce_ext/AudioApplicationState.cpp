#include "core/InputStream.h"
#include "core/JSON.h"
#include "framework/juce_ext/AudioApplication.h"
#include "framework/juce_ext/MessageThreadLock.h"

#include <cstring>

namespace Ferrox::juce_ext
{

namespace
{
const char* const sessionMetadataMember = "Session Metadata";

/** The text's bytes followed by one NUL. */
HeapBlock<std::uint8_t> toChunk (const String& text)
{
    const std::int64_t numBytes = text.isNull() ? 0 : text.getNumBytes (0);
    HeapBlock<std::uint8_t> chunk (numBytes + 1); // zeroed: the last byte is the NUL
    if (numBytes > 0)
        std::memcpy (chunk.getData(), text.toCString(), static_cast<std::size_t> (numBytes));
    return chunk;
}

/** '{' first, '}' and NUL last, no other NUL, well-formed UTF-8. */
bool isPlainChunk (const std::uint8_t* bytes, int size)
{
    if (size < 2 || bytes[0] != '{' || bytes[size - 1] != 0 || bytes[size - 2] != '}')
        return false;
    if (std::memchr (bytes, 0, static_cast<std::size_t> (size - 1)) != nullptr)
        return false;
    return InputStream::isWellFormedUTF8 (bytes, size - 1);
}
} // namespace

String AudioApplication::buildStateText()
{
    Variant root (Variant::Type::Object);
    if (auto* program = getCurrentProgramIfAny())
        program->writeToVariant (root);

    if (!sessionMetadata.isEmpty())
    {
        Variant session (Variant::Type::Object);
        for (const auto& entry : sessionMetadata)
            setMember (session, entry.key, entry.value);
        setMember (root, sessionMetadataMember, session);
    }
    return JSON::toString (root);
}

String AudioApplication::makeDefaultProgramText()
{
    Variant root (Variant::Type::Object);
    if (auto* bank = getCurrentBankIfAny())
    {
        const Program program = Program::copyAsNewProgramInBank (
            bank->getTemplateProgram(), "Default", "Default", descriptor->getVersionNumber());
        program.writeToVariant (root);
    }
    return JSON::toString (root);
}

void AudioApplication::getStateInformation (juce::MemoryBlock& destData)
{
    const MessageThreadLock lock;
    stateAboutToBeSaved();
    synchroniseParameters();

    const HeapBlock<std::uint8_t> plain = toChunk (buildStateText());
    HeapBlock<std::uint8_t> encrypted;
    if (stateEncryptor->encrypt (plain, encrypted).wasOk())
    {
        if (encrypted.getCapacity() > 0)
            destData.append (encrypted.getData(), static_cast<std::size_t> (encrypted.getCapacity()));
        return;
    }

    const HeapBlock<std::uint8_t> fallback = toChunk (makeDefaultProgramText());
    destData.replaceAll (fallback.getData(), static_cast<std::size_t> (fallback.getCapacity()));
    applyCurrentProgram();
}

void AudioApplication::setStateInformation (const void* data, int sizeInBytes)
{
    const MessageThreadLock lock;
    const juce::ScopedValueSetter<bool> restoring (restoringState, true);
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const int size = bytes != nullptr && sizeInBytes > 0 ? sizeInBytes : 0;

    String text;
    if (isPlainChunk (bytes, size))
        text = String (reinterpret_cast<const char*> (bytes), 0, size - 1);
    else
    {
        HeapBlock<std::uint8_t> input (size);
        if (size > 0)
            std::memcpy (input.getData(), bytes, static_cast<std::size_t> (size));
        HeapBlock<std::uint8_t> decrypted;
        if (stateEncryptor->decrypt (input, decrypted).wasOk())
        {
            // The text runs to the first NUL, or to the end when there is none.
            const auto* start = decrypted.getData();
            const std::int64_t available = decrypted.getCapacity();
            const void* nul = available > 0 ? std::memchr (start, 0, static_cast<std::size_t> (available)) : nullptr;
            const std::int64_t length = nul != nullptr ? static_cast<const std::uint8_t*> (nul) - start : available;
            if (length > 0 && InputStream::isWellFormedUTF8 (start, length))
                text = String (reinterpret_cast<const char*> (start), 0, length);
        }
        else if (auto* bank = getCurrentBankIfAny())
        {
            synchroniseParameters();
            const Program templateCopy (bank->getTemplateProgram());
            banks.removeAllBanks();
            banks.addBank (ProgramBank ("Default", templateCopy, descriptor), true);
            text = makeDefaultProgramText();
        }
    }

    if (text.isNullOrEmpty())
        return;

    Variant root;
    if (JSON::parse (text, root).failed())
        return;

    // The session's values and the program change the sound: faded.
    const OutputFade::ScopedSilence silence (outputFade);

    // Session values first, so that the program's metadata is validated and
    // applied with them in place.
    const Variant& session = getMember (root, sessionMetadataMember);
    if (session.isObject())
    {
        const auto members = session.getObjectPayload();
        for (const auto& member : members)
            setSessionMetadataValue (member.name, member.value);
    }

    auto* bank = getCurrentBankIfAny();
    if (bank == nullptr)
        return;
    Program program (bank->getTemplateProgram());
    if (program.readFromVariant (root, compatibilityHandler.get()).failed())
        return;

    if (compatibilityHandler->upgradeProgram (program).wasOk())
    {
        programReceived (program);
        pendingProgram = std::make_unique<Program> (program);
        storeProgram (program);
        applyCurrentProgram();
    }
    stateRestored();
}

} // namespace Ferrox::juce_ext
