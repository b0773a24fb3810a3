#include "standalone/ApplicationProperties.h"

#include "core/File.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SystemError.h"

#include <cerrno>

namespace Ferrox::juce_ext
{

namespace
{
juce::PropertiesFile::Options withoutJuceSaving (juce::PropertiesFile::Options options)
{
    // juce::PropertiesFile writes nothing itself: its timer and its own
    // saves come here.
    options.doNotSave = true;
    return options;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& file, const Options& options)
    : juce::PropertiesFile (file, withoutJuceSaving (options))
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}

juce::Result SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return needsToBeSaved() ? save() : juce::Result::ok();
}

juce::Result SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    // Writes nothing (see withoutJuceSaving) but stops the base's timer.
    juce::PropertiesFile::save();
    if (getFile() == juce::File())
    {
        setNeedsToBeSaved (false);
        return juce::Result::ok();
    }

    // As juce::PropertiesFile writes them: a value that is XML as its element.
    juce::XmlElement document ("PROPERTIES");
    const juce::StringPairArray& properties = getAllProperties();
    for (int i = 0; i < properties.size(); ++i)
    {
        auto* value = document.createNewChildElement ("VALUE");
        value->setAttribute ("name", properties.getAllKeys()[i]);
        if (auto element = juce::parseXML (properties.getAllValues()[i]))
            value->addChildElement (element.release());
        else
            value->setAttribute ("val", properties.getAllValues()[i]);
    }
    juce::MemoryOutputStream text;
    document.writeTo (text, {});

    juce::Result result = getFile().getParentDirectory().createDirectory();
    if (result.wasOk()
        && Platform::replaceFileContent (
               getFile().getFullPathName().toRawUTF8(), text.getData(), text.getDataSize(), 0600)
            != 0)
        result = juce::Result::fail (juce::String (Platform::getErrorText (errno)));

    if (result.wasOk())
    {
        setNeedsToBeSaved (false);
        lastFailure.clear();
        return result;
    }
    if (result.getErrorMessage() != lastFailure)
    {
        lastFailure = result.getErrorMessage();
        if (onSaveFailed)
            onSaveFailed (getFile(), lastFailure);
    }
    return result;
}

//==============================================================================
ApplicationProperties::ApplicationProperties() = default;

ApplicationProperties::~ApplicationProperties()
{
    closeFiles();
}

void ApplicationProperties::setStorageParameters (const juce::PropertiesFile::Options& newOptions)
{
    options = newOptions;
}

void ApplicationProperties::setUserSettingsFile (const juce::File& file)
{
    jassert (userProperties == nullptr); // the file in use stays
    userFile = file;
}

juce::File ApplicationProperties::getSettingsFile (const juce::PropertiesFile::Options& options, bool commonToAllUsers)
{
    return getSettingsFile (options,
        Ferrox::File::getSpecialLocation (commonToAllUsers ? Ferrox::File::commonApplicationDataDirectory
                                                           : Ferrox::File::userApplicationDataDirectory)
            .getFullPathName()
            .toJuceString());
}

juce::File ApplicationProperties::getSettingsFile (
    const juce::PropertiesFile::Options& options, const juce::String& applicationDataFolder)
{
    const juce::File base (applicationDataFolder.isNotEmpty()
            ? applicationDataFolder
            : Ferrox::File::getSpecialLocation (Ferrox::File::tempDirectory).getFullPathName().toJuceString());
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
        userProperties = std::make_unique<SettingsFile> (userFile.value_or (getSettingsFile (o, false)), o);
        userProperties->onSaveFailed = [this] (const juce::File& file, const juce::String& reason)
        {
            if (onUserSettingsSaveFailed)
                onUserSettingsSaveFailed (file, reason);
        };
    }
    if (commonProperties == nullptr)
    {
        juce::PropertiesFile::Options o (options);
        o.commonToAllUsers = true;
        o.doNotSave = true;
        commonProperties = std::make_unique<juce::PropertiesFile> (getSettingsFile (o, true), o);
    }
    userProperties->setFallbackPropertySet (commonProperties.get());
}

SettingsFile* ApplicationProperties::getUserSettings()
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

juce::Result ApplicationProperties::saveIfNeeded()
{
    return userProperties != nullptr ? userProperties->saveIfNeeded() : juce::Result::ok();
}

void ApplicationProperties::closeFiles()
{
    userProperties.reset();
    commonProperties.reset();
}

} // namespace Ferrox::juce_ext
