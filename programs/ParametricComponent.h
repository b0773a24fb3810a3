#pragma once

#include "core/Array.h"
#include "core/HashMap.h"
#include "core/String.h"
#include "core/Variant.h"
#include "programs/ParameterDescriptor.h"
#include "programs/ParameterRange.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

namespace Ferrox
{

/** An ordered list of named normalised parameters and a map of named metadata
    values, each with a current and a saved value. */
class ParametricComponent
{
public:
    /** One parameter. The values are written by the host's audio thread and
        read elsewhere, so they are atomic (relaxed). */
    struct Parameter
    {
        Parameter (const String& parameterName, float initialValue, const ParameterDescriptor& descriptorToUse);
        Parameter (const Parameter& other);
        Parameter& operator= (const Parameter&) = delete;

        float getValue() const noexcept { return value.load (std::memory_order_relaxed); }
        void setValue (float v) noexcept { value.store (v, std::memory_order_relaxed); }
        float getSavedValue() const noexcept { return savedValue.load (std::memory_order_relaxed); }
        void setSavedValue (float v) noexcept { savedValue.store (v, std::memory_order_relaxed); }

        String name;
        std::atomic<float> value;
        std::atomic<float> savedValue;
        ParameterDescriptor descriptor;
    };

    struct Metadata
    {
        String key;
        Variant value;
        Variant savedValue;
        std::uint64_t flags = 0;
    };

    using MetadataMap = HashMap<String, Metadata>;

    ParametricComponent (int count, float value);
    ParametricComponent (const ParametricComponent& other);
    ParametricComponent& operator= (const ParametricComponent& other);
    virtual ~ParametricComponent();

    // A setter taking a name finds the index and calls the setter taking the index.

    virtual void setParameterValue (const String& name, float value);
    virtual void setParameterValue (int index, float value);
    virtual void setParameterSavedValue (const String& name, float value);
    virtual void setParameterSavedValue (int index, float value);
    virtual void setParameterRange (const String& name, const ParameterRange& range);
    virtual void setParameterRange (int index, const ParameterRange& range);
    virtual void setParameterRealValue (const String& name, float realValue);
    virtual void setParameterRealValue (int index, float realValue);
    virtual void addParameterFlags (const String& name, std::uint64_t flags);
    virtual void addParameterFlags (int index, std::uint64_t flags);
    virtual void setMetadataValue (const String& key, const Variant& value);
    virtual void setMetadataSavedValue (const String& key, const Variant& value);
    virtual void addMetadataFlags (const String& key, std::uint64_t flags);
    virtual void restoreSavedValues (bool reapply);
    virtual void storeSavedValues();

    int getNumParameters() const noexcept;
    /** Index of the first parameter with the name, -1 when none has it. */
    int getParameterIndex (const String& name) const;

    Parameter& getParameter (int index) noexcept { return *parameters[index]; }
    const Parameter& getParameter (int index) const noexcept { return *parameters[index]; }

    float getParameterValue (int index) const noexcept;
    /** The name must exist; 0 otherwise. */
    float getParameterValue (const String& name) const;
    float getParameterSavedRealValue (int index) const noexcept;
    ParameterRange& getParameterRange (int index) noexcept;
    ParameterDescriptor& getParameterDescriptor (int index) noexcept;

    MetadataMap& getMetadataMap() noexcept { return metadata; }
    const MetadataMap& getMetadataMap() const noexcept { return metadata; }
    bool hasMetadata (const String& key) const;
    /** The key must exist. */
    Metadata& getMetadata (const String& key);
    /** The key must exist. */
    Variant& getMetadataValue (const String& key);
    const Variant& getMetadataValue (const String& key) const;

    void addParameter (int index, const String& name, float value, const ParameterDescriptor& descriptor);
    void addParameter (int index, const String& name, float value, const ParameterRange& range);
    void addMetadata (const String& key, const Variant& value);

    /** Calls fn (Metadata&) for every metadata entry in the map's order. */
    template <typename Fn> void forEachMetadata (Fn&& fn)
    {
        for (auto& entry : metadata)
            fn (entry.value);
    }
    template <typename Fn> void forEachMetadata (Fn&& fn) const
    {
        for (const auto& entry : metadata)
            fn (entry.value);
    }

protected:
    void copyParametersFrom (const ParametricComponent& other);

    OwnedPointersSet<Parameter> parameters;
    MetadataMap metadata;
};

/** What getParameterIndex gives, for matching a whole list of names without
    a search through the parameters for each. Valid while the component's
    names stay as they were. */
class ParameterNameIndex
{
public:
    explicit ParameterNameIndex (const ParametricComponent& component);

    /** Index of the first parameter with the name, -1 when none has it. */
    int find (const String& name) const;

private:
    const ParametricComponent& component;
    /** Names in order, each with its index; equal names in index order. */
    std::vector<std::pair<std::string_view, int>> sorted;
};

} // namespace Ferrox
