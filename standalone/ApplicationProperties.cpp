#include "standalone/ApplicationProperties.h"

#include "core/File.h"

namespace Ferrox::juce_ext
{

ApplicationProperties::ApplicationProperties() = default;

ApplicationProperties::~ApplicationProperties()
{
    closeFiles();
}

void ApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
}

juce::File ApplicationProperties::getSettingsFile (const juce::PropertiesFile::Options& options, bool commonToAllUsers)
{
    Ferrox::File folderFile = Ferrox::File::getSpecialLocation (
        commonToAllUsers ? Ferrox::File::commonApplicationDataDirectory : Ferrox::File::userApplicationDataDirectory);
    if (folderFile.getFullPathName().isNullOrEmpty()) // no home folder
        folderFile = Ferrox::File::getSpecialLocation (Ferrox::File::tempDirectory);
    const juce::File base = folderFile.toJuceFile();
    const juce::String folder = options.folderName.isNotEmpty() ? options.folderName : options.applicationName;
    const juce::String suffix = options.filenameSuffix.isEmpty() || options.filenameSuffix.startsWithChar ('.')
        ? options.filenameSuffix
        : "." + options.filenameSuffix;
    return base.getChildFile (folder).getChildFile (options.applicationName + suffix);
}

void ApplicationProperties::openFiles()
{
    // Set the storage parameters before asking for a file.
    jassert (options.applicationName.isNotEmpty());
    if (options.applicationName.isEmpty())
        return;

    if (userProperties == nullptr)
    {
        juce::PropertiesFile::Options o (options);
        o.commonToAllUsers = false;
        userProperties = std::make_unique<juce::PropertiesFile> (getSettingsFile (o, false), o);
    }
    if (commonProperties == nullptr)
    {
        juce::PropertiesFile::Options o (options);
        o.commonToAllUsers = true;
        commonProperties = std::make_unique<juce::PropertiesFile> (getSettingsFile (o, true), o);
    }
    userProperties->setFallbackPropertySet (commonProperties.get());
}

juce::PropertiesFile* ApplicationProperties::getUserSettings()
{
    if (userProperties == nullptr)
        openFiles();
    return userProperties.get();
}

juce::PropertiesFile* ApplicationProperties::getCommonSettings()
{
    if (commonProperties == nullptr)
        openFiles();
    return commonProperties.get();
}

bool ApplicationProperties::saveIfNeeded()
{
    bool ok = true;
    if (userProperties != nullptr)
        ok = userProperties->saveIfNeeded() && ok;
    if (commonProperties != nullptr)
        ok = commonProperties->saveIfNeeded() && ok;
    return ok;
}

void ApplicationProperties::closeFiles()
{
    userProperties.reset();
    commonProperties.reset();
}

} // namespace Ferrox::juce_ext
