/*
 * Holds a fixed-length list of parameters and a map of metadata entries, each with a current and a
 * saved value. The constructor fills every slot with a placeholder, and addParameter() then
 * replaces slots by index. Setters that take a name look up the index and pass on to the overload
 * for indices. storeSavedValues() copies current to saved, restoreSavedValues() copies back and
 * can send the values through the setters again. ParameterNameIndex speeds up repeated name
 * lookups on a component whose parameters do not change meanwhile.
 */
#include "programs/ParametricComponent.h"

#include <algorithm>
#include <array>
#include <charconv>

namespace Ferrox
{

namespace
{
/** "Parameter i": every component is built with its parameters under these
    names and names them afterwards, so the common ones are made once and
    shared. */
String placeholderName (int i)
{
    const auto make = [] (int n)
    {
        // The prefix is 10 characters long, so the digits start at text + 10; the last byte is
        // held back from to_chars for the terminator.
        char text[32] = "Parameter ";
        const auto end = std::to_chars (text + 10, text + sizeof text - 1, n).ptr;
        *end = 0;
        return String (text);
    };
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together.
    static const auto shared = [&make]
    {
        std::array<String, 256> names;
        for (int n = 0; n < (int) names.size(); ++n)
            names[(std::size_t) n] = make (n);
        return names;
    }();
    // Indices 0 to 255 share the prepared strings; any other builds its own.
    if (i >= 0 && i < (int) shared.size())
        return shared[(std::size_t) i];
    return make (i);
}
} // namespace

ParametricComponent::Parameter::Parameter (
    const String& parameterName, float initialValue, const ParameterDescriptor& descriptorToUse)
    : name (parameterName), value (initialValue), savedValue (initialValue), descriptor (descriptorToUse)
{
}

ParametricComponent::Parameter::Parameter (const Parameter& other)
    : name (other.name), value (other.getValue()), savedValue (other.getSavedValue()), descriptor (other.descriptor)
{
}

//==============================================================================
ParametricComponent::ParametricComponent (int count, float value)
{
    const ParameterDescriptor defaultDescriptor;
    // A count of zero or less leaves the component without parameters.
    for (int i = 0; i < count; ++i)
        parameters.add (new Parameter (placeholderName (i), value, defaultDescriptor));
}

ParametricComponent::ParametricComponent (const ParametricComponent& other) : metadata (other.metadata)
{
    copyParametersFrom (other);
}

ParametricComponent& ParametricComponent::operator= (const ParametricComponent& other)
{
    if (this != &other)
    {
        // The copy appends, so the old parameters have to go first. Without the self-assignment
        // test this would empty the very list about to be copied.
        parameters.clear();
        copyParametersFrom (other);
        metadata = other.metadata;
    }
    return *this;
}

ParametricComponent::~ParametricComponent() = default;

// Makes a new Parameter for each one in the other component, so the two do not share Parameter
// objects.
void ParametricComponent::copyParametersFrom (const ParametricComponent& other)
{
    for (int i = 0; i < other.getNumParameters(); ++i)
        parameters.add (new Parameter (other.getParameter (i)));
}

//==============================================================================
int ParametricComponent::getNumParameters() const noexcept
{
    return parameters.size();
}

// Scans from the front, so the lowest index wins when names repeat.
int ParametricComponent::getParameterIndex (const String& name) const
{
    for (int i = 0; i < parameters.size(); ++i)
        if (parameters[i]->name == name)
            return i;
    return -1;
}

//==============================================================================
namespace
{
/** A few names are matched faster one by one. */
constexpr int fewParameters = 16;

std::string_view bytesOf (const String& text) noexcept
{
    return { text.toCString(), static_cast<std::size_t> (text.getNumBytes()) };
}
} // namespace

// The entries are views into the parameter names, not copies: build a new index after names or
// parameters change. Up to 16 parameters nothing is collected, and find() uses the same limit to
// choose the plain scan.
ParameterNameIndex::ParameterNameIndex (const ParametricComponent& c) : component (c)
{
    if (c.getNumParameters() <= fewParameters)
        return;
    sorted.reserve ((std::size_t) c.getNumParameters());
    for (int i = 0; i < c.getNumParameters(); ++i)
        // A null name equals no name.
        if (c.getParameter (i).name.toCString() != nullptr)
            sorted.emplace_back (bytesOf (c.getParameter (i).name), i);
    // Stability keeps equal names in index order, so find() agrees with getParameterIndex(): with
    // one name at 3 and 9, the entry for 3 stays first and is the one found.
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
}

int ParameterNameIndex::find (const String& name) const
{
    if (component.getNumParameters() <= fewParameters)
        return component.getParameterIndex (name);
    if (name.toCString() == nullptr)
        return -1;
    const auto bytes = bytesOf (name);
    const auto at = std::lower_bound (sorted.begin(), sorted.end(), bytes,
        [] (const auto& entry, std::string_view key) { return entry.first < key; });
    // lower_bound gives the first entry not less than the key, which may be a different name,
    // hence the comparison.
    return at != sorted.end() && at->first == bytes ? at->second : -1;
}

// An unknown name is ignored. The overload for indices makes no such check and needs a valid
// index.
void ParametricComponent::setParameterValue (const String& name, float value)
{
    const int index = getParameterIndex (name);
    if (index >= 0)
        setParameterValue (index, value);
}

void ParametricComponent::setParameterValue (int index, float value)
{
    parameters[index]->setValue (value);
}

void ParametricComponent::setParameterSavedValue (const String& name, float value)
{
    const int index = getParameterIndex (name);
    if (index >= 0)
        setParameterSavedValue (index, value);
}

void ParametricComponent::setParameterSavedValue (int index, float value)
{
    parameters[index]->setSavedValue (value);
}

void ParametricComponent::setParameterRange (const String& name, const ParameterRange& range)
{
    const int index = getParameterIndex (name);
    if (index >= 0)
        setParameterRange (index, range);
}

// The stored normalised value stays as it is, so the real value moves with the range: 0.5 on a
// linear 0..1 reads as 0.5, and after a change to 0..10 as 5.
void ParametricComponent::setParameterRange (int index, const ParameterRange& range)
{
    parameters[index]->descriptor.range = range;
}

void ParametricComponent::setParameterRealValue (const String& name, float realValue)
{
    const int index = getParameterIndex (name);
    if (index >= 0)
        setParameterRealValue (index, realValue);
}

// Converts with the range in force now, so set the range before the real value. Values outside the
// range end up at 0 or 1.
void ParametricComponent::setParameterRealValue (int index, float realValue)
{
    auto& p = *parameters[index];
    p.setValue (p.descriptor.range.toNormalisedValue (realValue));
}

void ParametricComponent::addParameterFlags (const String& name, std::uint64_t flags)
{
    const int index = getParameterIndex (name);
    if (index >= 0)
        addParameterFlags (index, flags);
}

// Bits are only added; flags already set stay set.
void ParametricComponent::addParameterFlags (int index, std::uint64_t flags)
{
    parameters[index]->descriptor.flags |= flags;
}

// Changes existing entries only, and leaves the saved value alone; new keys come in through
// addMetadata().
void ParametricComponent::setMetadataValue (const String& key, const Variant& value)
{
    if (metadata.containsKey (key))
        metadata.get (key).value = value;
}

void ParametricComponent::setMetadataSavedValue (const String& key, const Variant& value)
{
    if (metadata.containsKey (key))
        metadata.get (key).savedValue = value;
}

void ParametricComponent::addMetadataFlags (const String& key, std::uint64_t flags)
{
    if (metadata.containsKey (key))
        metadata.get (key).flags |= flags;
}

void ParametricComponent::restoreSavedValues (bool reapply)
{
    // All values are put back directly before any setter runs, so a setter that reads other values
    // during the second pass finds them already restored.
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setValue (parameters[i]->getSavedValue());
    forEachMetadata ([] (Metadata& m) { m.value = m.savedValue; });

    if (!reapply)
        return;

    for (int i = 0; i < parameters.size(); ++i)
        setParameterValue (i, parameters[i]->getValue());

    // Keys first: a derived setter may change the map's values, not its keys.
    Array<String> keys;
    forEachMetadata ([&keys] (Metadata& m) { keys.add (m.key); });
    for (int i = 0; i < keys.size(); ++i)
    {
        // A copy, because the setter may change the map's values while it still uses its argument.
        const Variant value = metadata.get (keys[i]).value;
        setMetadataValue (keys[i], value);
    }
}

void ParametricComponent::storeSavedValues()
{
    for (int i = 0; i < parameters.size(); ++i)
        parameters[i]->setSavedValue (parameters[i]->getValue());
    forEachMetadata ([] (Metadata& m) { m.savedValue = m.value; });
}

//==============================================================================
float ParametricComponent::getParameterValue (int index) const noexcept
{
    return parameters[index]->getValue();
}

float ParametricComponent::getParameterValue (const String& name) const
{
    const int index = getParameterIndex (name);
    // An unknown name gives 0, which looks the same as a parameter whose value is 0.
    return index >= 0 ? parameters[index]->getValue() : 0.0f;
}

// Only the normalised value is saved, so the result follows the current range, not the one in
// force at saving.
float ParametricComponent::getParameterSavedRealValue (int index) const noexcept
{
    const auto& p = *parameters[index];
    return p.descriptor.range.toRealValue (p.getSavedValue());
}

// Gives direct access to the stored range; edits through the reference take effect at once and do
// not adjust the value.
ParameterRange& ParametricComponent::getParameterRange (int index) noexcept
{
    return parameters[index]->descriptor.range;
}

ParameterDescriptor& ParametricComponent::getParameterDescriptor (int index) noexcept
{
    return parameters[index]->descriptor;
}

bool ParametricComponent::hasMetadata (const String& key) const
{
    return metadata.containsKey (key);
}

ParametricComponent::Metadata& ParametricComponent::getMetadata (const String& key)
{
    return metadata.get (key);
}

Variant& ParametricComponent::getMetadataValue (const String& key)
{
    return metadata.get (key).value;
}

const Variant& ParametricComponent::getMetadataValue (const String& key) const
{
    return metadata.get (key).value;
}

// Replaces the parameter in an existing slot and does not extend the list; an index outside the
// count given at construction is ignored.
void ParametricComponent::addParameter (
    int index, const String& name, float value, const ParameterDescriptor& descriptor)
{
    if (index < 0 || index >= parameters.size())
        return;
    parameters.set (index, new Parameter (name, value, descriptor));
}

void ParametricComponent::addParameter (int index, const String& name, float value, const ParameterRange& range)
{
    addParameter (index, name, value, ParameterDescriptor (range));
}

void ParametricComponent::addMetadata (const String& key, const Variant& value)
{
    Metadata entry;
    entry.key = key;
    entry.value = value;
    // Starting equal to the value, this lets restoreSavedValues() bring back the initial value
    // even if nothing was stored since.
    entry.savedValue = value;
    entry.flags = 0;
    metadata.set (key, entry);
}

} // namespace Ferrox
