#pragma once

#include "core/AbstractComparator.h"
#include "core/ApplicationDescriptor.h"
#include "core/Array.h"
#include "core/HashMap.h"
#include "core/Result.h"
#include "core/Singleton.h"
#include "core/String.h"
#include "core/Uncopyable.h"
#include "core/Variant.h"
#include "programs/Program.h"

#include <cstdint>

namespace Ferrox
{

class ProgramBackwardCompatibilityHandler;

/** A named, ordered list of programs with a current program, the template
    that programs are read into, and bank metadata. Program names are unique
    without regard to case. Every program in the bank carries the bank's name
    and version. */
class ProgramBank
{
public:
    /** Orders programs by name without regard to case. */
    class ProgramComparator : public AbstractComparator<Program*>,
                              public Singleton<ProgramComparator>,
                              private Uncopyable
    {
    public:
        std::int32_t compare (Program* const& a, Program* const& b) const override;
        bool equals (Program* const& a, Program* const& b) const override;
    };

    /** An unnamed bank without programs (the value of an empty container slot). */
    ProgramBank();
    ProgramBank (const String& name, const Program& templateProgram, const AudioApplicationDescriptor* descriptor);
    ProgramBank (const String& name, const AudioApplicationDescriptor* descriptor);
    ProgramBank (const ProgramBank& other);
    ProgramBank& operator= (const ProgramBank& other);
    virtual ~ProgramBank();

    /** Banks are equal when their names are equal without regard to case. */
    bool operator== (const ProgramBank& other) const;

    const String& getName() const noexcept { return name; }
    /** Ignored while the bank is read only; re-stamps every program. */
    void setName (const String& newName);
    std::int32_t getVersion() const noexcept { return version; }
    /** Ignored while the bank is read only; re-stamps every program. */
    void stampVersion (std::int32_t newVersion);
    bool isReadOnly() const noexcept { return readOnly; }
    void setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }

    int getNumPrograms() const noexcept { return programs.size(); }
    Program& getProgram (int index) noexcept { return *programs[index]; }
    const Program& getProgram (int index) const noexcept { return *programs[index]; }
    /** The program at the current index; the index must be valid. */
    Program& getCurrentProgram() noexcept { return *programs[currentProgramIndex]; }
    int getCurrentProgramIndex() const noexcept { return currentProgramIndex; }
    void setCurrentProgramIndex (int index) noexcept { currentProgramIndex = index; }

    int getProgramIndex (const String& programName) const;
    bool containsProgram (const String& programName) const;

    /** Stores a stamped copy, replacing a program of the same name in place. */
    void addProgram (const Program& program, bool makeCurrent);
    /** Returns the new current index (-1 when the bank became empty). */
    int removeProgram (int index);
    void removeCurrentProgram();
    void sortPrograms();

    const Program& getTemplateProgram() const noexcept { return templateProgram; }
    const AudioApplicationDescriptor* getApplicationDescriptor() const noexcept { return descriptor; }
    HashMap<String, Variant>& getMetadata() noexcept { return metadata; }
    const HashMap<String, Variant>& getMetadata() const noexcept { return metadata; }

    /** Sets the bank's members on the given object variant. */
    void writeToVariant (Variant& target) const;
    /** Reads a bank object, replacing this bank's programs. */
    Result readFromVariant (const Variant& json, ProgramBackwardCompatibilityHandler* handler = nullptr);

private:
    Program* stampedCopy (const Program& program) const;
    void appendStamped (const Program& program);
    void restampPrograms();
    void copyProgramsFrom (const ProgramBank& other);

    String name;
    std::int32_t version = 0;
    OwnedPointersSet<Program> programs;
    Program templateProgram;
    int currentProgramIndex = 0;
    HashMap<String, Variant> metadata;
    const AudioApplicationDescriptor* descriptor = nullptr;
    bool readOnly = false;
};

} // namespace Ferrox
