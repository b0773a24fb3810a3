#include "programs/Program.h"

namespace Ferrox
{

namespace
{
// NaN counts as different.
bool differs (float a, float b) noexcept
{
    return !(a == b);
}
} // namespace

Program::Program (const String& programName, int parameterCount, const String& modelName, const String& authorName)
    : ParametricComponent (parameterCount, 0.5f), model (modelName), name (programName), author (authorName)
{
}

Program::Program (const Program& other) : ParametricComponent (other)
{
    copyAttributesFrom (other);
}

Program& Program::operator= (const Program& other)
{
    if (this != &other)
    {
        ParametricComponent::operator= (other);
        copyAttributesFrom (other);
    }
    return *this;
}

Program::~Program() = default;

void Program::copyAttributesFrom (const Program& other)
{
    model = other.model;
    name = other.name;
    author = other.author;
    readOnly = other.readOnly;
    unsaved = other.unsaved;
    copyable = other.copyable;
    bank = other.bank;
    version = other.version;
    clearModified();
}

Program Program::copyAsNewProgram (const Program& source, const String& newName)
{
    Program copy (source);
    copy.readOnly = false;
    copy.unsaved = false;
    copy.copyable = true;
    copy.name = newName;
    copy.ParametricComponent::storeSavedValues();
    copy.clearModified();
    return copy;
}

Program Program::copyAsNewProgramInBank (
    const Program& source, const String& newName, const String& bankName, std::int32_t versionNumber)
{
    Program copy = copyAsNewProgram (source, newName);
    copy.setBank (bankName, versionNumber);
    return copy;
}

//==============================================================================
void Program::setParameterValue (const String& parameterName, float value)
{
    const int index = getParameterIndex (parameterName);
    if (index >= 0)
        setParameterValue (index, value);
}

void Program::setParameterValue (int index, float value)
{
    auto& p = getParameter (index);
    if (differs (value, p.getValue()))
    {
        p.setValue (value);
        setModified();
    }
}

void Program::setParameterSavedValue (const String& parameterName, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterSavedValue (parameterName, value);
}

void Program::setParameterSavedValue (int index, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterSavedValue (index, value);
}

void Program::setMetadataValue (const String& key, const Variant& value)
{
    if (!metadata.containsKey (key))
        return;
    auto& entry = metadata.get (key);
    if (entry.value != value)
    {
        entry.value = value;
        setModified();
    }
}

void Program::setMetadataSavedValue (const String& key, const Variant& value)
{
    if (!readOnly)
        ParametricComponent::setMetadataSavedValue (key, value);
}

void Program::restoreSavedValues (bool reapply)
{
    ParametricComponent::restoreSavedValues (reapply);
    clearModified();
}

void Program::storeSavedValues()
{
    if (readOnly)
        return;
    ParametricComponent::storeSavedValues();
    clearModified();
}

//==============================================================================
void Program::setName (const String& newName)
{
    if (!readOnly)
        name = newName;
}

void Program::setBank (const String& bankName, std::int32_t versionNumber)
{
    bank = bankName;
    version = versionNumber;
}

void Program::applyValuesFrom (const Program& other)
{
    for (int i = 0; i < other.getNumParameters(); ++i)
    {
        const auto& p = other.getParameter (i);
        const int index = getParameterIndex (p.name);
        if (index >= 0)
            setParameterValue (index, p.getValue());
    }
    other.forEachMetadata (
        [this] (const Metadata& m)
        {
            if (metadata.containsKey (m.key))
                setMetadataValue (m.key, m.value);
        });
}

} // namespace Ferrox
