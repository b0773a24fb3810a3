#include "programs/ProgramBank.h"

#include "programs/ProgramBackwardCompatibilityHandler.h"

namespace Ferrox
{

std::int32_t ProgramBank::ProgramComparator::compare (Program* const& a, Program* const& b) const
{
    const int c = a->getName().compareIgnoreCase (b->getName());
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

bool ProgramBank::ProgramComparator::equals (Program* const& a, Program* const& b) const
{
    return a->getName().equalsIgnoreCase (b->getName());
}

//==============================================================================
ProgramBank::ProgramBank() : programs (16), templateProgram (String ("Default"), 0), currentProgramIndex (-1) { }

ProgramBank::ProgramBank (
    const String& bankName, const Program& templateToUse, const AudioApplicationDescriptor* descriptorToUse)
    : name (bankName)
    , version (descriptorToUse != nullptr ? descriptorToUse->getVersionNumber() : 0)
    , programs (16)
    , templateProgram (templateToUse)
    , descriptor (descriptorToUse)
{
    appendStamped (templateProgram);
}

ProgramBank::ProgramBank (const String& bankName, const AudioApplicationDescriptor* descriptorToUse)
    : ProgramBank (bankName,
        Program (String ("Default"), descriptorToUse != nullptr ? descriptorToUse->getNumParameters() : 0,
            descriptorToUse != nullptr ? descriptorToUse->getFileApplicationName() : String(), String()),
        descriptorToUse)
{
}

ProgramBank::ProgramBank (const ProgramBank& other)
    : name (other.name)
    , version (other.version)
    , programs (16)
    , templateProgram (other.templateProgram)
    , currentProgramIndex (other.currentProgramIndex)
    , metadata (other.metadata)
    , descriptor (other.descriptor)
    , readOnly (other.readOnly)
{
    copyProgramsFrom (other);
}

ProgramBank& ProgramBank::operator= (const ProgramBank& other)
{
    if (this == &other)
        return *this;
    name = other.name;
    version = other.version;
    templateProgram = other.templateProgram;
    currentProgramIndex = other.currentProgramIndex;
    metadata = other.metadata;
    descriptor = other.descriptor;
    readOnly = other.readOnly;
    programs.clear();
    copyProgramsFrom (other);
    return *this;
}

ProgramBank::~ProgramBank() = default;

bool ProgramBank::operator== (const ProgramBank& other) const
{
    return name.equalsIgnoreCase (other.name);
}

void ProgramBank::copyProgramsFrom (const ProgramBank& other)
{
    for (int i = 0; i < other.programs.size(); ++i)
        appendStamped (*other.programs[i]);
}

Program* ProgramBank::stampedCopy (const Program& program) const
{
    auto* copy = new Program (program);
    copy->setBank (name, version);
    return copy;
}

void ProgramBank::appendStamped (const Program& program)
{
    programs.add (stampedCopy (program));
}

void ProgramBank::restampPrograms()
{
    for (int i = 0; i < programs.size(); ++i)
        programs[i]->setBank (name, version);
}

//==============================================================================
void ProgramBank::setName (const String& newName)
{
    if (readOnly)
        return;
    name = newName;
    restampPrograms();
}

void ProgramBank::stampVersion (std::int32_t newVersion)
{
    if (readOnly)
        return;
    version = newVersion;
    restampPrograms();
}

int ProgramBank::getProgramIndex (const String& programName) const
{
    if (programName.isNull())
        return -1;
    for (int i = 0; i < programs.size(); ++i)
        if (programs[i]->getName().equalsIgnoreCase (programName))
            return i;
    return -1;
}

bool ProgramBank::containsProgram (const String& programName) const
{
    return getProgramIndex (programName) >= 0;
}

void ProgramBank::addProgram (const Program& program, bool makeCurrent)
{
    const int existing = getProgramIndex (program.getName());
    if (existing >= 0)
    {
        programs.set (existing, stampedCopy (program));
        if (makeCurrent)
            currentProgramIndex = existing;
        return;
    }

    appendStamped (program);
    // A bank that was empty gets a current program again.
    if (makeCurrent || currentProgramIndex < 0)
        currentProgramIndex = programs.size() - 1;
}

int ProgramBank::removeProgram (int index)
{
    programs.remove (index);
    if (index == currentProgramIndex)
    {
        if (currentProgramIndex > 0)
            --currentProgramIndex;
    }
    else if (index < currentProgramIndex)
    {
        --currentProgramIndex;
    }
    // An emptied bank has no current program.
    if (programs.size() == 0)
        currentProgramIndex = -1;
    return currentProgramIndex;
}

void ProgramBank::removeCurrentProgram()
{
    if (currentProgramIndex >= 0 && currentProgramIndex < programs.size())
        removeProgram (currentProgramIndex);
}

void ProgramBank::sortPrograms()
{
    const Program* current
        = (currentProgramIndex >= 0 && currentProgramIndex < programs.size()) ? programs[currentProgramIndex] : nullptr;
    if (programs.size() > 1)
        programs.sort (ProgramComparator::getInstance(), 0, programs.size() - 1, true);

    currentProgramIndex = -1;
    for (int i = 0; i < programs.size(); ++i)
        if (programs[i] == current)
            currentProgramIndex = i;
    if (currentProgramIndex < 0 && programs.size() > 0)
        currentProgramIndex = 0;
}

} // namespace Ferrox

//==============================================================================
// JSON form.

namespace Ferrox
{

void ProgramBank::writeToVariant (Variant& target) const
{
    setMember (target, String ("Name"), Variant (name));

    Variant application (Variant::Type::Object);
    setMember (application, String ("Name"),
        Variant (descriptor != nullptr ? descriptor->getFileApplicationName() : String ("")));
    setMember (application, String ("Vendor"), Variant (descriptor != nullptr ? descriptor->getMaker() : String ("")));
    setMember (application, String ("Version"),
        Variant (descriptor != nullptr ? descriptor->getVersionText (false) : String ("")));
    setMember (target, String ("Application"), application);

    Variant attributes (Variant::Type::Object);
    setMember (attributes, String ("Read Only"), Variant (readOnly));
    setMember (attributes, String ("Version"), Variant ((int) version));
    setMember (target, String ("Attributes"), attributes);

    if (metadata.size() > 0)
    {
        Variant entries (Variant::Type::Object);
        for (const auto& entry : metadata)
            setMember (entries, entry.key, entry.value);
        setMember (target, String ("Metadata"), entries);
    }

    Variant list (Variant::Type::Array);
    for (int i = 0; i < programs.size(); ++i)
    {
        Variant program (Variant::Type::Object);
        programs[i]->writeToVariant (program);
        list.getArrayPayload().add (program);
    }
    setMember (target, String ("Programs"), list);
    setMember (target, String ("Default Program"), Variant ((int) currentProgramIndex));
}

Result ProgramBank::readFromVariant (const Variant& json, ProgramBackwardCompatibilityHandler* handler)
{
    if (!json.isObject())
        return Result::failure ("JSON root is not an Object.");
    const Variant& nameMember = getMember (json, String ("Name"));
    if (!nameMember.isString())
        return Result::failure ("Program Bank Name not valid.");
    const Variant& application = getMember (json, String ("Application"));
    if (!application.isObject())
        return Result::failure ("Application object not present.");
    const Variant& applicationName = getMember (application, String ("Name"));
    if (!applicationName.isString())
        return Result::failure ("Application name not valid.");
    const String expectedName = descriptor != nullptr ? descriptor->getFileApplicationName() : String();
    if (!(applicationName.getString() == expectedName))
        return Result::failure ("Application name doesn't match.");

    std::int32_t newVersion = 0;
    const Variant& attributes = getMember (json, String ("Attributes"));
    if (attributes.isObject())
    {
        const Variant& ro = getMember (attributes, String ("Read Only"));
        if (ro.isBool())
            readOnly = ro.getBool();
        const Variant& vs = getMember (attributes, String ("Version"));
        newVersion = vs.isInt() ? vs.getInt() : 0;
    }

    const Variant& entries = getMember (json, String ("Metadata"));
    if (!entries.isNull())
    {
        if (!entries.isObject())
            return Result::failure ("Metadata object not valid.");
        for (int i = 0; i < entries.getObjectPayload().size(); ++i)
            metadata.set (
                getMemberName (entries.getObjectPayload(), i), getMemberValue (entries.getObjectPayload(), i));
    }

    const Variant& list = getMember (json, String ("Programs"));
    if (!list.isNull() && !list.isArray())
        return Result::failure ("Error parsing programs array.");

    name = nameMember.getString();
    version = newVersion;
    programs.clear();

    if (list.isNull() || list.getArrayPayload().size() == 0)
    {
        currentProgramIndex = -1;
        return Result::success();
    }

    for (int i = 0; i < list.getArrayPayload().size(); ++i)
    {
        const Variant& element = list.getArrayPayload()[i];
        if (!element.isObject() || !hasMember (element, String ("Name")))
            continue;
        Program program (templateProgram);
        if (program.readFromVariant (element, handler).wasOk())
            appendStamped (program);
    }

    // An index from the file must name a program of this bank.
    const Variant& current = getMember (json, String ("Default Program"));
    currentProgramIndex = current.isInt() ? current.getInt() : 0;
    if (currentProgramIndex < 0 || currentProgramIndex >= programs.size())
        currentProgramIndex = programs.size() > 0 ? 0 : -1;
    return Result::success();
}

} // namespace Ferrox
