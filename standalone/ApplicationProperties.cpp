/*
 * Keeps an application's settings in two files, the user's, which is written back, and a common
 * one that is only read as a fallback. The getters open both files on first use through openFiles,
 * which works out their paths and decides whether the user's file may be read at all. Changes mark
 * the user's set as needing a save, and the timer, an explicit call or the destructor then leads
 * to SettingsFile::save. Storage parameters and a chosen user file must be set before that first
 * use, since open files keep what they were built with.
 */
#include "standalone/ApplicationProperties.h"

#include "core/File.h"
#include "core/platform/FileSystem.h"
#include "core/platform/SystemError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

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

// With readFile false the base gets no file and so starts without keys, while target still names
// the place that a later save writes to.
SettingsFile::SettingsFile (const juce::File& file, const Options& options, bool readFile)
    : juce::PropertiesFile (readFile ? file : juce::File(), withoutJuceSaving (options)), target (file)
{
}

// The write has to happen here, while target and lastFailure still exist; the base destructor
// cannot do it because doNotSave is set. onSaveFailed may therefore be called during destruction.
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
    // The lock is re-entrant, so save can take it again. Holding it here keeps the test and the
    // write together.
    const juce::ScopedLock sl (getLock());
    return needsToBeSaved() ? save() : juce::Result::ok();
}

juce::Result SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    // Writes nothing (see withoutJuceSaving) but stops the base's timer.
    juce::PropertiesFile::save();
    if (target == juce::File())
    {
        // With no file to write, the flag is cleared so that the set does not stay marked as
        // unsaved.
        setNeedsToBeSaved (false);
        return juce::Result::ok();
    }

    // As juce::PropertiesFile writes them: a value that is XML as its element.
    juce::XmlElement document ("PROPERTIES");
    // These are the set's own keys only, so values found through the fallback set are not copied
    // into the user's file.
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

    // What is in the place of a file of the user's own (another user's
    // file, a link to one, a pipe) goes, rather than being written through.
    if (!ApplicationProperties::isUsersOwnOrMissing (target))
        ::unlink (target.getFullPathName().toRawUTF8());
    // The folder must exist before the file can be replaced. If making it fails, the write is
    // skipped and that failure is the one reported.
    juce::Result result = target.getParentDirectory().createDirectory();
    if (result.wasOk()
        && Platform::replaceFileContent (target.getFullPathName().toRawUTF8(), text.getData(), text.getDataSize(), 0600)
            != 0)
        result = juce::Result::fail (juce::String (Platform::getErrorText (errno)));

    if (result.wasOk())
    {
        setNeedsToBeSaved (false);
        lastFailure.clear();
        return result;
    }
    // The same reason twice in a row calls onSaveFailed once, while reasons A, B, A call it three
    // times. The set stays marked as unsaved, so the next saveIfNeeded tries again.
    if (result.getErrorMessage() != lastFailure)
    {
        lastFailure = result.getErrorMessage();
        if (onSaveFailed)
            onSaveFailed (target, lastFailure);
    }
    return result;
}

//==============================================================================
ApplicationProperties::ApplicationProperties() = default;

ApplicationProperties::~ApplicationProperties()
{
    // Members go in reverse order of declaration, which would destroy the common set before the
    // user's set that points to it. Closing explicitly reverses that.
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
    // A dot is added only where one is lacking: for application "Demo" without a folder name, the
    // suffixes "conf" and ".conf" both give Demo/Demo.conf, and an empty suffix gives Demo/Demo.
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
        const juce::File file = userFile.value_or (getSettingsFile (o, false));
        const bool own = isUsersOwnOrMissing (file);
        if (!own && onUserSettingsNotOwn)
            onUserSettingsNotOwn (file);
        userProperties = std::make_unique<SettingsFile> (file, o, own);
        // The member is looked up at each failure, so onUserSettingsSaveFailed may be set or
        // replaced after the file is opened.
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

bool ApplicationProperties::isUsersOwnOrMissing (const juce::File& file)
{
    if (file == juce::File())
        return true;
    struct stat status
    {
    };
    const char* const path = file.getFullPathName().toRawUTF8();
    // Only a missing file counts as free to use; another error, such as a folder that may not be
    // searched, gives false.
    if (::lstat (path, &status) != 0)
        return errno == ENOENT;
    // For a link, stat overwrites status with what it points to, so the last test judges the
    // target. A link that leads nowhere gives false.
    if (S_ISLNK (status.st_mode) && (status.st_uid != ::getuid() || ::stat (path, &status) != 0))
        return false;
    return S_ISREG (status.st_mode) && status.st_uid == ::getuid();
}

// Null when no application name has been set, because openFiles then returns without opening
// anything.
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
    // Does not open the file: with nothing open there is nothing to save, which counts as success.
    return userProperties != nullptr ? userProperties->saveIfNeeded() : juce::Result::ok();
}

void ApplicationProperties::closeFiles()
{
    // The user's set goes first, as it holds a plain pointer to the common one. A getter called
    // later opens both again.
    userProperties.reset();
    commonProperties.reset();
}

} // namespace Ferrox::juce_ext
