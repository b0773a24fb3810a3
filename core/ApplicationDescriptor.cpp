#include "core/ApplicationDescriptor.h"

#include "core/File.h"

#include <cmath>
#include <locale>
#include <sstream>
#include <string>

namespace Ferrox
{
namespace
{
String joinVersionParts (std::int32_t n, bool fourParts)
{
    std::string text
        = std::to_string (n / 1000) + "." + std::to_string ((n % 1000) / 100) + "." + std::to_string ((n % 100) / 10);
    if (fourParts)
        text += "." + std::to_string (n % 10);
    return String (text);
}
} // namespace

ApplicationDescriptor::ApplicationDescriptor() = default;
ApplicationDescriptor::~ApplicationDescriptor() = default;

bool ApplicationDescriptor::operator== (const ApplicationDescriptor& other) const
{
    return code == other.code && name == other.name;
}

std::int32_t ApplicationDescriptor::getCode() const
{
    return code;
}
std::int32_t ApplicationDescriptor::getVersionNumber() const
{
    return versionNumber;
}
std::int32_t ApplicationDescriptor::getNumParameters() const
{
    return numParameters;
}
String ApplicationDescriptor::getName() const
{
    return name;
}

String ApplicationDescriptor::getFileApplicationName() const
{
    return fileApplicationName.isNullOrEmpty() ? name : fileApplicationName;
}

String ApplicationDescriptor::getAlternativeName() const
{
    return alternativeName.isNullOrEmpty() ? name : alternativeName;
}

String ApplicationDescriptor::getDescription() const
{
    return description;
}
String ApplicationDescriptor::getMaker() const
{
    return maker;
}
String ApplicationDescriptor::getWebAddress() const
{
    return webAddress;
}
String ApplicationDescriptor::getEmailAddress() const
{
    return emailAddress;
}
String ApplicationDescriptor::getIdentifier() const
{
    return identifier;
}
String ApplicationDescriptor::getFullName() const
{
    return fullName;
}

String ApplicationDescriptor::getVersionText (bool fourParts) const
{
    return joinVersionParts (versionNumber, fourParts);
}

String ApplicationDescriptor::getExtraText() const
{
    return extraText;
}
String ApplicationDescriptor::getServiceProductId() const
{
    return serviceProductId;
}
String ApplicationDescriptor::getReleaseVersion() const
{
    return releaseVersion;
}

void ApplicationDescriptor::setCode (std::int32_t newCode)
{
    code = newCode;
}

void ApplicationDescriptor::setVersionNumber (std::int32_t newVersionNumber)
{
    versionNumber = newVersionNumber;
    rebuildFullName();
}

void ApplicationDescriptor::setNumParameters (std::int32_t count)
{
    numParameters = count;
}

void ApplicationDescriptor::setName (const String& newName)
{
    name = newName;
    rebuildIdentifier();
    rebuildFullName();
}

void ApplicationDescriptor::setFileApplicationName (const String& newName)
{
    fileApplicationName = newName;
}
void ApplicationDescriptor::setAlternativeName (const String& newName)
{
    alternativeName = newName;
}
void ApplicationDescriptor::setDescription (const String& text)
{
    description = text;
}

void ApplicationDescriptor::setMaker (const String& newMaker)
{
    maker = newMaker;
    rebuildIdentifier();
}

void ApplicationDescriptor::setWebAddress (const String& address)
{
    webAddress = address;
}
void ApplicationDescriptor::setEmailAddress (const String& address)
{
    emailAddress = address;
}
void ApplicationDescriptor::setExtraText (const String& text)
{
    extraText = text;
}
void ApplicationDescriptor::setServiceProductId (const String& id)
{
    serviceProductId = id;
}
void ApplicationDescriptor::setReleaseVersion (const String& version)
{
    releaseVersion = version;
}

void ApplicationDescriptor::setVersionText (const String& text)
{
    std::int64_t number = 0;
    std::istringstream parts (text.toStdString());
    parts.imbue (std::locale::classic());
    std::string token;
    for (int i = 0; std::getline (parts, token, '.'); ++i)
    {
        // Parts after the fourth weigh nothing.
        if (i > 3)
            continue;
        std::istringstream reader (token);
        reader.imbue (std::locale::classic());
        int value = 0;
        reader >> value;
        number += static_cast<std::int64_t> (value) * static_cast<std::int64_t> (std::pow (10, 3 - i));
    }
    setVersionNumber (static_cast<std::int32_t> (number));
}

void ApplicationDescriptor::rebuildIdentifier()
{
    const String joined = String ("com.") + maker + "." + name;
    identifier = joined.replaceAll (String (" "), String ("")).toLowerCase();
}

void ApplicationDescriptor::rebuildFullName()
{
    fullName = name + " v" + joinVersionParts (versionNumber, false) + " " + architecture;
}

//==============================================================================
AudioApplicationDescriptor::AudioApplicationDescriptor() = default;
AudioApplicationDescriptor::~AudioApplicationDescriptor() = default;

std::int32_t AudioApplicationDescriptor::getIntegerSetting1() const
{
    return integerSetting1;
}
std::int32_t AudioApplicationDescriptor::getIntegerSetting2() const
{
    return integerSetting2;
}
std::int32_t AudioApplicationDescriptor::getIntegerSetting3() const
{
    return integerSetting3;
}

String AudioApplicationDescriptor::getBanksFolder() const
{
    if (!banksFolder.isNullOrEmpty() && File (banksFolder).isDirectory())
        return banksFolder;

    static const String defaultFolder = String ("${documents}/") + getMaker() + "/" + getName() + "/Banks";
    return defaultFolder;
}

String AudioApplicationDescriptor::getFileExtension() const
{
    return fileExtension;
}

void AudioApplicationDescriptor::setIntegerSetting1 (std::int32_t value)
{
    integerSetting1 = value;
}
void AudioApplicationDescriptor::setIntegerSetting2 (std::int32_t value)
{
    integerSetting2 = value;
}
void AudioApplicationDescriptor::setIntegerSetting3 (std::int32_t value)
{
    integerSetting3 = value;
}
void AudioApplicationDescriptor::setBanksFolder (const String& folder)
{
    banksFolder = folder;
}
void AudioApplicationDescriptor::setFileExtension (const String& extension)
{
    fileExtension = extension;
}

} // namespace Ferrox
