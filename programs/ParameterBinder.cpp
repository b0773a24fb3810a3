/*
 * Keeps two pairs of hash maps, one pair for parameter indices and one for metadata keys, with a
 * forward and a backward map in each. Binding writes both maps of a pair, so a lookup in either
 * direction is a single access by key and no search. The getters share one helper that hands back
 * the caller's fallback, -1 or a null string for an unbound key. FalseParameterBinder empties only
 * the two bind methods; its inherited lookups then run on maps that stay unfilled.
 */
#include "programs/ParameterBinder.h"

namespace Ferrox
{

namespace
{
// Tests for the key before reading it, so get() is not reached for an unbound key. The result is
// returned by value and has the type of the fallback.
template <typename Map, typename Key, typename Value>
Value lookup (const Map& map, const Key& key, const Value& fallback)
{
    return map.containsKey (key) ? map.get (key) : fallback;
}
} // namespace

ParameterBinder::ParameterBinder() = default;
ParameterBinder::~ParameterBinder() = default;

int ParameterBinder::getComponentParameterIndex (int applicationIndex, int fallback) const
{
    return lookup (applicationToComponentIndices, applicationIndex, fallback);
}

int ParameterBinder::getComponentParameterIndex (int applicationIndex) const
{
    return lookup (applicationToComponentIndices, applicationIndex, -1);
}

int ParameterBinder::getApplicationParameterIndex (int componentIndex, int fallback) const
{
    return lookup (componentToApplicationIndices, componentIndex, fallback);
}

int ParameterBinder::getApplicationParameterIndex (int componentIndex) const
{
    return lookup (componentToApplicationIndices, componentIndex, -1);
}

bool ParameterBinder::isApplicationParameterBound (int applicationIndex) const
{
    return applicationToComponentIndices.containsKey (applicationIndex);
}

bool ParameterBinder::isComponentParameterBound (int componentIndex) const
{
    return componentToApplicationIndices.containsKey (componentIndex);
}

String ParameterBinder::getComponentMetadataKey (const String& applicationKey, const String& fallback) const
{
    return lookup (applicationToComponentKeys, applicationKey, fallback);
}

String ParameterBinder::getComponentMetadataKey (const String& applicationKey) const
{
    return lookup (applicationToComponentKeys, applicationKey, String());
}

String ParameterBinder::getApplicationMetadataKey (const String& componentKey, const String& fallback) const
{
    return lookup (componentToApplicationKeys, componentKey, fallback);
}

String ParameterBinder::getApplicationMetadataKey (const String& componentKey) const
{
    return lookup (componentToApplicationKeys, componentKey, String());
}

bool ParameterBinder::isApplicationMetadataBound (const String& applicationKey) const
{
    return applicationToComponentKeys.containsKey (applicationKey);
}

bool ParameterBinder::isComponentMetadataBound (const String& componentKey) const
{
    return componentToApplicationKeys.containsKey (componentKey);
}

// After bindParameter (2, 7), the component index for 2 is 7 and the application index for 7 is 2.
void ParameterBinder::bindParameter (int applicationIndex, int componentIndex)
{
    applicationToComponentIndices.set (applicationIndex, componentIndex);
    componentToApplicationIndices.set (componentIndex, applicationIndex);
}

// Each argument is the key into one map, so pass the two indices of the same binding; a mixed pair
// would take one half out of two different bindings.
void ParameterBinder::unbindParameter (int applicationIndex, int componentIndex)
{
    applicationToComponentIndices.remove (applicationIndex);
    componentToApplicationIndices.remove (componentIndex);
}

// Counts the application side only; the reverse map is not consulted.
int ParameterBinder::getNumBoundParameters() const
{
    return applicationToComponentIndices.size();
}

void ParameterBinder::bindMetadata (const String& applicationKey, const String& componentKey)
{
    applicationToComponentKeys.set (applicationKey, componentKey);
    componentToApplicationKeys.set (componentKey, applicationKey);
}

bool ParameterBinder::unbindMetadata (const String& applicationKey, const String& componentKey)
{
    applicationToComponentKeys.remove (applicationKey);
    return componentToApplicationKeys.remove (componentKey);
}

int ParameterBinder::getNumBoundMetadata() const
{
    return applicationToComponentKeys.size();
}

//==============================================================================
void FalseParameterBinder::bindParameter (int, int) { }

void FalseParameterBinder::bindMetadata (const String&, const String&) { }

} // namespace Ferrox
