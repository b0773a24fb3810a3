#pragma once

#include "core/Array.h"
#include "core/ConcurrentListenerList.h"
#include "core/Result.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/Program.h"

#include <cstdint>

namespace Ferrox
{

/** Gives a processor its parameters and metadata: a current program holding
    the values and a reference program holding the definitions and defaults.
    Every change runs lock check, validation, the hooks and the listeners,
    synchronously on the calling thread. Setting a value allocates nothing and
    takes no lock. */
class ProgrammableComponent
{
public:
    class ParameterChangeListener
    {
    public:
        virtual ~ParameterChangeListener() = default;
        virtual void parameterValueChanged (ProgrammableComponent& component, int index, float value) = 0;
        virtual void metadataValueChanged (ProgrammableComponent& component, const String& key, const Variant& value)
            = 0;
    };

    ProgrammableComponent (const String& name, int parameterCount);
    virtual ~ProgrammableComponent();

    ProgrammableComponent (const ProgrammableComponent&) = delete;
    ProgrammableComponent& operator= (const ProgrammableComponent&) = delete;

    const String& getName() const noexcept { return name; }
    int getNumParameters() const noexcept;

    /** Listeners may be added and removed on the message thread while other
        threads set values; once removed, a listener is no longer called. */
    void addParameterChangeListener (ParameterChangeListener* listener);
    void removeParameterChangeListener (ParameterChangeListener* listener);

    Program& getCurrentProgram() noexcept { return currentProgram; }
    const Program& getCurrentProgram() const noexcept { return currentProgram; }
    Program& getReferenceProgram() noexcept { return referenceProgram; }
    const Program& getReferenceProgram() const noexcept { return referenceProgram; }

    /** The parameter road, in this order (a contract: owners rely on it):
        lock test, validateParameterValue, parameterAboutToChange, the value
        is stored, parameterChanged, then the listeners. So a listener sees
        what the component's own hook did with the value: the graph's node,
        for one, reads the processing state that a "Status" hook has just
        set. False, and nothing else runs, when locked or refused. */
    virtual bool setParameterValue (int index, float value);
    virtual bool reapplyParameterValue (int index, bool force, bool notify);
    virtual bool setParameterRealValue (int index, float realValue);
    virtual bool setParameterDefault (int index, float value);
    virtual void addParameterFlags (int index, std::uint64_t flags);
    virtual Result setMetadataValue (const String& key, const Variant& value);
    virtual void addMetadataFlags (const String& key, std::uint64_t flags);
    virtual const ParametricComponent::Parameter& getParameter (int index) const;
    virtual float getParameterDefault (int index) const;
    virtual float getParameterValue (int index) const;
    virtual float getParameterRealValue (int index) const;
    virtual std::uint64_t getParameterFlags (int index) const;
    virtual const ParameterRange& getParameterRange (int index) const;
    virtual const ParametricComponent::MetadataMap& getMetadataMap() const;
    virtual const Variant& getMetadataValue (const String& key);
    virtual std::uint64_t getMetadataFlags (const String& key);
    virtual void storeCurrentProgram();
    virtual void applyAllValues();
    virtual void restoreReferenceProgram();
    virtual void loadProgram (const Program& program, bool notify);
    virtual void setParameterRange (int index, const ParameterRange& range);
    virtual void addParameter (int index, const String& parameterName, float value, const ParameterRange& range);
    virtual void addMetadata (const String& key, const Variant& value);

    // Hooks: the base accepts everything and does nothing. Owners may call the
    // validation hooks to test a value before applying it elsewhere.
    virtual bool validateParameterValue (int index, float value);
    virtual Result validateMetadataValue (const String& key, const Variant& value);
    virtual void parameterAboutToChange (int index, float value);
    virtual void parameterChanged (int index, float value);
    virtual void parameterDefaultChanged (int index, float value);
    virtual void parameterRangeChanged (int index, const ParameterRange& range);
    virtual void currentProgramStored();
    virtual void metadataChanged (const String& key, const Variant& value);

private:
    bool isUnlockedAndValid (int index, float value);
    void storeAndNotify (int index, float value, bool notify);

    String name;
    Program currentProgram;
    Program referenceProgram;
    ConcurrentListenerList<ParameterChangeListener> listeners;
};

} // namespace Ferrox
