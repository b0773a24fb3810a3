/*
 * Keeps a preset's identity, attributes and modified flag on top of the inherited parameters and
 * metadata, and converts all of it to and from a JSON variant. The setters for current values
 * raise the modified flag on a real change; storing, restoring, copying and successful loading
 * clear it. Read only protects the name and the saved values, while current values can still
 * change. Loading has two paths: readFromVariant matches stored names against the parameters this
 * program already has, and fromVariant builds the parameters from the stored array. Both read
 * entries and attributes through the same helpers.
 */
#include "programs/Program.h"

#include "programs/ProgramBackwardCompatibilityHandler.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace Ferrox
{

namespace
{
// NaN counts as different.
bool differs (float a, float b) noexcept
{
    // Two NaNs differ as well, so setting NaN over NaN raises the modified flag again, while 0 and
    // -0 count as equal.
    return !(a == b);
}
} // namespace

Program::Program (const String& programName, int parameterCount, const String& modelName, const String& authorName)
    : ParametricComponent (parameterCount, 0.5f), model (modelName), name (programName), author (authorName)
{
}

// Written out because the atomic modified flag would delete the implicit copy constructor.
Program::Program (const Program& other) : ParametricComponent (other)
{
    copyAttributesFrom (other);
}

Program& Program::operator= (const Program& other)
{
    // Without this check, assigning a program to itself would clear its modified flag.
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
    // The flag is not taken from the source: a copy of a modified program starts as unmodified.
    clearModified();
}

Program Program::copyAsNewProgram (const Program& source, const String& newName)
{
    Program copy (source);
    // Has to come before storeSavedValues, which does nothing on a read only program; a copy of a
    // read only preset would otherwise not get the current values as its saved ones.
    copy.readOnly = false;
    copy.unsaved = false;
    copy.copyable = true;
    copy.name = newName;
    copy.storeSavedValues();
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
void Program::setParameterValue (int index, float value)
{
    auto& p = getParameter (index);
    // An equal value leaves the flag alone, so a host repeating a value doesn't mark the program
    // as modified. Read only is not tested here. The index must be valid, since it goes straight
    // to getParameter.
    if (differs (value, p.getValue()))
    {
        p.setValue (value);
        setModified();
    }
}

void Program::setParameterSavedValue (int index, float value)
{
    if (!readOnly)
        ParametricComponent::setParameterSavedValue (index, value);
}

void Program::setMetadataValue (const String& key, const Variant& value)
{
    // An unknown key is ignored; this setter never creates an entry.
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
    // Cleared after the base call, so that no setter override reached during the restore can leave
    // the program marked as modified.
    clearModified();
}

void Program::storeSavedValues()
{
    // Returning here also leaves the modified flag as it was: a changed read only program stays
    // modified.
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
    // Built once for the whole loop, which is valid because the loop changes values and no names.
    // Matching by name lets the two programs differ in order and count. If the other program has a
    // name twice, with 0.2 and then 0.7, both go to the same index here and 0.7 remains. Saved
    // values are not touched.
    const ParameterNameIndex names (*this);
    for (int i = 0; i < other.getNumParameters(); ++i)
    {
        const auto& p = other.getParameter (i);
        const int index = names.find (p.name);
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

//==============================================================================
// JSON form.

namespace Ferrox
{

namespace
{
Variant stringOrNull (const String& s)
{
    // The member is still written, as null. The readers accept strings only, so a null leaves the
    // value that the loading program already has.
    return s.isNull() ? Variant() : Variant (s);
}

/** A parameter entry is an object whose first member names the parameter
    and holds a number. The value is normalised: it is kept in [0, 1], and an
    entry whose value is not finite as a float is skipped, so that the
    parameter keeps the value it had. */
bool readParameterEntry (const Variant& element, String& parameterName, float& value)
{
    if (!element.isObject() || element.getObjectPayload().size() < 1)
        return false;
    parameterName = getMemberName (element.getObjectPayload(), 0);
    const Variant& number = getMemberValue (element.getObjectPayload(), 0);
    if (parameterName.isNull() || !number.isNumeric())
        return false;
    const auto read = (float) number.asDouble();
    // Tested after narrowing and before clamping. A stored 1e39 is finite as a double but infinite
    // as a float, and clamp would turn it into 1; NaN would pass through clamp unchanged. Finite
    // values outside the range are kept at its ends: 1.7 becomes 1 and -0.2 becomes 0.
    if (!std::isfinite (read))
        return false;
    value = std::clamp (read, 0.0f, 1.0f);
    return true;
}
} // namespace

void Program::writeToVariant (Variant& target) const
{
    setMember (target, String ("Model"), stringOrNull (model));
    setMember (target, String ("Name"), Variant (name));
    setMember (target, String ("Author"), stringOrNull (author));

    // The unsaved and modified flags are not written, so they don't survive a round trip.
    Variant attributes (Variant::Type::Object);
    setMember (attributes, String ("Read Only"), Variant (readOnly));
    setMember (attributes, String ("Copyable"), Variant (copyable));
    setMember (attributes, String ("Bank"), stringOrNull (bank));
    setMember (attributes, String ("Version"), Variant ((int) version));
    setMember (target, String ("Attributes"), attributes);

    Variant values (Variant::Type::Array);
    for (int i = 0; i < getNumParameters(); ++i)
    {
        const auto& p = getParameter (i);
        // Left out entirely, so a program that loads this preset as a template keeps its own value
        // for the parameter.
        if ((p.descriptor.flags & ParameterFlags::notStored) != 0)
            continue;
        // Each parameter gets its own object with a single member, for example {"Gain": 0.5},
        // inside an array. This keeps the parameter order and allows equal names, and it is the
        // shape readParameterEntry expects. Only the current value is stored.
        Variant element (Variant::Type::Object);
        setMember (element, p.name, Variant ((double) p.getValue()));
        values.getArrayPayload().add (element);
    }
    setMember (target, String ("Parameters"), values);

    // Without metadata the member is absent; with entries that are all flagged notStored it is an
    // empty object.
    if (metadata.size() > 0)
    {
        Variant entries (Variant::Type::Object);
        forEachMetadata (
            [&entries] (const Metadata& m)
            {
                if ((m.flags & ParameterFlags::notStored) == 0)
                    setMember (entries, m.key, m.value);
            });
        setMember (target, String ("Metadata"), entries);
    }
}

void Program::readAttributes (const Variant& attributes)
{
    if (!attributes.isObject())
        return;
    const Variant& ro = getMember (attributes, String ("Read Only"));
    // A missing or mistyped member resets this attribute to its default instead of keeping the old
    // value; Copyable and Version work the same way, with true and 0. Bank differs: it keeps its
    // value unless a string is stored.
    readOnly = ro.isBool() ? ro.getBool() : false;
    const Variant& cp = getMember (attributes, String ("Copyable"));
    copyable = cp.isBool() ? cp.getBool() : true;
    const Variant& bk = getMember (attributes, String ("Bank"));
    if (bk.isString())
        bank = bk.getString();
    const Variant& vs = getMember (attributes, String ("Version"));
    version = vs.isInt() ? vs.getInt() : 0;
}

Result Program::readFromVariant (const Variant& json, ProgramBackwardCompatibilityHandler* handler)
{
    if (!json.isObject())
        return Result::failure ("JSON root is not an Object.");

    const Variant& nameMember = getMember (json, String ("Name"));
    if (!nameMember.isString())
        return Result::failure ("Program Name not valid.");

    const Variant& modelMember = getMember (json, String ("Model"));
    if (modelMember.isString())
        model = modelMember.getString();
    const Variant& authorMember = getMember (json, String ("Author"));
    if (authorMember.isString())
        author = authorMember.getString();

    readAttributes (getMember (json, String ("Attributes")));

    const Variant& values = getMember (json, String ("Parameters"));
    if (!values.isArray())
        return Result::failure ("Parameters array not valid.");

    // Assigned directly because readAttributes may just have made the program read only, and
    // setName would then ignore the name.
    name = nameMember.getString();

    // A handler may rename parameters: the index is made again after it.
    std::optional<ParameterNameIndex> names;
    for (int i = 0; i < values.getArrayPayload().size(); ++i)
    {
        String parameterName;
        float v = 0.0f;
        if (!readParameterEntry (values.getArrayPayload()[i], parameterName, v))
            continue;

        // Built at the first readable entry and again only after a handler call, so a preset whose
        // names all match needs a single sort.
        if (!names)
            names.emplace (*this);
        const int index = names->find (parameterName);
        if (index >= 0)
        {
            // The base setters are called by qualified name to pass by the overrides: the one for
            // saved values would refuse when the loaded attributes say read only. Current and
            // saved value end up equal.
            ParametricComponent::setParameterValue (index, v);
            ParametricComponent::setParameterSavedValue (index, v);
        }
        else if (handler != nullptr)
        {
            // A local that lives only for the handler call, so a handler must copy what it wants
            // to keep. Without a handler the entry is dropped.
            Parameter unmatched (parameterName, v, ParameterDescriptor());
            handler->unmatchedParameter (*this, unmatched);
            names.reset();
        }
    }

    const Variant& entries = getMember (json, String ("Metadata"));
    // Null is accepted as no metadata; any other type that isn't an object fails the load, with
    // the parameters already applied.
    if (!entries.isNull())
    {
        if (!entries.isObject())
            return Result::failure ("Metadata object not valid.");

        for (int i = 0; i < entries.getObjectPayload().size(); ++i)
        {
            const String key = getMemberName (entries.getObjectPayload(), i);
            const Variant& value = getMemberValue (entries.getObjectPayload(), i);
            if (metadata.containsKey (key))
            {
                // Written straight into the entry, since setMetadataSavedValue does nothing on a
                // read only program.
                auto& m = metadata.get (key);
                m.value = value;
                m.savedValue = value;
            }
            else if (handler != nullptr)
            {
                Metadata unmatched;
                unmatched.key = key;
                unmatched.value = value;
                unmatched.savedValue = value;
                handler->unmatchedMetadata (*this, unmatched);
            }
        }
    }

    // Comes last because a handler can raise the flag through the setters it calls on this
    // program.
    clearModified();
    return Result::success();
}

Program Program::fromVariant (const Variant& json)
{
    const Variant& nameMember = getMember (json, String ("Name"));
    const Variant& values = getMember (json, String ("Parameters"));
    if (!json.isObject() || !nameMember.isString() || !values.isArray())
        return Program (String ("Error"), 0);

    const Variant& modelMember = getMember (json, String ("Model"));
    const Variant& authorMember = getMember (json, String ("Author"));
    Program program (nameMember.getString(), values.getArrayPayload().size(),
        modelMember.isString() ? modelMember.getString() : String(),
        authorMember.isString() ? authorMember.getString() : String());

    program.readAttributes (getMember (json, String ("Attributes")));

    for (int i = 0; i < values.getArrayPayload().size(); ++i)
    {
        String parameterName;
        float value = 0.0f;
        // A skipped entry still uses up its index: if the second of three can't be read, the
        // others are added at 0 and 2, matching their places in the array.
        if (readParameterEntry (values.getArrayPayload()[i], parameterName, value))
            program.addParameter (i, parameterName, value, ParameterRange());
    }

    const Variant& entries = getMember (json, String ("Metadata"));
    // More lenient than readFromVariant: metadata of another type is ignored and the program is
    // still returned.
    if (entries.isObject())
        for (int i = 0; i < entries.getObjectPayload().size(); ++i)
            program.addMetadata (
                getMemberName (entries.getObjectPayload(), i), getMemberValue (entries.getObjectPayload(), i));

    program.clearModified();
    return program;
}

} // namespace Ferrox
