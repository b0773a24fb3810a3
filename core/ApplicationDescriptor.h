#pragma once

#include "core/String.h"

#include <cstdint>

namespace Ferrox
{

/** An application's identity: code, version, names, maker and contact
    texts, and the texts the online parts send to the maker's services.

    The version number encodes a.b.c.d as a*1000 + b*100 + c*10 + d. The
    identifier and full name are rebuilt by the setters named below, from the
    values current at that moment. */
class ApplicationDescriptor
{
public:
    ApplicationDescriptor();
    virtual ~ApplicationDescriptor();

    ApplicationDescriptor (const ApplicationDescriptor&) = default;
    ApplicationDescriptor& operator= (const ApplicationDescriptor&) = default;

    /** Equal codes and equal names. */
    virtual bool operator== (const ApplicationDescriptor& other) const;

    virtual std::int32_t getCode() const;
    virtual std::int32_t getVersionNumber() const;
    virtual std::int32_t getNumParameters() const;
    virtual String getName() const;
    /** The name when no file application name is set. */
    virtual String getFileApplicationName() const;
    /** The name when no alternative name is set. */
    virtual String getAlternativeName() const;
    virtual String getDescription() const;
    virtual String getMaker() const;
    virtual String getWebAddress() const;
    virtual String getEmailAddress() const;
    virtual String getIdentifier() const;
    virtual String getFullName() const;
    /** "a.b.c", or "a.b.c.d" with fourParts. */
    virtual String getVersionText (bool fourParts) const;
    virtual String getExtraText() const;
    virtual String getServiceProductId() const;
    virtual String getReleaseVersion() const;

    virtual void setCode (std::int32_t code);
    /** Rebuilds the full name. */
    virtual void setVersionNumber (std::int32_t versionNumber);
    virtual void setNumParameters (std::int32_t numParameters);
    /** Rebuilds the identifier and the full name. */
    virtual void setName (const String& name);
    virtual void setFileApplicationName (const String& name);
    virtual void setAlternativeName (const String& name);
    virtual void setDescription (const String& description);
    /** Rebuilds the identifier. */
    virtual void setMaker (const String& maker);
    virtual void setWebAddress (const String& address);
    virtual void setEmailAddress (const String& address);
    virtual void setExtraText (const String& text);
    virtual void setServiceProductId (const String& id);
    virtual void setReleaseVersion (const String& version);
    /** Parses "a.b.c[.d]" (parts of any width; parts after the fourth weigh
        nothing) and calls setVersionNumber: "1.2.2" gives 1220, "1.12.0"
        gives 2200. */
    virtual void setVersionText (const String& text);

private:
    void rebuildIdentifier();
    void rebuildFullName();

    std::int32_t code = 0;
    std::int32_t versionNumber = 100;
    std::int32_t numParameters = 0;
    String name { "My Application" };
    String fileApplicationName { "" };
    String alternativeName { "" };
    String description { "My Application Description" };
    String maker { "" };
    String webAddress { "" };
    String emailAddress { "" };
    String identifier { "" };
    String fullName { "My Application v0.1.0" };
    String extraText { "" };
    static constexpr const char* architecture = "x86_64";
    String serviceProductId { "0" };
    String releaseVersion { "0.0.0" };
};

/** The descriptor of an audio product: three integer settings, the banks
    folder and a file extension. */
class AudioApplicationDescriptor : public ApplicationDescriptor
{
public:
    AudioApplicationDescriptor();
    ~AudioApplicationDescriptor() override;

    virtual std::int32_t getIntegerSetting1() const;
    virtual std::int32_t getIntegerSetting2() const;
    virtual std::int32_t getIntegerSetting3() const;

    /** The override when it names an existing folder; otherwise
        "${documents}/<maker>/<name>/Banks", built once per process from the
        descriptor of the first call that needs it. */
    virtual String getBanksFolder() const;
    virtual String getFileExtension() const;

    virtual void setIntegerSetting1 (std::int32_t value);
    virtual void setIntegerSetting2 (std::int32_t value);
    virtual void setIntegerSetting3 (std::int32_t value);
    virtual void setBanksFolder (const String& folder);
    virtual void setFileExtension (const String& extension);

private:
    std::int32_t integerSetting1 = 2;
    std::int32_t integerSetting2 = 2;
    std::int32_t integerSetting3 = 0;
    String banksFolder { "" };
    String fileExtension { "json" };
};

} // namespace Ferrox
