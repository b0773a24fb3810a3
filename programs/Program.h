#pragma once

#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/ParametricComponent.h"

#include <atomic>
#include <cstdint>

namespace Ferrox
{

class ProgramBackwardCompatibilityHandler;

/** A preset: the values of all parameters and metadata of a processor, with
    its name, model, author and attributes. */
class Program : public ParametricComponent
{
public:
    Program (const String& name, int parameterCount, const String& model = String(), const String& author = String());
    Program (const Program& other);
    Program& operator= (const Program& other);
    ~Program() override;

    /** A writable, copyable copy whose saved values are the source's current values. */
    static Program copyAsNewProgram (const Program& source, const String& newName);
    static Program copyAsNewProgramInBank (
        const Program& source, const String& newName, const String& bankName, std::int32_t version);

    using ParametricComponent::setParameterSavedValue;
    using ParametricComponent::setParameterValue;
    void setParameterValue (int index, float value) override;
    void setParameterSavedValue (int index, float value) override;
    void setMetadataValue (const String& key, const Variant& value) override;
    void setMetadataSavedValue (const String& key, const Variant& value) override;
    void restoreSavedValues (bool reapply) override;
    void storeSavedValues() override;

    const String& getModel() const noexcept { return model; }
    const String& getName() const noexcept { return name; }
    const String& getAuthor() const noexcept { return author; }
    const String& getBankName() const noexcept { return bank; }
    std::int32_t getVersion() const noexcept { return version; }
    bool isReadOnly() const noexcept { return readOnly; }
    bool isCopyable() const noexcept { return copyable; }
    bool isUnsaved() const noexcept { return unsaved; }
    bool isModified() const noexcept { return modified.load (std::memory_order_relaxed); }

    /** Ignored while the program is read only. */
    void setName (const String& newName);
    void setReadOnly (bool shouldBeReadOnly) noexcept { readOnly = shouldBeReadOnly; }
    void setUnsaved (bool shouldBeUnsaved) noexcept { unsaved = shouldBeUnsaved; }
    void setModified() noexcept { modified.store (true, std::memory_order_relaxed); }
    void setBank (const String& bankName, std::int32_t versionNumber);

    /** Takes the current values of every parameter and metadata key that both programs have. */
    void applyValuesFrom (const Program& other);

    //==========================================================================
    // JSON form of a preset.

    /** Sets the program's members on the given object variant. */
    void writeToVariant (Variant& target) const;

    /** Loads a program object into this program, whose parameters and keys form
        the template. Stored names this program lacks go to the handler. */
    Result readFromVariant (const Variant& json, ProgramBackwardCompatibilityHandler* handler = nullptr);

    /** A free-standing program built from a program object; "Error" with no
        parameters when the object is not a program. */
    static Program fromVariant (const Variant& json);

private:
    void clearModified() noexcept { modified.store (false, std::memory_order_relaxed); }
    void copyAttributesFrom (const Program& other);
    /** Takes the attributes object's members; anything else leaves the attributes as they are. */
    void readAttributes (const Variant& attributes);

    String model;
    String name;
    String author;
    std::atomic<bool> modified { false };
    bool readOnly = false;
    bool unsaved = false;
    bool copyable = true;
    String bank;
    std::int32_t version = 0;
};

} // namespace Ferrox
