#pragma once

#include "core/HashMap.h"
#include "core/Singleton.h"
#include "core/String.h"

namespace Ferrox
{

/** Translates between the application's parameter indices and metadata keys
    and those of one component. Every binding is stored in both directions. */
class ParameterBinder
{
public:
    ParameterBinder();
    virtual ~ParameterBinder();

    virtual int getComponentParameterIndex (int applicationIndex, int fallback) const;
    /** Only for bound indices (-1 otherwise). */
    virtual int getComponentParameterIndex (int applicationIndex) const;
    virtual int getApplicationParameterIndex (int componentIndex, int fallback) const;
    /** Only for bound indices (-1 otherwise). */
    virtual int getApplicationParameterIndex (int componentIndex) const;
    virtual bool isApplicationParameterBound (int applicationIndex) const;
    virtual bool isComponentParameterBound (int componentIndex) const;
    virtual String getComponentMetadataKey (const String& applicationKey, const String& fallback) const;
    /** Only for bound keys (a null string otherwise). */
    virtual String getComponentMetadataKey (const String& applicationKey) const;
    virtual String getApplicationMetadataKey (const String& componentKey, const String& fallback) const;
    /** Only for bound keys (a null string otherwise). */
    virtual String getApplicationMetadataKey (const String& componentKey) const;
    virtual bool isApplicationMetadataBound (const String& applicationKey) const;
    virtual bool isComponentMetadataBound (const String& componentKey) const;
    virtual void bindParameter (int applicationIndex, int componentIndex);
    virtual void unbindParameter (int applicationIndex, int componentIndex);
    virtual int getNumBoundParameters() const;
    virtual void bindMetadata (const String& applicationKey, const String& componentKey);
    /** True when the component key was bound. */
    virtual bool unbindMetadata (const String& applicationKey, const String& componentKey);
    virtual int getNumBoundMetadata() const;

private:
    HashMap<int, int> applicationToComponentIndices;
    HashMap<int, int> componentToApplicationIndices;
    HashMap<String, String> applicationToComponentKeys;
    HashMap<String, String> componentToApplicationKeys;
};

/** A binder that binds nothing: bindings are ignored, so every lookup gives
    its fallback (or -1 / a null string) and every test is false. One instance
    per process. */
class FalseParameterBinder : public ParameterBinder, public Singleton<FalseParameterBinder>, private Uncopyable
{
public:
    void bindParameter (int applicationIndex, int componentIndex) override;
    void bindMetadata (const String& applicationKey, const String& componentKey) override;
};

} // namespace Ferrox
