#include "programs/ProgrammableComponent.h"

namespace Ferrox
{

ProgrammableComponent::ProgrammableComponent (const String& componentName, int parameterCount)
    : name (componentName)
    , currentProgram (String ("Default"), parameterCount, componentName, String())
    , referenceProgram (String ("Default"), parameterCount, componentName, String())
{
}

ProgrammableComponent::~ProgrammableComponent() = default;

int ProgrammableComponent::getNumParameters() const noexcept
{
    return referenceProgram.getNumParameters();
}

void ProgrammableComponent::addParameterChangeListener (ParameterChangeListener* listener)
{
    listeners.add (listener);
}

void ProgrammableComponent::removeParameterChangeListener (ParameterChangeListener* listener)
{
    listeners.remove (listener);
}

//==============================================================================
bool ProgrammableComponent::setParameterValue (int index, float value)
{
    if (!isUnlockedAndValid (index, value))
        return false;
    storeAndNotify (index, value, true);
    return true;
}

bool ProgrammableComponent::reapplyParameterValue (int index, bool force, bool notify)
{
    const float value = currentProgram.getParameterValue (index);
    if (!force && !isUnlockedAndValid (index, value))
        return false;
    storeAndNotify (index, value, notify);
    return true;
}

bool ProgrammableComponent::isUnlockedAndValid (int index, float value)
{
    // The lock is tested first: a locked parameter's value is not validated.
    return (referenceProgram.getParameter (index).descriptor.flags & ParameterFlags::locked) == 0
        && validateParameterValue (index, value);
}

void ProgrammableComponent::storeAndNotify (int index, float value, bool notify)
{
    parameterAboutToChange (index, value);
    currentProgram.setParameterValue (index, value);
    parameterChanged (index, value);
    if (notify)
        listeners.call ([&] (ParameterChangeListener* l) { l->parameterValueChanged (*this, index, value); });
}

bool ProgrammableComponent::setParameterRealValue (int index, float realValue)
{
    return setParameterValue (index, referenceProgram.getParameterRange (index).toNormalisedValue (realValue));
}

bool ProgrammableComponent::setParameterDefault (int index, float value)
{
    if (!validateParameterValue (index, value))
        return false;
    if (!currentProgram.isReadOnly())
        currentProgram.setParameterSavedValue (index, value);
    if (!referenceProgram.isReadOnly())
        referenceProgram.setParameterSavedValue (index, value);
    referenceProgram.setParameterValue (index, value);
    parameterDefaultChanged (index, value);
    return true;
}

void ProgrammableComponent::addParameterFlags (int index, std::uint64_t flags)
{
    currentProgram.addParameterFlags (index, flags);
    referenceProgram.addParameterFlags (index, flags);
}

Result ProgrammableComponent::setMetadataValue (const String& key, const Variant& value)
{
    if ((getMetadataFlags (key) & ParameterFlags::locked) != 0)
        return Result::failure ("Metadata locked");

    Result result = validateMetadataValue (key, value);
    if (!result.wasOk())
        return result;

    currentProgram.setMetadataValue (key, value);
    metadataChanged (key, value);
    listeners.call ([&] (ParameterChangeListener* l) { l->metadataValueChanged (*this, key, value); });
    return result;
}

void ProgrammableComponent::addMetadataFlags (const String& key, std::uint64_t flags)
{
    currentProgram.addMetadataFlags (key, flags);
    referenceProgram.addMetadataFlags (key, flags);
}

//==============================================================================
const ParametricComponent::Parameter& ProgrammableComponent::getParameter (int index) const
{
    return referenceProgram.getParameter (index);
}

float ProgrammableComponent::getParameterDefault (int index) const
{
    return referenceProgram.getParameter (index).getSavedValue();
}

float ProgrammableComponent::getParameterValue (int index) const
{
    return currentProgram.getParameterValue (index);
}

float ProgrammableComponent::getParameterRealValue (int index) const
{
    return referenceProgram.getParameter (index).descriptor.range.toRealValue (getParameterValue (index));
}

std::uint64_t ProgrammableComponent::getParameterFlags (int index) const
{
    return referenceProgram.getParameter (index).descriptor.flags;
}

const ParameterRange& ProgrammableComponent::getParameterRange (int index) const
{
    return referenceProgram.getParameter (index).descriptor.range;
}

const ParametricComponent::MetadataMap& ProgrammableComponent::getMetadataMap() const
{
    return currentProgram.getMetadataMap();
}

const Variant& ProgrammableComponent::getMetadataValue (const String& key)
{
    return currentProgram.getMetadataValue (key);
}

std::uint64_t ProgrammableComponent::getMetadataFlags (const String& key)
{
    return referenceProgram.hasMetadata (key) ? referenceProgram.getMetadata (key).flags : 0;
}

//==============================================================================
void ProgrammableComponent::storeCurrentProgram()
{
    if (!currentProgram.isReadOnly())
        currentProgram.storeSavedValues();

    if (!referenceProgram.isReadOnly())
    {
        const int count = referenceProgram.getNumParameters();
        for (int i = 0; i < count; ++i)
            referenceProgram.setParameterSavedValue (i, currentProgram.getParameterValue (i));
        currentProgram.forEachMetadata (
            [this] (const ParametricComponent::Metadata& m)
            {
                if (referenceProgram.hasMetadata (m.key))
                    referenceProgram.setMetadataSavedValue (m.key, m.value);
            });
    }

    referenceProgram.restoreSavedValues (true);
    currentProgramStored();
}

void ProgrammableComponent::applyAllValues()
{
    const int count = currentProgram.getNumParameters();
    for (int i = 0; i < count; ++i)
        parameterChanged (i, currentProgram.getParameterValue (i));

    Array<String> keys;
    currentProgram.forEachMetadata ([&keys] (const ParametricComponent::Metadata& m) { keys.add (m.key); });
    for (int i = 0; i < keys.size(); ++i)
    {
        const Variant value = currentProgram.getMetadataValue (keys[i]);
        metadataChanged (keys[i], value);
    }
}

void ProgrammableComponent::restoreReferenceProgram()
{
    loadProgram (referenceProgram, false);
}

void ProgrammableComponent::loadProgram (const Program& program, bool notify)
{
    if (!notify)
    {
        if (&program != &currentProgram)
            currentProgram.applyValuesFrom (program);
        applyAllValues();
        return;
    }

    for (int i = 0; i < program.getNumParameters(); ++i)
    {
        const auto& p = program.getParameter (i);
        const int index = currentProgram.getParameterIndex (p.name);
        if (index >= 0)
            setParameterValue (index, p.getValue());
    }

    Array<String> keys;
    program.forEachMetadata ([&keys] (const ParametricComponent::Metadata& m) { keys.add (m.key); });
    for (int i = 0; i < keys.size(); ++i)
    {
        if (!currentProgram.hasMetadata (keys[i]))
            continue;
        const Variant value = program.getMetadataValue (keys[i]);
        setMetadataValue (keys[i], value);
    }
}

void ProgrammableComponent::setParameterRange (int index, const ParameterRange& range)
{
    currentProgram.setParameterRange (index, range);
    referenceProgram.setParameterRange (index, range);
    parameterRangeChanged (index, range);
}

void ProgrammableComponent::addParameter (
    int index, const String& parameterName, float value, const ParameterRange& range)
{
    currentProgram.addParameter (index, parameterName, value, range);
    referenceProgram.addParameter (index, parameterName, value, range);
}

void ProgrammableComponent::addMetadata (const String& key, const Variant& value)
{
    currentProgram.addMetadata (key, value);
    referenceProgram.addMetadata (key, value);
}

//==============================================================================
bool ProgrammableComponent::validateParameterValue (int, float)
{
    return true;
}

Result ProgrammableComponent::validateMetadataValue (const String&, const Variant&)
{
    return Result::success();
}

void ProgrammableComponent::parameterAboutToChange (int, float) { }
void ProgrammableComponent::parameterChanged (int, float) { }
void ProgrammableComponent::parameterDefaultChanged (int, float) { }
void ProgrammableComponent::parameterRangeChanged (int, const ParameterRange&) { }
void ProgrammableComponent::currentProgramStored() { }
void ProgrammableComponent::metadataChanged (const String&, const Variant&) { }

} // namespace Ferrox
